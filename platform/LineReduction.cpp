#include "platform/LineReduction.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace platform {

std::optional<QLine> ClipSegment(QPointF a, QPointF b, const QRectF& window)
{
    // Liang-Barsky in device coordinates, before any rounding, so that far
    // away ends never overflow an int. The coordinate that met an edge is
    // set to the edge itself rather than interpolated: with an end at
    // 1e300 the interpolation would have lost every digit of the other.
    // Both ends inside, the common case, also rules out NaN.
    if (InsideWindow(window, a.x(), a.y()) && InsideWindow(window, b.x(), b.y()))
        return QLine(SnapToPixel(a.x()), SnapToPixel(a.y()), SnapToPixel(b.x()), SnapToPixel(b.y()));
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return std::nullopt;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double t0 = 0.0;
    double t1 = 1.0;
    int edge0 = -1;  // the edge that cut the start: 0 left, 1 right, 2 top, 3 bottom
    int edge1 = -1;
    auto clip = [&](double p, double q, int edge) {
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t > t1)
                return false;
            if (t > t0) {
                t0 = t;
                edge0 = edge;
            }
        } else {
            if (t < t0)
                return false;
            if (t < t1) {
                t1 = t;
                edge1 = edge;
            }
        }
        return true;
    };
    if (!clip(-dx, a.x() - window.left(), 0) || !clip(dx, window.right() - a.x(), 1) ||
        !clip(-dy, a.y() - window.top(), 2) || !clip(dy, window.bottom() - a.y(), 3))
        return std::nullopt;
    auto cut = [&](double t, int edge, QPointF end) {
        switch (edge) {
        case 0: return QPointF(window.left(), a.y() + t * dy);
        case 1: return QPointF(window.right(), a.y() + t * dy);
        case 2: return QPointF(a.x() + t * dx, window.top());
        case 3: return QPointF(a.x() + t * dx, window.bottom());
        default: return end;
        }
    };
    const QPointF p = cut(t0, edge0, a);
    const QPointF q = cut(t1, edge1, b);
    return QLine(SnapToPixel(p.x()), SnapToPixel(p.y()), SnapToPixel(q.x()), SnapToPixel(q.y()));
}

namespace {

// Where a point lies across the window: in a pixel column, or beyond the
// left or right edge.
enum class TZone { Column, Left, Right };

// A run of points that all lie inside the window.
struct TInsideRun {
    int Column = 0;
    QPointF First;
    QPointF Last;
    double MinY = 0.0;
    double MaxY = 0.0;
    std::size_t Points = 1;
};

struct TRun {
    TZone Zone = TZone::Column;
    int Column = 0;
    long long Key = 0;
    QPointF First;
    QPointF Last;
    double MinY = 0.0;
    double MaxY = 0.0;
    std::size_t Points = 0;
};

}  // namespace

