#include "platform/widgets/LineReduction.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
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
        steps_.fill(NoLine);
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
        have_ = true;
    }
    // The line from where the trace is to `p`, which becomes where it is.
    void LineTo(QPointF p)
    {
        if (have_) {
            if (auto line = ClipSegment(last_, p, window_))
                Emit(*line);
        }
        last_ = p;
        have_ = true;
    }
    void Gap() { have_ = false; }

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

    // Whether the step between two cells of the map of lit pixels was met a
    // moment ago (the same kind of table, for steps the map cannot hold):
    // its pixels are lit or its line drawn. Cells are far below 2^32.
    Q_ALWAYS_INLINE bool SeenStep(int from, int to)
    {
        const std::uint64_t key = std::uint64_t(std::uint32_t(from)) | std::uint64_t(std::uint32_t(to)) << 32;
        std::uint64_t& slot = steps_[(key * 0x9E3779B97F4A7C15u) >> (64 - SlotBits)];
        if (slot == key)
            return true;
        slot = key;
        return false;
    }
    // A line the caller has found new (should it not be, it costs time only).
    void EmitNew(const QLine& line) { lines_.push_back(line); }

private:
    static constexpr int SlotBits = 10;
    static constexpr std::uint64_t Field = 0xFFFF;              // coordinates from the window's corner, 16 bits
    static constexpr std::uint64_t NoLine = ~std::uint64_t(0);  // has fields of 0xFFFF, never a key

    QRectF window_;
    std::vector<QLine>& lines_;
    int originX_;
    int originY_;
    std::array<std::uint64_t, std::size_t(1) << SlotBits> seen_;
    std::array<std::uint64_t, std::size_t(1) << SlotBits> steps_;
    QPointF last_;
    bool have_ = false;
};

// Four points at a time in the compiler's vector types: a register of the
// vector unit, or as many as it takes (two of SSE2 for four doubles), or
// plain code where there is none. Never passed by value, whose way of
// passing would depend on the instruction set.
using TDoubles4 = double __attribute__((vector_size(32)));
using TMasks4 = long long __attribute__((vector_size(32)));  // a comparison's all ones or zero per lane
using TInts4 = int __attribute__((vector_size(16)));
using TUnsigned4 = unsigned __attribute__((vector_size(16)));

// Bit j set where lane j is negative (all ones, for a comparison's result).
Q_ALWAYS_INLINE unsigned NegativeLanes(TInts4 lanes)
{
#if defined(__SSE2__)
    using TFloats4 = float __attribute__((vector_size(16)));
    return unsigned(__builtin_ia32_movmskps(TFloats4(lanes)));  // one instruction
#else
    const TInts4 bits = (lanes < 0) & TInts4{1, 2, 4, 8};
    return unsigned(bits[0] | bits[1] | bits[2] | bits[3]);
#endif
}

// The pixels of the window, a byte each, column after column (a column
// padded to a power of two, so that a pixel's cell splits into column and
// row by shifts): the pixels lit so far by segments whose pixels every way
// of drawing a line agrees on. Beside it a byte per 64 cells of a column
// that says whether any of them may be lit (marked for the span of cells a
// block of points covers), so that reading the pixels back costs about
// what the trace covers, not the window. Blank outside a call.
class TLitPixels {
public:
    static constexpr int BlockShift = 6;

    // Nothing when the window is not a sane size.
    static std::optional<TLitPixels> Over(const QRectF& window, std::vector<std::uint8_t>& pixels,
                                          std::vector<std::uint8_t>& blocks)
    {
        constexpr double Reach = 1e8;
        if (!(window.left() > -Reach && window.right() < Reach && window.top() > -Reach && window.bottom() < Reach))
            return std::nullopt;
        if (!(window.left() <= window.right() && window.top() <= window.bottom()))
            return std::nullopt;
        // Every inside point's pixel lies between the pixels of the edges.
        const int col0 = SnapToPixel(window.left()), row0 = SnapToPixel(window.top());
        const std::size_t columns = std::size_t(SnapToPixel(window.right()) - col0 + 1);
        const std::size_t rows = std::size_t(SnapToPixel(window.bottom()) - row0 + 1);
        // Two more rows than the window has, so that the cells of two
        // pixels tell how they lie to each other (see Near).
        int shift = BlockShift;
        while ((std::size_t(1) << shift) < rows + 2)
            ++shift;
        const std::size_t cells = columns << shift;
        if (cells > MaxCells)
            return std::nullopt;
        if (pixels.size() < cells) {
            pixels.resize(cells);  // the new bytes blank, the old ones are
            blocks.resize(cells >> BlockShift);
        }
        return TLitPixels(pixels.data(), blocks.data(), col0, row0, shift, columns);
    }

