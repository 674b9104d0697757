/*
 * Lays out and paints a round lamp with a bold caption, sized from the caption's text width, and
 * emits Clicked on a left release inside it. SetState replaces the whole state, then asks for new
 * geometry and a repaint, since a new caption can change the width.
 */
#include "platform/widgets/VrCheckLed.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

namespace {
constexpr int LampSize = 16;
constexpr int Spacing = 4;
}  // namespace

TVrCheckLed::TVrCheckLed(QWidget* parent) : QWidget(parent)
{
    // A Minimum horizontal policy keeps the widget from being squeezed below sizeHint, while its
    // height stays fixed.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    QFont bold = font();
    bold.setBold(true);
    // The bold font is set here, so the fontMetrics used by WidthFor and sizeHint measure bold
    // text.
    setFont(bold);
}

void TVrCheckLed::SetState(const TLedState& state)
{
    state_ = state;
    updateGeometry();
    update();
}

QRect TVrCheckLed::LampRect() const
{
    // The lamp sits 2 pixels from the left and is centred vertically; for example, a height of 24
    // puts its top at 4.
    return QRect(2, (height() - LampSize) / 2, LampSize, LampSize);
}

int TVrCheckLed::WidthFor(const QString& caption) const
{
    // The width is a 2-pixel margin on each side plus the lamp, the spacing and the caption's
    // advance; for example, a 50-pixel caption needs 74.
    return 2 + LampSize + Spacing + fontMetrics().horizontalAdvance(caption) + 2;
}

QSize TVrCheckLed::sizeHint() const
{
    // The height fits whichever is taller, the lamp or a line of text, with 4 pixels to spare.
    return {WidthFor(state_.Caption), std::max(LampSize + 4, fontMetrics().height() + 4)};
}

QSize TVrCheckLed::minimumSizeHint() const
{
    return sizeHint();
}

void TVrCheckLed::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRect lamp = LampRect();
    painter.setPen(QPen(LampColor().darker(160), 1));
    painter.setBrush(LampColor());
    painter.drawEllipse(lamp);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(lamp.right() + Spacing, 0, width() - lamp.right() - Spacing, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, state_.Caption);
}

void TVrCheckLed::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must land inside the widget, so pressing and then dragging off it reports
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace platform
