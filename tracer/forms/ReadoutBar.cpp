/*
 * Builds a horizontal row holding the cursor check box and five read-only fields, each behind a
 * label. It keeps the layout index where another widget can go, between the cursor pair and the
 * operating-point trio. FitTo fixes each field's width from the scale tables. ShowCursor and
 * ShowOperatingPoint pass values with the axes' display formats to SetReadout, which formats them
 * with the current decimal separator and writes only text that has changed. The check box's
 * toggles are forwarded as CursorToggled.
 */
#include "tracer/forms/ReadoutBar.h"

#include "tracer/core/AxisScaling.h"
#include "tracer/core/MeasurementCycle.h"

#include "platform/NumberFormat.h"

#include "applib/ZVLIB_STR.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gx514 {

TReadoutBar::TReadoutBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ReadoutBar"));
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    usecursor = new QCheckBox(QStringLiteral("&Cursor"), this);
    usecursor->setObjectName(QStringLiteral("usecursor"));
    // Each read-out field is read-only, so only the Show methods, through SetReadout, ever set its
    // text.
    const auto readout = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        return e;
    };
    Stromcursor = readout("Stromcursor");
    Spannungcursor = readout("Spannungcursor");
    StromKPunkt = readout("StromKPunkt");
    SpannungKPunkt = readout("SpannungKPunkt");
    GatespannungKpunkt = readout("GatespannungKpunkt");
    layout_->addWidget(usecursor);
    layout_->addWidget(new QLabel(QStringLiteral("I")));
    layout_->addWidget(Stromcursor);
    layout_->addWidget(new QLabel(QStringLiteral("V")));
    layout_->addWidget(Spannungcursor);
    // Five widgets are in the layout at this point (check box, two labels, two fields), so
    // middleAt_ is 5 and PlaceInMiddle inserts before the I_F label, between the cursor and the
    // operating-point read-outs.
    middleAt_ = layout_->count();
    layout_->addWidget(new QLabel(QStringLiteral("I<sub>F</sub>")));
    layout_->addWidget(StromKPunkt);
    layout_->addWidget(new QLabel(QStringLiteral("V<sub>F</sub>")));
    layout_->addWidget(SpannungKPunkt);
    layout_->addWidget(new QLabel(QStringLiteral("V<sub>g</sub>")));
    layout_->addWidget(GatespannungKpunkt);
    // Programmatic changes through SetCursorOn emit this too, but only when the checked state
    // actually changes.
    connect(usecursor, &QCheckBox::toggled, this, &TReadoutBar::CursorToggled);
}

void TReadoutBar::PlaceInMiddle(QWidget* middle)
{
    // Stretch 1 lets the middle widget take the room the fixed-width fields leave; a second call
    // would insert at the same index, in front of the first.
    layout_->insertWidget(middleAt_, middle, 1);
}

void TReadoutBar::FitTo(const TScaleTables& t)
{
    // Each field as wide as the widest value its rows can show, sign and unit
    // included: the value at the far end of the row's axis, negative.
    const auto widest = [](QLineEdit* field, const std::vector<const ScaleRow*>& rows) {
        platform::TNumberFormatSettings numbers;
        numbers.DecimalSeparator = zv::DecimalSeparator();
        int textWidth = 0;
        for (const ScaleRow* r : rows) {
            const QString text = platform::FormatFloat(r->Format + u' ' + r->Einheit,
                                                       -(std::abs(r->SkalaMax) + 1.1 * std::abs(r->Ticks)), numbers);
            textWidth = std::max(textWidth, field->fontMetrics().horizontalAdvance(text));
        }
        // The style computes the outer size from the content size, as QLineEdit's own size hint
        // does; fixing that width keeps the field from growing or shrinking with its text.
        QStyleOptionFrame option;
        option.initFrom(field);
        option.rect = field->rect();
        option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
        const QMargins m = field->textMargins();
        // QLineEdit keeps 2 pixels inside its frame on either side of the text, and 1 for the cursor.
        const QSize contents(textWidth + m.left() + m.right() + 2 * 2 + 1, field->fontMetrics().height());
        field->setFixedWidth(field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, field).width());
    };
    std::vector<const ScaleRow*> current, voltage;
    // The vectors hold pointers into the tables, ScaleRowCount per axis; the lambda reads them
    // before FitTo returns.
    for (int r = 0; r < ScaleRowCount; ++r) {
        current.push_back(&t.Scale_A[std::size_t(r)]);
        voltage.push_back(&t.Scale_V[std::size_t(r)]);
    }
    widest(Stromcursor, current);
    widest(StromKPunkt, current);
    widest(SpannungKPunkt, voltage);
    voltage.push_back(&t.Scale_Vg);  // the cursor shows the gate voltage in transfer mode
    widest(Spannungcursor, voltage);
    widest(GatespannungKpunkt, {&t.Scale_Vg});
}

bool TReadoutBar::CursorOn() const
{
    return usecursor->isChecked();
}

void TReadoutBar::SetCursorOn(bool on)
{
    usecursor->setChecked(on);
}

void TReadoutBar::ShowCursor(const TAxesLayout& axes, double current, double voltage)
{
    SetReadout(Stromcursor, axes.Stromcursor, current);
    SetReadout(Spannungcursor, axes.Spannungcursor, voltage);
    // Set once: a style sheet polishes the field again, on every move.
    if (Stromcursor->styleSheet().isEmpty()) {
        Stromcursor->setStyleSheet(QStringLiteral("color: red"));
        Spannungcursor->setStyleSheet(QStringLiteral("color: blue"));
    }
}

void TReadoutBar::ShowOperatingPoint(const TAxesLayout& axes, const TShotResult& shot)
{
    SetReadout(StromKPunkt, axes.StromKPunkt, shot.Current);
    SetReadout(SpannungKPunkt, axes.SpannungKPunkt, shot.Voltage);
    SetReadout(GatespannungKpunkt, axes.GatespannungKpunkt, shot.GateVoltage);
}

void TReadoutBar::SetReadout(QLineEdit* field, const TReadoutFormat& format, double value) const
{
    // The decimal separator is read on each call, so every read-out follows the current setting.
    platform::TNumberFormatSettings numbers;
    numbers.DecimalSeparator = zv::DecimalSeparator();
    // The same text again would repaint the field on every mouse move.
    if (const QString text = platform::FormatFloat(format.DisplayFormat, value, numbers); text != field->text())
        field->setText(text);
}

}  // namespace gx514
