#include "platform/widgets/VrArrow.h"

#include <QPainter>
#include <QTransform>

namespace platform {

TVrArrow::TVrArrow(TArrowDirection direction, QWidget* parent) : QWidget(parent), direction_(direction)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void TVrArrow::SetDirection(TArrowDirection direction)
{
    direction_ = direction;
    update();
}

void TVrArrow::SetColors(const QColor& high, const QColor& low)
{
    high_ = high;
    low_ = low;
    update();
}

QPolygonF TVrArrow::Shape() const
{
    // An upward arrow in a unit square: head over the upper half, shaft a
    // third of the width below it; turned for the other directions.
    const QPolygonF up{{0.5, 0.0},     {1.0, 0.5},     {2.0 / 3, 0.5}, {2.0 / 3, 1.0},
                       {1.0 / 3, 1.0}, {1.0 / 3, 0.5}, {0.0, 0.5}};
    QTransform turn;
    turn.translate(0.5, 0.5);
    switch (direction_) {
    case TArrowDirection::Up: break;
    case TArrowDirection::Right: turn.rotate(90); break;
    case TArrowDirection::Down: turn.rotate(180); break;
    case TArrowDirection::Left: turn.rotate(270); break;
    }
    turn.translate(-0.5, -0.5);
    const QTransform fit = QTransform::fromScale(width() - 1, height() - 1);
    return (turn * fit).map(up);
}

void TVrArrow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(low_, 1));
    painter.setBrush(high_);
    painter.drawPolygon(Shape());
}

}  // namespace platform
