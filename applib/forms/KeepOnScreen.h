#pragma once
// Where a window may open: always on a screen the operator can see. Stored
// bounds from another monitor set-up, or a position computed from a parent
// near the screen's edge, must never leave a modal window out of reach.

#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

namespace zv {

// The top-left corner for a window of `frame`: unchanged when one of the
// screens holds it whole; otherwise moved into the screen it overlaps most
// (the primary one when it overlaps none). A window larger than that screen
// keeps its top-left corner on it, so its caption and tool bar stay reachable.
QPoint PlaceOnVisibleScreen(const QRect& frame, const QList<QRect>& screens, const QRect& primary);

// Moves the window by PlaceOnVisibleScreen over the screens of this session.
void KeepOnVisibleScreen(QWidget& window);

// A window of `frame` made to fit the screen it overlaps most (the primary
// one when it overlaps none): no wider or taller than that screen, though
// not below `minimum`, and then placed as PlaceOnVisibleScreen places it.
// Bounds stored on a larger screen come back wholly on the smaller one.
QRect FitOnVisibleScreen(const QRect& frame, QSize minimum, const QList<QRect>& screens, const QRect& primary);

// Gives the window the bounds of FitOnVisibleScreen over the available
// geometry of this session's screens (without task bars and docks), its
// frame included.
void FitOnAvailableScreen(QWidget& window);

}  // namespace zv