    // The cell of a pixel; its column and row from the cell.
    Q_ALWAYS_INLINE int CellOf(int column, int row) const { return ((column - col0_) << shift_) + (row - row0_); }
    int ColumnOf(int cell) const { return (cell >> shift_) + col0_; }
    int RowOf(int cell) const { return (cell & ((1 << shift_) - 1)) + row0_; }
    int Shift() const { return shift_; }
    int Origin() const { return (col0_ << shift_) + row0_; }
    // Per lane of a vector of differences of cells, all ones where the
    // step goes to the same pixel or a neighbour, across an edge or a
    // corner: the difference is then the column's step (-1, 0 or 1) times
    // the column size plus the row's (-1, 0 or 1), and no other pair of
    // steps within the window gives it, the column size exceeding the rows
    // by two. So the step of twice such a difference is one of two pixels
    // straight or diagonally.
    Q_ALWAYS_INLINE TInts4 Near(TInts4 steps) const
    {
        const unsigned size = 1u << shift_;
        const TUnsigned4 u = TUnsigned4(steps) + (size + 1);
        return (u < 3 * size) & ((u & (size - 1)) < 3u);
    }

    Q_ALWAYS_INLINE void Light(int cell) { pixels_[cell] = 1; }
    // The ends of `n` steps and the cells halfway (or their ends again).
    void LightSteps(const int* ends, const int* halfway, std::size_t n)
    {
        std::uint8_t* const pixels = pixels_;  // not read again after every byte written
        for (std::size_t k = 0; k < n; ++k) {
            pixels[ends[k]] = 1;
            pixels[halfway[k]] = 1;
        }
    }
    // Marks the cells from..to for reading back: every cell lit lies in
    // a span marked so.
    void Cover(int from, int to)
    {
        std::memset(blocks_ + (from >> BlockShift), 1, std::size_t((to >> BlockShift) - (from >> BlockShift) + 1));
    }
    // The pixels between two cells of one column or one row, both
    // included; within what was covered.
    void LightColumn(int from, int to)
    {
        if (from > to)
            std::swap(from, to);
        std::memset(pixels_ + from, 1, std::size_t(to - from + 1));
    }
    void LightRow(int from, int to)
    {
        if (from > to)
            std::swap(from, to);
        for (int cell = from; cell <= to; cell += 1 << shift_)
            pixels_[cell] = 1;
    }

    // Appends a vertical line for every stretch of lit pixels in a column,
    // and blanks them.
    void Flush(std::vector<QLine>& lines)
    {
        const std::size_t blockCount = columns_ << (shift_ - BlockShift);
        const std::size_t perColumn = std::size_t(1) << (shift_ - BlockShift);
        for (std::size_t b = 0; b < blockCount; ++b) {
            std::uint64_t word;
            // Mostly blank: eight blocks at a time.
            while (b + 8 <= blockCount && (std::memcpy(&word, blocks_ + b, 8), word == 0))
                b += 8;
            if (b == blockCount)
                break;
            if (blocks_[b] == 0)
                continue;
            // The blocks in a row of this column that may hold lit pixels.
            std::size_t end = b;
            while (end < blockCount && blocks_[end] != 0 && (end == b || end % perColumn != 0))
                blocks_[end++] = 0;
            FlushColumn(int(b << BlockShift), int(end << BlockShift), lines);
            b = end - 1;
        }
    }

private:
    // The map of a 4K screen; larger windows (a printed page) draw every
    // segment as a line instead of holding some tens of megabytes.
    static constexpr std::size_t MaxCells = std::size_t(1) << 24;

