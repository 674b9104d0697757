#include "tracer/forms/CurveListPanel.h"

#include "tracer/core/CurveFamily.h"
#include "tracer/core/MainSettings.h"
#include "tracer/forms/PanelRows.h"

#include "platform/widgets/SwatchDelegate.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace gx514 {

TCurveListPanel::TCurveListPanel(TCurveFamily& family, QWidget* parent) : QWidget(parent), family_(family)
{
    setObjectName(QStringLiteral("CurveListPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* Tracebox = new QGroupBox(QStringLiteral("Messreihe"), this);
    Tracebox->setObjectName(QStringLiteral("Tracebox"));
    layout->addWidget(Tracebox);

    auto* traceLayout = new QVBoxLayout(Tracebox);
    testpfad = new QLineEdit(Tracebox);
    testpfad->setObjectName(QStringLiteral("testpfad"));
    testpfad->setReadOnly(true);
    testpfadButton = testpfad->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    testpfadButton->setObjectName(QStringLiteral("testpfadButton"));
    editTestname = new QLineEdit(Tracebox);
    editTestname->setObjectName(QStringLiteral("editTestname"));
    editTestname->setToolTip(QStringLiteral("Bezeichnung der Messreihe"));
    EditKennlinientitle = new QLineEdit(Tracebox);
    EditKennlinientitle->setObjectName(QStringLiteral("EditKennlinientitle"));
    EditKennlinientitle->setToolTip(QStringLiteral("Bezeichnung der Kennlinie"));
    KLSchar = new QCheckBox(QStringLiteral("Kennlinienschar"), Tracebox);
    KLSchar->setObjectName(QStringLiteral("KLSchar"));
    KLSchar->setToolTip(QStringLiteral("Kennlinienschar aktivieren"));
    KennlinienNr = new QSpinBox(Tracebox);
    KennlinienNr->setObjectName(QStringLiteral("KennlinienNr"));
    KennlinienNr->setToolTip(QStringLiteral("Index der Kennlinie"));
    KennlinienNr->setRange(0, CurveCount);
    const auto speedButton = [Tracebox](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, Tracebox);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus);
        b->setEnabled(false);
        return b;
    };
    Datenloeschen = speedButton("Datenloeschen", QStringLiteral("Daten"), QStringLiteral("Aktuelle Kennlinie löschen"));
    NeueMessreihe = speedButton("NeueMessreihe", QStringLiteral("neu"),
                                QStringLiteral("Neue Messreihe beginnen (löscht alle Daten)"));
    ChartListBox1 = new QListView(Tracebox);
    ChartListBox1->setObjectName(QStringLiteral("ChartListBox1"));
    ChartListBox1->setToolTip(QStringLiteral("Übersicht über die gespeicherten Kennlinien"));
    ChartListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ChartListBox1->setDragDropMode(QAbstractItemView::NoDragDrop);
    ChartListBox1->setItemDelegate(new platform::TSwatchDelegate(ChartListBox1));
    // Last in the tab order of the box, as the operator has always met it.
    Schussbild = new QCheckBox(QStringLiteral("Schussbild"), Tracebox);
    Schussbild->setObjectName(QStringLiteral("Schussbild"));
    Schussbild->setToolTip(QStringLiteral("Anzeige des akt. Schussbildes aktivieren/deaktivieren"));
    Schussbild->setChecked(true);
    AddRow(traceLayout, QStringLiteral("Pfad"), testpfad);
    AddRow(traceLayout, QStringLiteral("Test"), editTestname);
    AddRow(traceLayout, QStringLiteral("Kennlinie"), EditKennlinientitle);
    auto* familyRow = new QHBoxLayout;
    familyRow->addWidget(KLSchar);
    familyRow->addWidget(KennlinienNr);
    familyRow->addWidget(Datenloeschen);
    familyRow->addWidget(NeueMessreihe);
    traceLayout->addLayout(familyRow);
    traceLayout->addWidget(Schussbild);
    traceLayout->addWidget(ChartListBox1, 1);

    // The list shows the family; a check mark toggled by the operator
    // reaches it through the model.
    ChartListBox1->setModel(&family_);
    selection_ = new QItemSelectionModel(&family_, ChartListBox1);
    ChartListBox1->setSelectionModel(selection_);
    connect(selection_, &QItemSelectionModel::currentChanged, this, [this] { FollowSelection(); });
    // A click on the entry already current shows its title again.
    connect(ChartListBox1, &QListView::clicked, this, [this] { FollowSelection(); });
    connect(ChartListBox1, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { PickColour(index.row()); });
    // A title changed elsewhere (the chart editor, the store command) shows in the field.
    connect(&family_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                const int current = selection_->currentIndex().row();
                if (current >= first.row() && current <= last.row() &&
                    (roles.isEmpty() || roles.contains(Qt::DisplayRole)))
                    FollowSelection();
            });
    connect(KennlinienNr, &QSpinBox::valueChanged, this, [this](int n) {
        KennlinienNr->setVisible(KLSchar->isChecked());
        SelectCurve(n);
    });
    connect(EditKennlinientitle, &QLineEdit::textChanged, this, [this] { TitleEdited(); });
    connect(KLSchar, &QCheckBox::toggled, this, [this](bool on) {
        KennlinienNr->setVisible(on);
        emit CurveFamilyToggled(on);
    });
    connect(Datenloeschen, &QPushButton::clicked, this, [this] { DeleteClicked(); });
    connect(NeueMessreihe, &QPushButton::clicked, this, &TCurveListPanel::NewSeriesClicked);
    connect(Schussbild, &QCheckBox::toggled, this, &TCurveListPanel::ShotImageToggled);
    connect(testpfadButton, &QAction::triggered, this, &TCurveListPanel::FolderButtonClicked);
    connect(testpfad, &QLineEdit::textChanged, this, &TCurveListPanel::TestPathChanged);
    connect(editTestname, &QLineEdit::textChanged, this, &TCurveListPanel::TestPathChanged);
}