void DrawPixelLines(QPainter& painter, std::span<const QLine> lines, const QColor& color, const QRect& clip)
{
    QImage* image = painter.device() && painter.device()->devType() == QInternal::Image
                        ? static_cast<QImage*>(painter.device())
                        : nullptr;
    const bool direct = image && image->isDetached() && color.alpha() == 255 && !painter.transform().isScaling() &&
                        painter.transform().type() == QTransform::TxNone &&
                        painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                        (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32 ||
                         image->format() == QImage::Format_ARGB32_Premultiplied);
    if (!direct) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipRect(clip, Qt::IntersectClip);
        painter.setPen(QPen(color, 0));
        painter.drawLines(lines.data(), int(lines.size()));
        painter.restore();
        return;
    }

    const QRect box = clip & image->rect();
    if (box.isEmpty())
        return;
    const std::uint32_t pixel = color.rgba();
    uchar* const bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    auto row = [&](int y) { return reinterpret_cast<std::uint32_t*>(bits + y * stride); };
    const int left = box.left(), right = box.right(), top = box.top(), bottom = box.bottom();

    for (const QLine& line : lines) {
        const int x0 = line.x1(), y0 = line.y1();
        const int x1 = line.x2(), y1 = line.y2();
        if (x0 == x1) {
            if (x0 < left || x0 > right)
                continue;
            const int from = std::max(std::min(y0, y1), top);
            const int to = std::min(std::max(y0, y1), bottom);
            for (int y = from; y <= to; ++y)
                row(y)[x0] = pixel;
            continue;
        }
        if (y0 == y1) {
            if (y0 < top || y0 > bottom)
                continue;
            const int from = std::max(std::min(x0, x1), left);
            const int to = std::min(std::max(x0, x1), right);
            if (from <= to)
                std::fill(row(y0) + from, row(y0) + to + 1, pixel);
            continue;
        }
        // Stepped along the longer direction with the other coordinate in
        // 32.32 fixed point, rounded half up: no branch that depends on the
        // slope, and both ends land exactly (the truncated slope falls short
        // of the true one by less than 2^-32 a step, over at most a few
        // thousand steps). The lines arrive cut to a window a little larger
        // than the clip, so testing each pixel costs little.
        constexpr std::int64_t One = std::int64_t(1) << 32;
        const int adx = std::abs(x1 - x0);
        const int ady = std::abs(y1 - y0);
        const unsigned width = unsigned(right - left);
        const unsigned height = unsigned(bottom - top);
        auto plot = [&](int px, int py) {
            if (unsigned(px - left) <= width && unsigned(py - top) <= height)
                row(py)[px] = pixel;
        };
        if (adx >= ady) {
            const int sx = x1 > x0 ? 1 : -1;
            const std::int64_t slope = std::int64_t(y1 - y0) * One / adx;
            std::int64_t yf = std::int64_t(y0) * One + One / 2;
            for (int k = 0, px = x0; k <= adx; ++k, px += sx, yf += slope)
                plot(px, int(yf >> 32));
        } else {
            const int sy = y1 > y0 ? 1 : -1;
            const std::int64_t slope = std::int64_t(x1 - x0) * One / ady;
            std::int64_t xf = std::int64_t(x0) * One + One / 2;
            for (int k = 0, py = y0; k <= ady; ++k, py += sy, xf += slope)
                plot(int(xf >> 32), py);
        }
    }
}

namespace {

class TLineBuilder {
public:
    TLineBuilder(const QRectF& window, std::vector<QLine>& lines)
        : window_(window), lines_(lines), originX_(int(std::floor(window.left())) - 1),
          originY_(int(std::floor(window.top())) - 1)
    {
        seen_.fill(NoLine);
    }

    // The run `run` follows the previous one without a gap.
    void Add(const TRun& run)
    {
        if (have_) {
            if (auto line = ClipSegment(last_, run.First, window_))
                Emit(*line);
        }
        if (run.Zone == TZone::Column && run.Points > 1) {
            const int y0 = SnapToPixel(std::clamp(run.MinY, window_.top(), window_.bottom()));
            const int y1 = SnapToPixel(std::clamp(run.MaxY, window_.top(), window_.bottom()));
            Emit(QLine(run.Column, y0, run.Column, y1));
        }
        last_ = run.Last;
        lastInside_ = false;
        have_ = true;
    }
    // The same for a run whose points all lie inside the window: its
    // lines in whole pixels, as ClipSegment would give them.
    void AddInside(const TInsideRun& run)
    {
        if (have_) {
            if (lastInside_)
                Emit(QLine(lastX_, lastY_, run.Column, SnapToPixel(run.First.y())));
            else if (auto line = ClipSegment(last_, run.First, window_))
                Emit(*line);
        }
        if (run.Points > 1)
            Emit(QLine(run.Column, SnapToPixel(run.MinY), run.Column, SnapToPixel(run.MaxY)));
        last_ = run.Last;
        lastInside_ = true;
        lastX_ = run.Column;
        lastY_ = SnapToPixel(run.Last.y());
        have_ = true;
    }
    // A run inside the window that follows an inside run, in whole
    // pixels: its column, the row of its first and last point and the
    // span of its rows. Its span is drawn even for a single point: that
    // pixel is the end of the line that leads to it, so nothing is added,
    // and no branch on the count is taken.
    Q_ALWAYS_INLINE void AddInsidePixels(int column, int firstRow, int minRow, int maxRow, int lastRow)
    {
        Emit(QLine(lastX_, lastY_, column, firstRow));
        Emit(QLine(column, minRow, column, maxRow));
        lastX_ = column;
        lastY_ = lastRow;
    }
    // The point the last run ended in, after runs added by AddInsidePixels.
    void SetLastPoint(QPointF last) { last_ = last; }
    void Gap() { have_ = false; }

private:
    // A line drawn a moment ago is not drawn again. All lines of one call
    // take one opaque colour, so a repeat adds no pixel; a trace over a
    // voltage and a current that wanders back and forth between a few
    // pixels (noise across a column edge) repeats the same short lines
    // thousands of times. A small table of lines seen, one per slot, the
    // newest winning: a line it forgot is drawn twice, which costs only time.
    Q_ALWAYS_INLINE void Emit(const QLine& line)
    {
        const auto at = [](int v, int origin) { return std::uint64_t(std::uint32_t(v - origin)); };
        const std::uint64_t x0 = at(line.x1(), originX_), y0 = at(line.y1(), originY_);
        const std::uint64_t x1 = at(line.x2(), originX_), y1 = at(line.y2(), originY_);
        if ((x0 | y0 | x1 | y1) < Field) {
            const std::uint64_t key = x0 | y0 << 16 | x1 << 32 | y1 << 48;
            std::uint64_t& slot = seen_[(key * 0x9E3779B97F4A7C15u) >> (64 - SlotBits)];
            if (slot == key)
                return;
            slot = key;
        }
        lines_.push_back(line);
    }

