#pragma once
// The lines that draw a polyline of many points on a pixel grid, reduced to
// what can be seen: consecutive points that land in the same pixel column
// become one vertical line from their lowest to their highest pixel, runs of
// points beyond the left or right edge of the window collapse to the two
// points that connect them to the rest, and every other segment is kept.
// The pixels are exactly those of drawing every segment on its own with a
// one-pixel opaque pen (the union of the vertical segments of a connected
// path in one column is the span between its extremes); nothing is
// resampled. A line of 131072 points over 1600 columns becomes a few
// thousand lines, with no allocation per point.
//
// Points whose x or y is not finite are gaps: the line ends before them and
// starts again after them.

#include "ChartAxis.h"

#include <QLine>
#include <QPointF>
#include <QRectF>

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The one rounding rule from device coordinates to pixels.
inline int SnapToPixel(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// The part of the segment a-b inside `window`, with its ends snapped to
// pixels; nothing when no part of it lies inside.
std::optional<QLine> ClipSegment(QPointF a, QPointF b, const QRectF& window);

// Appends to `lines` the lines that draw the polyline through the points
// first .. last-1 of x and y (x through `xScale`, y through `yScale`),
// clipped to `window`. The window should be the visible area grown by a
// pixel or two, so that what is cut at its edges is never seen.
void AppendPolylineLines(std::span<const double> x, std::span<const double> y, std::size_t first, std::size_t last,
                         const TAxisScale& xScale, const TAxisScale& yScale, const QRectF& window,
                         std::vector<QLine>& lines);

}  // namespace platform
