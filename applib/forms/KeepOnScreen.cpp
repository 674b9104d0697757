/*
 * Keeps windows on a visible screen. PlaceOnVisibleScreen and FitOnVisibleScreen work only on the
 * rectangles handed in. The widget functions gather this session's screen rectangles, call them,
 * and move or resize the window only when the result differs; without a primary screen they do
 * nothing. FitOnVisibleScreen first clamps the size to one chosen screen, then places the clamped
 * rectangle there through PlaceOnVisibleScreen.
 */
#include "applib/forms/KeepOnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zv {

namespace {

// Every screen's whole or available area, as the caller asks.
QList<QRect> ScreenAreas(QRect (QScreen::*area)() const)
{
    // The member pointer picks geometry() or availableGeometry() for every screen, in the order
    // QGuiApplication lists them.
    QList<QRect> areas;
    for (const QScreen* s : QGuiApplication::screens())
        areas << (s->*area)();
    return areas;
}

}  // namespace

QPoint PlaceOnVisibleScreen(const QRect& frame, const QList<QRect>& screens, const QRect& primary)
{
    QRect target = primary;
    qint64 bestArea = 0;
    for (const QRect& s : screens) {
        if (s.contains(frame))
            return frame.topLeft();
        const QRect common = s.intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        // The comparison is strictly larger, so among equal overlaps the first screen wins; with
        // no overlap at all, the primary rectangle stays the target.
        if (area > bestArea) {
            bestArea = area;
            target = s;
        }
    }
    if (target.isEmpty())
        return frame.topLeft();
    // The right and bottom edges are clamped first, then the left and top, so the top-left corner
    // wins. On a 1920x1080 screen at 0,0, a 400-wide frame at x 1800 goes to 1520; a 2500-wide one
    // gets min(1800, -580), then max(-580, 0) = 0.
    int left = std::min(frame.left(), target.left() + target.width() - frame.width());
    int top = std::min(frame.top(), target.top() + target.height() - frame.height());
    left = std::max(left, target.left());
    top = std::max(top, target.top());
    return {left, top};
}

void KeepOnVisibleScreen(QWidget& window)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QRect frame = window.frameGeometry();
    const QPoint place = PlaceOnVisibleScreen(frame, ScreenAreas(&QScreen::geometry), primary->geometry());
    if (place != frame.topLeft())
        window.move(place);
}

QRect FitOnVisibleScreen(const QRect& frame, QSize minimum, const QList<QRect>& screens, const QRect& primary)
{
    QRect target = primary;
    qint64 bestArea = -1;
    for (const QRect& s : screens) {
        const QRect common = s.intersected(frame);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        // bestArea starts below zero, so the primary screen can win with no overlap; other screens
        // count only when they overlap.
        if (area > bestArea && (area > 0 || s == primary)) {
            bestArea = area;
            target = s;
        }
    }
    if (target.isEmpty())
        return frame;
    // The minimum wins over the screen size. For example, 2560x1440 on a 1920x1040 area with
    // minimum 800x600 gives 1920x1040.
    const QSize size(std::max(std::min(frame.width(), target.width()), minimum.width()),
                     std::max(std::min(frame.height(), target.height()), minimum.height()));
    const QRect fitted(frame.topLeft(), size);
    return {PlaceOnVisibleScreen(fitted, {target}, target), size};
}

void FitOnAvailableScreen(QWidget& window)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QList<QRect> screens = ScreenAreas(&QScreen::availableGeometry);
    // The frame (title bar, borders) counts; before the window is shown it is not known yet.
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    const QMargins frameMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                                outer.bottom() - inner.bottom());
    const QSize frameExtra(frameMargins.left() + frameMargins.right(), frameMargins.top() + frameMargins.bottom());
    const QRect fitted =
        FitOnVisibleScreen(outer, window.minimumSize() + frameExtra, screens, primary->availableGeometry());
    // setGeometry takes the inner rectangle, so the frame margins come off the fitted outer one.
    if (fitted != outer)
        window.setGeometry(fitted.marginsRemoved(frameMargins));
}

}  // namespace zv