    TLitPixels(std::uint8_t* pixels, std::uint8_t* blocks, int col0, int row0, int shift, std::size_t columns)
        : pixels_(pixels), blocks_(blocks), col0_(col0), row0_(row0), shift_(shift), columns_(columns)
    {
    }

    // The cells from..end-1 of one column, eight at a time: a pixel is a
    // byte of 0 or 1, so a word's lit pixels are its bits 0, 8, .., 56 and
    // its blank ones those of its complement.
    void FlushColumn(int from, int end, std::vector<QLine>& lines)
    {
        constexpr std::uint64_t Ones = 0x0101010101010101u;
        const int column = ColumnOf(from);
        bool open = false;
        int start = 0;
        for (int at = from; at < end; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, pixels_ + at, 8);
            if (word == 0 && !open)
                continue;
            std::memset(pixels_ + at, 0, 8);
            for (int j = 0; j < 8;) {
                const std::uint64_t sought = (open ? ~word & Ones : word) >> (8 * j);
                if (sought == 0)
                    break;
                j += std::countr_zero(sought) / 8;
                if (open)
                    lines.emplace_back(column, RowOf(start), column, RowOf(at + j - 1));
                else
                    start = at + j;
                open = !open;
            }
        }
        if (open)
            lines.emplace_back(column, RowOf(start), column, RowOf(end - 1));
    }

    std::uint8_t* pixels_;
    std::uint8_t* blocks_;
    int col0_, row0_, shift_;
    std::size_t columns_;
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

// The cells of `n` points from x and y, into cells[0 .. n-1]; answers
// whether they all lie inside the window. The cell of a point beyond the
// window is that of the nearest pixel inside it, never used.
template <bool Truncates>
Q_ALWAYS_INLINE bool CellsOf(const double* x, const double* y, std::size_t n, const TAxisScale& xScale,
                             const TAxisScale& yScale, const QRectF& window, const TLitPixels& lit, int* cells)
{
    const double left = window.left(), right = window.right(), top = window.top(), bottom = window.bottom();
    const int shift = lit.Shift();
    const int origin = lit.Origin();
    TMasks4 outside = {};  // minus the number of points beyond the window, per lane
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        TDoubles4 px, py;
        std::memcpy(&px, x + k, sizeof px);
        std::memcpy(&py, y + k, sizeof py);
        xScale.ToPixels(px);
        yScale.ToPixels(py);
        // Held to the window; NaN fails both comparisons and goes to an edge.
        TDoubles4 cx = px > left ? px : left;
        cx = cx < right ? cx : right;
        TDoubles4 cy = py > top ? py : top;
        cy = cy < bottom ? cy : bottom;
        outside += (cx != px) + (cy != py);
        // Rounded as SnapToPixel does.
        cx += 0.5;
        cy += 0.5;
        TInts4 column = __builtin_convertvector(cx, TInts4);  // towards zero
        TInts4 row = __builtin_convertvector(cy, TInts4);
        if constexpr (!Truncates) {
            column += __builtin_convertvector(cx < __builtin_convertvector(column, TDoubles4), TInts4);  // -1 where up
            row += __builtin_convertvector(cy < __builtin_convertvector(row, TDoubles4), TInts4);
        }
        const TInts4 cell = (column << shift) + row - origin;
        std::memcpy(cells + k, &cell, sizeof cell);
    }
    bool all = (outside[0] | outside[1] | outside[2] | outside[3]) == 0;
    for (; k < n; ++k) {
        const double px = xScale.ToPixel(x[k]);
        const double py = yScale.ToPixel(y[k]);
        const bool in = InsideWindow(window, px, py);
        all = all && in;
        cells[k] = in ? lit.CellOf(SnapToPixel(px), SnapToPixel(py)) : 0;
    }
    return all;
}

