#pragma once
// The lines that draw a polyline of many points on a pixel grid, reduced to
// what can be seen: consecutive points that land in the same pixel column
// become one vertical line from their lowest to their highest pixel, runs of
// points beyond the left or right edge of the window collapse to the two
// points that connect them to the rest, and every other segment is kept.
// The pixels are exactly those of drawing every segment on its own with a
// one-pixel opaque pen (the union of the vertical segments of a connected
// path in one column is the span between its extremes); nothing is
// resampled. A record of 131072 points over time on 1600 columns becomes a
// few thousand lines, with no allocation per point; a trace that goes back
// and forth (current over voltage, noisy across column edges) becomes a
// vertical line per stretch of pixels it lit in a column, plus its longer
// steps, a step it repeats kept once.
//
// Points whose x or y is not finite are gaps: the line ends before them and
// starts again after them.

#include "platform/widgets/ChartAxis.h"

#include <QColor>
#include <QLine>
#include <QPointF>
#include <QRectF>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace platform {

// The one rounding rule from device coordinates to pixels: to the nearest,
// halves up. For coordinates inside the int range (callers clip first).
// Written out rather than std::floor, which is a library call per point
// on the baseline instruction set.
inline int SnapToPixel(double v)
{
    const double s = v + 0.5;
    const int i = static_cast<int>(s);  // towards zero
    return i - (s < static_cast<double>(i) ? 1 : 0);
}

// Whether (x, y) lies inside `window` or on its edge; false for NaN, which
// QRectF::contains lets through.
inline bool InsideWindow(const QRectF& window, double x, double y)
{
    return x >= window.left() && x <= window.right() && y >= window.top() && y <= window.bottom();
}

// The part of the segment a-b inside `window`, with its ends snapped to
// pixels; nothing when no part of it lies inside or an end is not finite.
std::optional<QLine> ClipSegment(QPointF a, QPointF b, const QRectF& window);

// Appends to `lines` the lines that draw the polyline through the points
// first .. last-1 of x and y (x through `xScale`, y through `yScale`),
// clipped to `window`. The window should be the visible area grown by a
// pixel or two, so that what is cut at its edges is never seen.
// A record over time (x ascending, every value finite) costs a search per
// column instead of a step per point; other traces a step per point, in
// whole pixels and blocks of points while they stay inside the window,
// where the pixels of the short steps are gathered in a map of the
// window's pixels (a byte each) and become a vertical line per stretch of
// them in a column.
//
// The reducer keeps that map from call to call (blank between calls), so
// that a chart drawing a trace per frame does not allocate and clear it
// every time.
class TLineReducer {
public:
    void Append(std::span<const double> x, std::span<const double> y, std::size_t first, std::size_t last,
                const TAxisScale& xScale, const TAxisScale& yScale, const QRectF& window, std::vector<QLine>& lines);

private:
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> blocks_;  // a byte per 64 pixels of a column: some may be lit
};

// The same with a map of its own, for a single call.
void AppendPolylineLines(std::span<const double> x, std::span<const double> y, std::size_t first, std::size_t last,
                         const TAxisScale& xScale, const TAxisScale& yScale, const QRectF& window,
                         std::vector<QLine>& lines);

// Draws lines one pixel wide, both ends included, in an opaque colour,
// clipped to `clip`. When the painter paints on an image of 32-bit pixels
// without any transformation, the lines are written straight into its
// pixels (QPainter spends about a tenth of a microsecond on each line,
// which a family of curves with a line per column turns into
// milliseconds); otherwise, and for colours that are not opaque, they go
// through the painter. Either way every line is drawn whole and alone, so
// the reduction above keeps its pixels exact.
void DrawPixelLines(QPainter& painter, std::span<const QLine> lines, const QColor& color, const QRect& clip);

}  // namespace platform