    static constexpr int SlotBits = 10;
    static constexpr std::uint64_t Field = 0xFFFF;              // coordinates from the window's corner, 16 bits
    static constexpr std::uint64_t NoLine = ~std::uint64_t(0);  // has fields of 0xFFFF, never a key

    QRectF window_;
    std::vector<QLine>& lines_;
    int originX_;
    int originY_;
    std::array<std::uint64_t, std::size_t(1) << SlotBits> seen_;
    QPointF last_;
    bool lastInside_ = false;  // last_ lies inside the window, in the pixel below
    int lastX_ = 0;
    int lastY_ = 0;
    bool have_ = false;
};

// Zone and column in one number that grows with the pixel.
constexpr long long LeftKey = std::numeric_limits<long long>::min();
constexpr long long RightKey = std::numeric_limits<long long>::max();

TRun RunOfKey(long long key)
{
    TRun run;
    run.Zone = key == LeftKey ? TZone::Left : key == RightKey ? TZone::Right : TZone::Column;
    run.Column = run.Zone == TZone::Column ? int(key) : 0;
    return run;
}

// Follows the points from `i` on while they lie inside the window, adding
// every run it closes to `builder`; `open` is the run the point before `i`
// belongs to, which the builder has not seen yet, and on return the run
// still open, `i` the first point not taken.
//
// In blocks: first the pixels of a block of points, with nothing that
// depends on the values but a select, then the runs as one pass of selects
// that lists where the column changes, and only then the lines, once per
// change. A noisy trace changes column at random, so a branch per point on
// "same column?" would be mispredicted about every other point.
void FollowInside(std::span<const double> x, std::span<const double> y, std::size_t& i, std::size_t last,
                  const TAxisScale& xScale, const TAxisScale& yScale, const QRectF& window, TLineBuilder& builder,
                  TInsideRun& open)
{
    constexpr std::size_t Block = 256;
    struct TClosed {
        int Column, FirstRow, MinRow, MaxRow, LastRow;
        std::size_t End;  // one past its last point
    };
    std::array<int, Block> columns;
    std::array<int, Block> rows;
    std::array<TClosed, Block> closed;
    const double left = window.left(), right = window.right(), top = window.top(), bottom = window.bottom();
    // A window that starts at or right of -0.5 puts every point's v + 0.5
    // at zero or above, where the conversion towards zero is the rounding
    // down of SnapToPixel, on the same sum.
    const bool truncates = left + 0.5 >= 0.0 && top + 0.5 >= 0.0;
    auto pointAt = [&](std::size_t k) { return QPointF(xScale.ToPixel(x[k]), yScale.ToPixel(y[k])); };

    // The open run in pixels. Within the window a run's lines depend on
    // the pixels of its points only.
    int column = open.Column;
    int firstRow = SnapToPixel(open.First.y());
    int minRow = firstRow, maxRow = firstRow, row = firstRow;
    const std::size_t openStart = i - 1;
    std::size_t start = openStart;
    bool leadIn = true;  // the open run is `open`, whose line in the builder has yet to draw its own way
    while (i < last) {
        const std::size_t n = std::min(Block, last - i);
        unsigned beyond = 0;
        auto pixels = [&](auto snap) {
            for (std::size_t k = 0; k < n; ++k) {
                const double px = xScale.ToPixel(x[i + k]);
                const double py = yScale.ToPixel(y[i + k]);
                // Not short-circuited; NaN fails every comparison.
                const bool in = (px >= left) & (px <= right) & (py >= top) & (py <= bottom);
                beyond |= unsigned(!in);
                // A point beyond the window ends the block; its pixel is
                // never used, only kept inside the int range.
                columns[k] = snap(in ? px : left);
                rows[k] = snap(in ? py : top);
            }
        };
        if (truncates)
            pixels([](double v) { return static_cast<int>(v + 0.5); });
        else
            pixels([](double v) { return SnapToPixel(v); });
        std::size_t taken = n;  // the points up to the first one beyond the window
        if (beyond) {
            taken = 0;
            while (taken < n && InsideWindow(window, xScale.ToPixel(x[i + taken]), yScale.ToPixel(y[i + taken])))
                ++taken;
        }
        std::size_t changes = 0;
        for (std::size_t k = 0; k < taken; ++k) {
            const int c = columns[k];
            const int r = rows[k];
            const bool change = c != column;
            // Written always, kept only when the column changed.
            closed[changes] = TClosed{column, firstRow, minRow, maxRow, row, i + k};
            changes += unsigned(change);
            // Selected through masks: compilers turn a conditional
            // expression on `change` back into the branch this avoids.
            const int keep = int(change) - 1;  // all ones while the column stays
            firstRow = (firstRow & keep) | (r & ~keep);
            minRow = (std::min(minRow, r) & keep) | (r & ~keep);
            maxRow = (std::max(maxRow, r) & keep) | (r & ~keep);
            const std::size_t keepIndex = std::size_t(keep);
            start = (start & keepIndex) | ((i + k) & ~keepIndex);
            column = c;
            row = r;
        }
        std::size_t j = 0;
        if (leadIn && changes > 0) {
            // The first run goes the way of every inside run, for the line
            // that leads into it from wherever the trace came.
            const TClosed& c = closed[0];
            open.Last = pointAt(c.End - 1);
            open.MinY = c.MinRow;
            open.MaxY = c.MaxRow;
            open.Points = c.End - openStart;
            builder.AddInside(open);
            leadIn = false;
            j = 1;
        }
        for (; j < changes; ++j) {
            const TClosed& c = closed[j];
            builder.AddInsidePixels(c.Column, c.FirstRow, c.MinRow, c.MaxRow, c.LastRow);
        }
        i += taken;
        if (taken < n)
            break;
    }
    if (!leadIn)
        builder.SetLastPoint(pointAt(start - 1));
    // The open run in the form of the general way. Its rows stand for its
    // extremes: snapped again and clamped to the window, as that way does,
    // they give the same pixels as the values they were snapped from.
    open.Column = column;
    open.First = pointAt(start);
    open.Last = pointAt(i - 1);
    open.MinY = minRow;
    open.MaxY = maxRow;
    open.Points = i - start;
}

}  // namespace