// Follows the points from `i` on while they lie inside the window, drawing
// the segments between them; the point before `i` lies inside and the
// lines that lead to it are drawn. On return `i` is the first point not
// taken.
//
// Inside the window a segment's pixels depend on the pixels of its ends
// only. Those of a segment between neighbouring pixels (or within one) are
// its two ends, those of a step of two pixels straight or diagonally its
// ends and the pixel halfway, and those of a vertical or horizontal one
// the pixels between them, whichever way a line is drawn (QPainter and
// DrawPixelLines differ on the others): they go to the lit pixels, with
// no test of whether they are new. Only the other segments become lines.
// A noisy trace steps to a neighbouring pixel or two pixels on nearly all
// the time.
//
// In blocks: first the cells of a block of points, four at a time with
// nothing that depends on the values but a select; then the steps four at
// a time, which give the pixels halfway and a bit for every longer step;
// then one pass that lights the pixels, and only then the longer steps. A
// noisy trace changes column at random, so a branch per point would be
// mispredicted about every other point.
//
// Built twice, for the vector unit every x86-64 has and for one with
// registers of four doubles; the loader picks the one the processor has.
// Both are this source, lane by lane the same operations as ToPixel and
// SnapToPixel. Not under ThreadSanitizer: the loader runs the chooser
// before the sanitizer's runtime is ready, and its instrumented entry crashes.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GX_LINE_REDUCTION_NO_CLONES
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define GX_LINE_REDUCTION_NO_CLONES
#endif
#if defined(__x86_64__) && defined(__gnu_linux__) && !defined(GX_LINE_REDUCTION_NO_CLONES)
__attribute__((target_clones("avx2", "default")))
#endif
void FollowInside(std::span<const double> x, std::span<const double> y, std::size_t& i, std::size_t last,
                  const TAxisScale& xScale, const TAxisScale& yScale, const QRectF& window, TLineBuilder& builder,
                  TLitPixels& lit)
{
    constexpr std::size_t Block = 256;
    constexpr std::size_t Lanes = 4;
    // Index 0 holds the point before the block; the lanes beyond the last
    // point are worked on and never used.
    std::array<int, Block + Lanes> cells{};
    std::array<int, Block + Lanes> halfway{};
    // Bit k-1 (of 64 a word): the step into point k is longer.
    std::array<std::uint64_t, Block / 64> longer;
    // A window that starts at or right of -0.5 puts every point's v + 0.5
    // at zero or above, where the conversion towards zero is the rounding
    // down of SnapToPixel, on the same sum.
    const bool truncates = window.left() + 0.5 >= 0.0 && window.top() + 0.5 >= 0.0;

    cells[0] = lit.CellOf(SnapToPixel(xScale.ToPixel(x[i - 1])), SnapToPixel(yScale.ToPixel(y[i - 1])));
    bool first = true;
    while (i < last) {
        const std::size_t n = std::min(Block, last - i);
        const bool all = truncates ? CellsOf<true>(&x[i], &y[i], n, xScale, yScale, window, lit, cells.data() + 1)
                                   : CellsOf<false>(&x[i], &y[i], n, xScale, yScale, window, lit, cells.data() + 1);
        std::size_t taken = n;  // the points up to the first one beyond the window
        if (!all) {
            taken = 0;
            while (taken < n && InsideWindow(window, xScale.ToPixel(x[i + taken]), yScale.ToPixel(y[i + taken])))
                ++taken;
        }
        if (taken == 0)
            break;
        if (first)
            lit.Light(cells[0]);  // a step within the window starts there
        first = false;

        // The steps four at a time: the cell halfway of a step of two
        // pixels straight or diagonally (of other steps their end), and
        // whether a step is longer than to a neighbour and not such a one.
        TInts4 low = {cells[0], cells[0], cells[0], cells[0]}, high = low;
        longer.fill(0);
        std::uint64_t word = 0;  // of `longer`, kept in a register
        for (std::size_t k = 1; k <= taken; k += Lanes) {
            TInts4 from, to;
            std::memcpy(&from, &cells[k - 1], sizeof from);
            std::memcpy(&to, &cells[k], sizeof to);
            const TInts4 step = to - from;
            const TInts4 half = step >> 1;
            const TInts4 two = ((step & 1) == 0) & lit.Near(half);
            const TInts4 mid = to + ((from + half - to) & two);
            std::memcpy(&halfway[k], &mid, sizeof mid);
            word |= std::uint64_t(~NegativeLanes(lit.Near(step) | two) & 0xFu) << ((k - 1) % 64);
            if ((k - 1) % 64 == 64 - Lanes || k + Lanes > taken) {
                longer[(k - 1) / 64] = word;
                word = 0;
            }
            // The extremes of the cells, every lit one between them.
            if (k + Lanes - 1 > taken)
                break;  // lanes beyond the last point
            low = to < low ? to : low;
            high = to > high ? to : high;
        }
        int lowest = std::min({low[0], low[1], low[2], low[3]});
        int highest = std::max({high[0], high[1], high[2], high[3]});
        for (std::size_t k = (taken - 1) / Lanes * Lanes + 1; k <= taken; ++k) {
            lowest = std::min(lowest, cells[k]);
            highest = std::max(highest, cells[k]);
        }
        lit.Cover(lowest, highest);

        lit.LightSteps(&cells[1], &halfway[1], taken);
        for (std::size_t w = 0; w < longer.size(); ++w) {
            for (std::uint64_t bits = longer[w]; bits != 0; bits &= bits - 1) {
                const std::size_t k = w * 64 + std::size_t(std::countr_zero(bits)) + 1;
                if (k > taken)
                    break;  // a lane beyond the last point
                const int from = cells[k - 1], to = cells[k];
                if (builder.SeenStep(from, to))
                    continue;
                const int c0 = lit.ColumnOf(from), c1 = lit.ColumnOf(to);
                const int r0 = lit.RowOf(from), r1 = lit.RowOf(to);
                if (c0 == c1)
                    lit.LightColumn(from, to);
                else if (r0 == r1)
                    lit.LightRow(from, to);
                else
                    builder.EmitNew(QLine(c0, r0, c1, r1));
            }
        }
        cells[0] = cells[taken];
        i += taken;
        if (taken < n)
            break;
    }
}

