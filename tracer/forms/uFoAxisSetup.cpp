#include "tracer/forms/uFoAxisSetup.h"

#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLIB_STR.h"
#include "platform/widgets/SpinEdit.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace gx514 {

namespace {

// A limit field with the decimals its limit is stored with and its unit; the
// operator reads and types it with the program's separator, as every other
// number, whatever the system's locale.
platform::TSpinEdit* LimitEdit(const char* name, int decimals, const char* unit, QWidget* parent)
{
    auto* e = new platform::TSpinEdit(zv::DecimalSeparator(), parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDecimals(decimals);
    e->setRange(-1e9, 1e9);
    e->setSuffix(QString::fromLatin1(unit));
    return e;
}

}  // namespace

TFoAxisSetup::TFoAxisSetup(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FoAxisSetup"));
    setWindowTitle(QStringLiteral("Achsenskalen einstellen"));
    editimax = LimitEdit("editimax", CurrentLimitDecimals, " A", this);
    editIticks = LimitEdit("editIticks", CurrentLimitDecimals, " A", this);
    EditImin = LimitEdit("EditImin", CurrentLimitDecimals, " A", this);
    EditUMax = LimitEdit("EditUMax", VoltageLimitDecimals, " V", this);
    EditUTicks = LimitEdit("EditUTicks", VoltageLimitDecimals, " V", this);
    EditUmin = LimitEdit("EditUmin", VoltageLimitDecimals, " V", this);

    auto* grid = new QGridLayout;
    const auto row = [&](int r, const char* maxCaption, QDoubleSpinBox* max, QDoubleSpinBox* ticks,
                         QDoubleSpinBox* min) {
        const std::array<std::pair<const char*, QDoubleSpinBox*>, 3> cells{
            {{maxCaption, max}, {"Ticks", ticks}, {"Min", min}}};
        int column = 0;
        for (const auto& [caption, field] : cells) {
            auto* label = new QLabel(QString::fromLatin1(caption), this);
            label->setBuddy(field);
            grid->addWidget(label, r, column++);
            grid->addWidget(field, r, column++);
        }
    };
    row(0, "I - Max", editimax, editIticks, EditImin);
    row(1, "U - Max", EditUMax, EditUTicks, EditUmin);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TFoAxisSetup::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFoAxisSetup::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // The caller places the dialog by its size before the first show.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFoAxisSetup::SetLimits(const TUserLimits& l)
{
    // The dialog lives as long as the program; the separator may have changed since it was made.
    for (platform::TSpinEdit* e : {EditUMax, EditUmin, EditUTicks, editimax, EditImin, editIticks})
        e->SetDecimalSeparator(zv::DecimalSeparator());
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

std::optional<TUserLimits> TFoAxisSetup::RunAt(char axis, QPoint mouse, const TUserLimits& limits)
{
    const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
    SetLimits(limits);
    const QSize size = PlacedSize();
    const int left = std::max(screen.left(), std::min(mouse.x() - 20, screen.right() + 1 - size.width()));
    int top;
    if (axis == 'I') {
        editimax->setFocus();
        top = mouse.y() - 20;
    } else {
        EditUMax->setFocus();
        top = mouse.y() - size.height() - 20;
    }
    top = std::max(screen.top(), std::min(top, screen.bottom() + 1 - size.height()));
    move(left, top);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return Limits();
}

QSize TFoAxisSetup::PlacedSize()
{
    ensurePolished();
    layout()->activate();
    // The native window tells its frame; before the first show there is
    // none yet, and the dialog would be placed by its inner size.
    winId();
    return frameGeometry().size();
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
