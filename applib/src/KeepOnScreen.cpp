#include "KeepOnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zv {

QPoint PlaceOnVisibleScreen(const QRect& frame, const QList<QRect>& screens, const QRect& primary)
{
    QRect target = primary;
    qint64 bestArea = 0;
    for (const QRect& s : screens) {
        if (s.contains(frame))
            return frame.topLeft();
        const QRect common = s.intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            target = s;
        }
    }
    if (target.isEmpty())
        return frame.topLeft();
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
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens << s->geometry();
    const QRect frame = window.frameGeometry();
    const QPoint place = PlaceOnVisibleScreen(frame, screens, primary->geometry());
    if (place != frame.topLeft())
        window.move(place);
}

}  // namespace zv