void TCurveListPanel::ApplySettings(const TMainSettings& s)
{
    testpfad->setText(s.Testpfad);
    editTestname->setText(s.Testname);
    {
        const QSignalBlocker blockFamily(KLSchar);
        KLSchar->setChecked(s.AutoTraceInc);
    }
    KennlinienNr->setVisible(s.AutoTraceInc);
}

void TCurveListPanel::TakeInto(TMainSettings& s) const
{
    s.AutoTraceInc = KLSchar->isChecked();
}

void TCurveListPanel::ShowCurveUnselected(int curve)
{
    selection_->setCurrentIndex(family_.index(curve), QItemSelectionModel::NoUpdate);
}

QString TCurveListPanel::Folder() const
{
    return testpfad->text();
}

void TCurveListPanel::SetFolder(const QString& folder)
{
    testpfad->setText(folder);
}

QString TCurveListPanel::TestName() const
{
    return editTestname->text();
}

void TCurveListPanel::SetTestName(const QString& name)
{
    editTestname->setText(name);
}

QString TCurveListPanel::TestPath() const
{
    return testpfad->text() + u'/' + editTestname->text();
}

int TCurveListPanel::CurveNumber() const
{
    return KennlinienNr->value();
}

bool TCurveListPanel::CurveFamilyOn() const
{
    return KLSchar->isChecked();
}

TCurveView TCurveListPanel::View() const
{
    TCurveView view;
    view.CurveFamily = KLSchar->isChecked();
    view.TestName = editTestname->text();
    view.WorkingTitle = EditKennlinientitle->text();
    view.ShotShown = Schussbild->isChecked();
    return view;
}

TKeyFocus TCurveListPanel::FocusOf(const QWidget* focus) const
{
    return focus == editTestname          ? TKeyFocus::TestName
           : focus == EditKennlinientitle ? TKeyFocus::CurveTitle
                                          : TKeyFocus::Other;
}

void TCurveListPanel::CurveStored(int curve)
{
    SelectCurve(curve);
    NeueMessreihe->setEnabled(true);
}

void TCurveListPanel::NewSeriesStarted()
{
    NeueMessreihe->setEnabled(false);
    editTestname->clear();
    KennlinienNr->setValue(0);
    Datenloeschen->setEnabled(false);
}

void TCurveListPanel::PickColour(int curve)
{
    if (curve < WorkingCurve || curve > CurveCount)
        return;
    const QColor picked = QColorDialog::getColor(family_.Color(curve), this);
    if (picked.isValid())
        family_.SetColor(curve, picked);
}

void TCurveListPanel::FollowSelection()
{
    const int curve = selection_->currentIndex().row();
    if (curve < 0)
        return;
    {
        // Following the list is no operator's number: the delete button stays as it is.
        const QSignalBlocker blocker(KennlinienNr);
        KennlinienNr->setValue(curve);
    }
    if (const QString& title = family_.Title(curve); EditKennlinientitle->text() != title) {
        const QSignalBlocker blocker(EditKennlinientitle);
        EditKennlinientitle->setText(title);
    }
}

void TCurveListPanel::SelectCurve(int curve)
{
    const QModelIndex entry = family_.index(curve);
    if (entry == selection_->currentIndex())
        selection_->select(entry, QItemSelectionModel::ClearAndSelect);
    else
        selection_->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
    FollowSelection();
    Datenloeschen->setEnabled(family_.DeleteEnabled(curve));
}

void TCurveListPanel::TitleEdited()
{
    const QModelIndex current = selection_->currentIndex();
    if (!KLSchar->isChecked() || !selection_->isSelected(current))
        return;
    family_.SetTitle(current.row(), EditKennlinientitle->text());
}

void TCurveListPanel::DeleteClicked()
{
    const TDeleteOutcome outcome = family_.DeleteCurve(KLSchar->isChecked(), KennlinienNr->value());
    if (outcome.Deleted)
        Datenloeschen->setEnabled(false);
    if (outcome.DisableNewSeries)
        NeueMessreihe->setEnabled(false);
}

}  // namespace gx514