// The same where there is no map of the window's pixels: every segment a line.
void FollowInsideAsLines(std::span<const double> x, std::span<const double> y, std::size_t& i, std::size_t last,
                         const TAxisScale& xScale, const TAxisScale& yScale, const QRectF& window,
                         TLineBuilder& builder)
{
    QPoint previous(SnapToPixel(xScale.ToPixel(x[i - 1])), SnapToPixel(yScale.ToPixel(y[i - 1])));
    for (; i < last; ++i) {
        const double px = xScale.ToPixel(x[i]);
        const double py = yScale.ToPixel(y[i]);
        if (!InsideWindow(window, px, py))
            break;
        const QPoint p(SnapToPixel(px), SnapToPixel(py));
        builder.Emit(QLine(previous, p));
        previous = p;
    }
}

}  // namespace

void TLineReducer::Append(std::span<const double> x, std::span<const double> y, std::size_t first, std::size_t last,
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
    if (i >= last)
        return;

    // Point by point. Inside the window the segments are followed in whole
    // pixels; a point beyond the window or not finite goes the general
    // way, with clipping.
    std::optional<TLitPixels> lit = TLitPixels::Over(window, pixels_, blocks_);
    TRun run;
    bool haveRun = false;
    while (i < last) {
        const double px = xScale.ToPixel(x[i]);
        const double py = yScale.ToPixel(y[i]);
        if (InsideWindow(window, px, py) && !(haveRun && run.Key == SnapToPixel(px))) {
            if (haveRun)
                builder.Add(run);
            builder.LineTo(QPointF(px, py));
            ++i;
            if (lit)
                FollowInside(x, y, i, last, xScale, yScale, window, builder, *lit);
            else
                FollowInsideAsLines(x, y, i, last, xScale, yScale, window, builder);
            // The last point taken starts a run the general way, with the
            // lines that lead to it drawn.
            const QPointF p(xScale.ToPixel(x[i - 1]), yScale.ToPixel(y[i - 1]));
            builder.Gap();
            run = RunOfKey(SnapToPixel(p.x()));
            run.Key = run.Column;
            run.First = run.Last = p;
            run.MinY = run.MaxY = p.y();
            run.Points = 1;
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
    if (lit)
        lit->Flush(lines);
}

void AppendPolylineLines(std::span<const double> x, std::span<const double> y, std::size_t first, std::size_t last,
                         const TAxisScale& xScale, const TAxisScale& yScale, const QRectF& window,
                         std::vector<QLine>& lines)
{
    TLineReducer().Append(x, y, first, last, xScale, yScale, window, lines);
}

}  // namespace platform
