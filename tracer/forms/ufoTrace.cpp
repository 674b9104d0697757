/*
 * A modal tool dialog for choosing the number and title under which the working characteristic is
 * stored. Ask fills it through SetRequest, moves it near the mouse, runs it, and returns Request's
 * values only on OK. SetRequest keeps a copy of the stored-curve set, which edittracenrChange
 * checks on every number change to warn when that number already holds data.
 */
#include "tracer/forms/ufoTrace.h"

#include "applib/ZVLib_Translator.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace gx514 {

// Under CustomizeWindowHint only the hints listed here are used, so the tool window gets a title
// bar and no other title-bar hints are requested.
TFoTrace::TFoTrace(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FoTrace"));
    setWindowTitle(zv::Translate(QStringLiteral("Kennlinie speichern")));
    edittracenr = new QSpinBox;
    edittracenr->setObjectName(QStringLiteral("edittracenr"));
    // setValue clamps any proposed number outside 1..CurveCount to the nearer end of this range.
    edittracenr->setRange(1, CurveCount);
    edittracename = new QLineEdit;
    edittracename->setObjectName(QStringLiteral("edittracename"));
    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Nr"), edittracenr);
    form->addRow(QStringLiteral("Bezeichnung"), edittracename);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edittracenr, &QSpinBox::valueChanged, this, [this] { edittracenrChange(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Label1);
    layout->addWidget(buttons);
}

void TFoTrace::edittracenrChange()
{
    // The note clears as soon as the number points to a free slot.
    Label1->setText(stored_.Contains(edittracenr->value()) ? zv::Translate(QStringLiteral("Daten sind vorhanden"))
                                                           : QString());
}

void TFoTrace::SetRequest(const TStoreRequest& request, const TCurveSet& storedCurves)
{
    stored_ = storedCurves;
    edittracenr->setValue(request.Number);
    edittracename->setText(request.Title);
    edittracenrChange();  // also when the number did not change
}

TStoreRequest TFoTrace::Request() const
{
    return {edittracenr->value(), edittracename->text()};
}

std::optional<TStoreRequest> TFoTrace::Ask(const TStoreRequest& proposal, const TCurveSet& storedCurves, QPoint mouse)
{
    SetRequest(proposal, storedCurves);
    // The dialog's top-left corner goes 20 pixels left of and above the mouse, in the same
    // coordinates as the point passed in.
    move(mouse - QPoint(20, 20));
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return Request();
}

}  // namespace gx514
