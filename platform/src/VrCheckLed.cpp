#include "VrCheckLed.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

namespace {
constexpr int LampSize = 13;
constexpr int Spacing = 4;
}  // namespace

TVrCheckLed::TVrCheckLed(QWidget* parent) : QWidget(parent) {}

void TVrCheckLed::SetState(const TLedState& state)
{
    state_ = state;
    updateGeometry();
    update();
}

QRect TVrCheckLed::LampRect() const
{
    return QRect(2, (height() - LampSize) / 2, LampSize, LampSize);
}

QSize TVrCheckLed::sizeHint() const
{
    const QFontMetrics fm(font());
    return {2 + LampSize + Spacing + fm.horizontalAdvance(state_.Caption) + 2, std::max(LampSize + 4, fm.height() + 4)};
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace platform