void AppendPolylineLines(std::span<const double> x, std::span<const double> y, std::size_t first, std::size_t last,
                         const TAxisScale& xScale, const TAxisScale& yScale, const QRectF& window,
                         std::vector<QLine>& lines)
{
    last = std::min({last, x.size(), y.size()});
    const double left = window.left();
    const double right = window.right();
    // NaN goes left here; the search below checks every value it takes.
    auto keyOf = [&](double px) {
        return px >= left ? (px <= right ? (long long)SnapToPixel(px) : RightKey) : LeftKey;
    };
    TLineBuilder builder(window, lines);
    constexpr double Largest = std::numeric_limits<double>::max();

    // A record over time: while x ascends, a point's key moves one way
    // only, so the end of each run is found by a galloping search and the
    // run's extremes by a plain pass over its y. That pass also checks that
    // the run is what the search assumed (x ascending, every value finite);
    // at the first run that is not, the point-by-point loop below takes
    // over. The runs, and so the lines, are the same either way.
    auto key = [&](std::size_t i) { return keyOf(xScale.ToPixel(x[i])); };
    std::size_t i = first;
    while (i < last) {
        const long long k = key(i);
        std::size_t lo = i + 1;  // [i, lo) share the key
        std::size_t step = 1;
        std::size_t hi = std::min(last, i + step);
        while (hi < last && key(hi) == k) {
            lo = hi + 1;
            step *= 2;
            hi = std::min(last, i + step);
        }
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (key(mid) == k)
                lo = mid + 1;
            else
                hi = mid;
        }
        const std::size_t end = lo;
        // Counted rather than branched on; NaN fails every comparison.
        unsigned faults = unsigned(!(std::fabs(x[i]) <= Largest)) + unsigned(!(std::fabs(y[i]) <= Largest));
        double yMin = y[i];
        double yMax = y[i];
        for (std::size_t j = i + 1; j < end; ++j) {
            faults += unsigned(!(std::fabs(y[j]) <= Largest)) + unsigned(!(x[j] >= x[j - 1])) +
                      unsigned(!(std::fabs(x[j]) <= Largest));
            yMin = std::min(yMin, y[j]);
            yMax = std::max(yMax, y[j]);
        }
        bool ok = faults == 0;
        TRun run = RunOfKey(k);
        run.First = QPointF(xScale.ToPixel(x[i]), yScale.ToPixel(y[i]));
        run.Last = QPointF(xScale.ToPixel(x[end - 1]), yScale.ToPixel(y[end - 1]));
        // The mapping is monotonic: the extremes of the pixels are the
        // pixels of the extremes.
        const double a = yScale.ToPixel(yMin);
        const double b = yScale.ToPixel(yMax);
        run.MinY = std::min(a, b);
        run.MaxY = std::max(a, b);
        ok = ok && std::isfinite(run.First.x()) && std::isfinite(run.MinY) && std::isfinite(run.MaxY) &&
             std::isfinite(run.Last.x());
        if (!ok)
            break;
        run.Points = end - i;
        builder.Add(run);
        i = end;
    }

    // Point by point. Inside the window a line depends on the pixels of
    // its ends only, so there a run needs the column of each point and the
    // extremes of its y, and its lines are built from whole pixels; a point
    // beyond the window or not finite goes the general way, with clipping.
    TRun run;
    bool haveRun = false;
    while (i < last) {
        const double px = xScale.ToPixel(x[i]);
        const double py = yScale.ToPixel(y[i]);
        if (InsideWindow(window, px, py) && !(haveRun && run.Key == SnapToPixel(px))) {
            if (haveRun)
                builder.Add(run);
            TInsideRun inside;
            inside.Column = SnapToPixel(px);
            inside.First = inside.Last = QPointF(px, py);
            inside.MinY = inside.MaxY = py;
            ++i;
            FollowInside(x, y, i, last, xScale, yScale, window, builder, inside);
            // The open run goes on the general way.
            run = RunOfKey(inside.Column);
            run.Key = inside.Column;
            run.First = inside.First;
            run.Last = inside.Last;
            run.MinY = inside.MinY;
            run.MaxY = inside.MaxY;
            run.Points = inside.Points;
            haveRun = true;
            continue;
        }
        if (!std::isfinite(px) || !std::isfinite(py)) {
            if (haveRun)
                builder.Add(run);
            builder.Gap();
            haveRun = false;
            ++i;
            continue;
        }
        const long long k = keyOf(px);
        const QPointF p(px, py);
        ++i;
        if (haveRun && k == run.Key) {
            run.Last = p;
            run.MinY = std::min(run.MinY, py);
            run.MaxY = std::max(run.MaxY, py);
            ++run.Points;
            continue;
        }
        if (haveRun)
            builder.Add(run);
        run = RunOfKey(k);
        run.Key = k;
        run.First = run.Last = p;
        run.MinY = run.MaxY = py;
        run.Points = 1;
        haveRun = true;
    }
    if (haveRun)
        builder.Add(run);
}

}  // namespace platform
