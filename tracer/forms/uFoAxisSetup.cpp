#include "uFoAxisSetup.h"

#include "ZVLIB_Msg.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

#include <limits>

namespace gx514 {

namespace {

// A limit field with the decimals its limit is stored with.
QDoubleSpinBox* LimitEdit(const char* name, int decimals, QWidget* parent)
{
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDecimals(decimals);
    e->setRange(-1e9, 1e9);
    return e;
}

}  // namespace

TFoAxisSetup::TFoAxisSetup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FoAxisSetup"));
    setWindowTitle(QStringLiteral("Achsen"));
    auto* form = new QFormLayout(this);
    EditUMax = LimitEdit("EditUMax", VoltageLimitDecimals, this);
    EditUmin = LimitEdit("EditUmin", VoltageLimitDecimals, this);
    EditUTicks = LimitEdit("EditUTicks", VoltageLimitDecimals, this);
    editimax = LimitEdit("editimax", CurrentLimitDecimals, this);
    EditImin = LimitEdit("EditImin", CurrentLimitDecimals, this);
    editIticks = LimitEdit("editIticks", CurrentLimitDecimals, this);
    form->addRow(QStringLiteral("U max [V]"), EditUMax);
    form->addRow(QStringLiteral("U min [V]"), EditUmin);
    form->addRow(QStringLiteral("U Teilung [V]"), EditUTicks);
    form->addRow(QStringLiteral("I max [A]"), editimax);
    form->addRow(QStringLiteral("I min [A]"), EditImin);
    form->addRow(QStringLiteral("I Teilung [A]"), editIticks);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TFoAxisSetup::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFoAxisSetup::reject);
}

void TFoAxisSetup::SetLimits(const TUserLimits& l)
{
    EditUMax->setValue(l.User_Umax);
    EditUmin->setValue(l.User_Umin);
    EditUTicks->setValue(l.User_UTicks);
    editimax->setValue(l.User_Imax);
    EditImin->setValue(l.User_Imin);
    editIticks->setValue(l.User_ITicks);
}

TUserLimits TFoAxisSetup::Limits() const
{
    return {editimax->value(), EditImin->value(), editIticks->value(),
            EditUMax->value(), EditUmin->value(), EditUTicks->value()};
}

void TFoAxisSetup::accept()
{
    // Judged as they will be stored: limits that rounding leaves unable to
    // scale an axis would leave the chart without labels or range.
    const QString refused = CheckUserLimits(WrittenUserLimits(Limits()));
    if (!refused.isEmpty()) {
        zv::ShowError(refused);
        return;
    }
    QDialog::accept();
}

}  // namespace gx514
