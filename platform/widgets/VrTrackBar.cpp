/*
 * Draws a slider as a gutter with a thumb, mapping an integer position in [min_, max_] to pixels
 * along an axis inset by Inset at both ends. PixelOf and PositionAt are inverse mappings, and a
 * vertical bar has its minimum at the bottom. Mouse, keyboard and range changes all go through
 * SetPosition, which clamps the value and emits Changed only when it differs.
 */
#include "platform/widgets/VrTrackBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr int Inset = 8;  // gutter ends from the widget's ends
constexpr int GutterWidth = 5;
constexpr int ThumbLength = 8;
constexpr int ThumbWidth = 16;
}  // namespace

TVrTrackBar::TVrTrackBar(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation)
{
    setFocusPolicy(Qt::StrongFocus);
}

void TVrTrackBar::SetRange(int minimum, int maximum)
{
    min_ = minimum;
    // An inverted range collapses to the single value minimum.
    max_ = std::max(minimum, maximum);
    // Re-clamps the current position into the new range, which emits Changed if it moved.
    SetPosition(position_);
    update();
}

void TVrTrackBar::SetPosition(int position)
{
    position = std::clamp(position, min_, max_);
    // An unchanged position triggers no repaint and no signal, so dragging within one step stays
    // quiet.
    if (position == position_)
        return;
    position_ = position;
    update();
    emit Changed(position_);
}

void TVrTrackBar::SetGutterColor(const QColor& color)
{
    gutter_ = color;
    update();
}

void TVrTrackBar::SetBackgroundColor(const QColor& color)
{
    background_ = color;
    update();
}

double TVrTrackBar::PixelOf(int position) const
{
    const double length = (orientation_ == Qt::Horizontal ? width() : height()) - 2.0 * Inset;
    // An empty range puts the thumb at the start.
    const double fraction = max_ > min_ ? double(position - min_) / (max_ - min_) : 0.0;
    // For example, a vertical bar of height 80 with range 0..10 puts position 5 at 80 - 8 - 0.5 *
    // 64 = 40.
    return orientation_ == Qt::Horizontal ? Inset + fraction * length : height() - Inset - fraction * length;
}

int TVrTrackBar::PositionAt(QPoint pixel) const
{
    const double length = (orientation_ == Qt::Horizontal ? width() : height()) - 2.0 * Inset;
    // A widget no longer than both insets together, or a one-value range, gives min_.
    if (length <= 0.0 || max_ == min_)
        return min_;
    const double along = orientation_ == Qt::Horizontal ? pixel.x() - Inset : height() - Inset - pixel.y();
    const double fraction = std::clamp(along / length, 0.0, 1.0);
    // For example, width 80 gives length 64; with range 0..10, x = 40 gives along 32, fraction 0.5
    // and position 5.
    return min_ + int(std::lround(fraction * (max_ - min_)));
}

QSize TVrTrackBar::sizeHint() const
{
    return orientation_ == Qt::Horizontal ? QSize(80, 31) : QSize(31, 80);
}

void TVrTrackBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    const double at = PixelOf(position_);
    QRectF gutter;
    QRectF thumb;
    if (orientation_ == Qt::Horizontal) {
        gutter = QRectF(Inset, (height() - GutterWidth) / 2.0, width() - 2.0 * Inset, GutterWidth);
        thumb = QRectF(at - ThumbLength / 2.0, (height() - ThumbWidth) / 2.0, ThumbLength, ThumbWidth);
    } else {
        gutter = QRectF((width() - GutterWidth) / 2.0, Inset, GutterWidth, height() - 2.0 * Inset);
        thumb = QRectF((width() - ThumbWidth) / 2.0, at - ThumbLength / 2.0, ThumbWidth, ThumbLength);
    }
    painter.fillRect(gutter, gutter_);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(Qt::lightGray));
    painter.drawRect(thumb);
}

void TVrTrackBar::mousePressEvent(QMouseEvent* event)
{
    // A press jumps the thumb straight to the clicked point instead of stepping towards it.
    if (event->button() == Qt::LeftButton)
        SetPosition(PositionAt(event->position().toPoint()));
}

void TVrTrackBar::mouseMoveEvent(QMouseEvent* event)
{
    // Move events report held buttons through buttons(), not button().
    if (event->buttons() & Qt::LeftButton)
        SetPosition(PositionAt(event->position().toPoint()));
}

void TVrTrackBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    // Steps of one; SetPosition stops them at the ends of the range.
    case Qt::Key_Right: SetPosition(position_ + 1); break;
    case Qt::Key_Down:
    case Qt::Key_Left: SetPosition(position_ - 1); break;
    case Qt::Key_Home: SetPosition(min_); break;
    case Qt::Key_End: SetPosition(max_); break;
    // Other keys go on to QWidget, which passes them up to the parent.
    default: QWidget::keyPressEvent(event); return;
    }
}

}  // namespace platform
