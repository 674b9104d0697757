/*
 * Plots series of x/y values against any number of axes, renders them into a cached image and
 * paints mouse tools over that image: a cross-hair cursor, a ring around the nearest point and a
 * zoom frame. Layout computes the plot rectangle, the axis scales and the label values for a given
 * target, scale and font; the widget's own layout is built lazily and kept in layout_. Changed, a
 * resize or a font change discards the cache, the layout and the nearest-point memo. RenderWith
 * does all the drawing for the widget, for images and for printing; paintEvent copies only the
 * requested region from the cache and then draws the tools. NearestPoint answers from per-block
 * bounding boxes of the data, kept until the data or the series asked about changes.
 */
#include "platform/widgets/Chart.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace platform {

// A series views either two shared arrays handed over by SetValues or its own vectors filled by
// AddXY, never both at once.
struct TChart::TSeries {
    TSeriesStyle Style;
    // Arrays handed over by SetValues, shown as they are ...
    std::shared_ptr<const std::vector<double>> SharedX;
    std::shared_ptr<const std::vector<double>> SharedY;
    // Clamped in SetValues to the shorter of the two arrays, so the spans never run past either of
    // them.
    std::size_t SharedCount = 0;
    // ... or points added one by one.
    std::vector<double> OwnX;
    std::vector<double> OwnY;
    // Colour runs sorted by From: a run colours the points from its From up to the next run's
    // From, and the first run is drawn from point 0 whatever its From.
    std::vector<TColorRun> Runs;

    std::span<const double> X() const
    {
        // SharedY is set exactly when SharedX is, since SetValues, AddXY and Clear always set or
        // reset both together.
        return SharedX ? std::span<const double>(SharedX->data(), SharedCount) : std::span<const double>(OwnX);
    }
    std::span<const double> Y() const
    {
        return SharedY ? std::span<const double>(SharedY->data(), SharedCount) : std::span<const double>(OwnY);
    }
};

namespace {

// Tick length and gap are in pixels at 96 dpi and are multiplied by the render scale.
constexpr int TickLength = 4;
constexpr int Gap = 3;
constexpr int WindowGrowth = 2;  // pixels around the plot where lines may be cut unseen
// Distances from this many pixels on count as no point at all; it is also the starting best
// distance of the search.
constexpr int NoPointDistance = 10000;

bool Horizontal(TAxisSide side)
{
    return side == TAxisSide::Bottom || side == TAxisSide::Top;
}

}  // namespace

// Geometry for one target rectangle, scale and font; the widget's own copy is cached, renders to
// other devices build their own.
struct TChart::TLayout {
    struct TAxisGeometry {
        bool Shown = false;
        TAxisScale Scale;
        std::vector<double> Labels;
        double Line = 0.0;  // x of a vertical axis line, y of a horizontal one
        double From = 0.0;  // pixels of the axis' visible ends along its direction
        // For a vertical axis To is usually smaller than From, since pixel rows grow downward and
        // From lies at the bottom.
        double To = 0.0;
        QRectF Band;  // labels and title: where a click means the axis
    };
    QRect Plot;
    QRectF TitleRect;
    QRectF LegendRect;
    std::vector<TAxisGeometry> Axes;
};

// Four standard axes, with the right and top ones hidden. Mouse tracking delivers moves without a
// button held, for the tools; the opaque attribute holds because paintEvent covers every requested
// pixel from the cache.
TChart::TChart(QWidget* parent) : QWidget(parent)
{
    axes_.resize(4);
    axes_[LeftAxis].Settings.Side = TAxisSide::Left;
    axes_[RightAxis].Settings.Side = TAxisSide::Right;
    axes_[RightAxis].Settings.Visible = false;
    axes_[BottomAxis].Settings.Side = TAxisSide::Bottom;
    axes_[TopAxis].Settings.Side = TAxisSide::Top;
    axes_[TopAxis].Settings.Visible = false;
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TChart::~TChart() = default;

// ---- series ---------------------------------------------------------------

int TChart::AddSeries(const TSeriesStyle& style)
{
    // A series is its index in series_, and series are not removed here, so returned indexes stay
    // valid.
    series_.push_back(std::make_unique<TSeries>());
    series_.back()->Style = style;
    Changed();
    return int(series_.size()) - 1;
}

int TChart::SeriesCount() const
{
    return int(series_.size());
}

const TSeriesStyle& TChart::SeriesStyle(int series) const
{
    // at throws std::out_of_range for an index outside the series.
    return series_.at(std::size_t(series))->Style;
}

void TChart::SetSeriesStyle(int series, const TSeriesStyle& style)
{
    series_.at(std::size_t(series))->Style = style;
    Changed();
}

void TChart::SetValues(int series, std::shared_ptr<const std::vector<double>> x,
                       std::shared_ptr<const std::vector<double>> y, std::size_t count)
{
    TSeries& s = *series_.at(std::size_t(series));
    // Either array missing empties the series; otherwise the count is clamped to the shortest,
    // e.g. count 100 with 80 x values and 90 y values gives 80.
    if (!x || !y) {
        x.reset();
        y.reset();
        count = 0;
    } else {
        count = std::min({count, x->size(), y->size()});
    }
    s.SharedX = std::move(x);
    s.SharedY = std::move(y);
    s.SharedCount = count;
    // The own vectors are emptied so that X() and Y() view only the shared data.
    s.OwnX.clear();
    s.OwnY.clear();
    Changed();
}

void TChart::AddXY(int series, double x, double y)
{
    TSeries& s = *series_.at(std::size_t(series));
    // The first added point turns shared data into own data: the SharedCount points are copied, so
    // the caller's arrays are never written.
    if (s.SharedX) {
        const auto sx = s.X();
        const auto sy = s.Y();
        s.OwnX.assign(sx.begin(), sx.end());
        s.OwnY.assign(sy.begin(), sy.end());
        s.SharedX.reset();
        s.SharedY.reset();
        s.SharedCount = 0;
    }
    std::size_t at = s.OwnX.size();
    // A sorted series inserts after all equal x values, so equal xs keep the order they were added
    // in; e.g. OwnX {1, 2, 2, 5} and x 2 gives index 3. A NaN x is always appended.
    if (s.Style.SortedByX && !std::isnan(x))
        at = std::size_t(std::upper_bound(s.OwnX.begin(), s.OwnX.end(), x) - s.OwnX.begin());
    s.OwnX.insert(s.OwnX.begin() + std::ptrdiff_t(at), x);
    s.OwnY.insert(s.OwnY.begin() + std::ptrdiff_t(at), y);
    Changed();
}

void TChart::Clear(int series)
{
    TSeries& s = *series_.at(std::size_t(series));
    s.SharedX.reset();
    s.SharedY.reset();
    s.SharedCount = 0;
    s.OwnX.clear();
    s.OwnY.clear();
    // Unlike SetValues, clearing also drops the colour runs.
    s.Runs.clear();
    Changed();
}

std::span<const double> TChart::XValues(int series) const
{
    return series_.at(std::size_t(series))->X();
}
std::span<const double> TChart::YValues(int series) const
{
    return series_.at(std::size_t(series))->Y();
}

void TChart::SetColorRuns(int series, std::vector<TColorRun> runs)
{
    // Stable, so runs with equal From keep their order; runEnd then gives the earlier of them an
    // empty range and the later one's colour is drawn.
    std::stable_sort(runs.begin(), runs.end(), [](const TColorRun& a, const TColorRun& b) { return a.From < b.From; });
    series_.at(std::size_t(series))->Runs = std::move(runs);
    Changed();
}

// ---- axes, look, tools, zoom ---------------------------------------------

TAxisId TChart::AddAxis(const TAxisSettings& settings)
{
    axes_.push_back(TAxis{settings, std::nullopt});
    Changed();
    return TAxisId(axes_.size()) - 1;
}

int TChart::AxisCount() const
{
    return int(axes_.size());
}

const TAxisSettings& TChart::Axis(TAxisId axis) const
{
    return axes_.at(std::size_t(axis)).Settings;
}

void TChart::SetAxis(TAxisId axis, const TAxisSettings& settings)
{
    TAxis& a = axes_.at(std::size_t(axis));
    a.Settings = settings;
    // New settings drop the axis' zoom, so its range comes from the settings again.
    a.Zoom.reset();
    Changed();
}

std::pair<double, double> TChart::VisibleRange(TAxisId axis) const
{
    const TAxis& a = axes_.at(std::size_t(axis));
    return a.Zoom ? *a.Zoom : std::pair{a.Settings.Minimum, a.Settings.Maximum};
}

const TChartLook& TChart::Look() const
{
    return look_;
}

void TChart::SetLook(const TChartLook& look)
{
    look_ = look;
    Changed();
}

const TCursorTool& TChart::CursorTool() const
{
    return cursor_;
}

void TChart::SetCursorTool(const TCursorTool& tool)
{
    cursor_ = tool;
    // The tools are drawn over the cache, so a change of tool only repaints and keeps cache and
    // layout.
    update();
}

const TNearestTool& TChart::NearestTool() const
{
    return nearest_;
}

void TChart::SetNearestTool(const TNearestTool& tool)
{
    nearest_ = tool;
    update();
}

// Turns a pixel rectangle into a value range on every axis, hidden axes too, through the current
// widget layout: horizontal axes take its left and right, vertical ones its bottom and top, and
// min/max order the ends so inverted axes work.
void TChart::ZoomTo(const QRect& pixels)
{
    const QRect r = pixels.normalized();
    // An empty rectangle zooms nothing and emits no signal.
    if (r.width() < 1 || r.height() < 1)
        return;
    const TLayout& layout = WidgetLayout();
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        const TAxisScale& scale = layout.Axes[i].Scale;
        // An axis whose scale has no extent cannot turn pixels into values and keeps its range.
        if (scale.PixelsPerUnit() == 0.0)
            continue;
        const bool horizontal = Horizontal(axes_[i].Settings.Side);
        const double a = scale.ToValue(horizontal ? r.left() : r.bottom());
        const double b = scale.ToValue(horizontal ? r.right() : r.top());
        axes_[i].Zoom = std::pair{std::min(a, b), std::max(a, b)};
    }
    Changed();
    emit Zoomed();
}

void TChart::ResetZoom()
{
    for (TAxis& a : axes_)
        a.Zoom.reset();
    Changed();
    emit ZoomReset();
}

bool TChart::IsZoomed() const
{
    return std::any_of(axes_.begin(), axes_.end(), [](const TAxis& a) { return a.Zoom.has_value(); });
}

// ---- geometry ---------------------------------------------------------------

TChart::TLayout TChart::Layout(const QRect& target, double scale, const QFontMetricsF& fm) const
{
    // Builds outside in: margins, a title strip at the top, a legend column at the right, then
    // room for the axes on each side, the plot rectangle, and last each axis' scale, line, labels
    // and click band.
    TLayout layout;
    layout.Axes.resize(axes_.size());
    const double lineHeight = fm.height();
    // E.g. at scale 2 a tick is 8 pixels and the gap 6.
    const double tick = TickLength * scale;
    const double gap = Gap * scale;

    QRectF inner = QRectF(target).adjusted(look_.Margins.left() * scale, look_.Margins.top() * scale,
                                           -look_.Margins.right() * scale, -look_.Margins.bottom() * scale);
    if (!look_.Title.isEmpty()) {
        // The title takes one line plus a gap from the top of the inner area.
        layout.TitleRect = QRectF(inner.left(), inner.top(), inner.width(), lineHeight + gap);
        inner.setTop(layout.TitleRect.bottom());
    }
    if (look_.Legend) {
        double width = 0.0;
        int rows = 0;
        for (const auto& s : series_) {
            if (s->Style.Active) {
                width = std::max(width, fm.horizontalAdvance(s->Style.Title));
                ++rows;
            }
        }
        if (rows > 0) {
            // Legend width: a gap on each side, a 12-pixel line sample, a gap, and the widest
            // title; one row per active series.
            const double w = 2 * gap + 12 * scale + gap + width;
            layout.LegendRect = QRectF(inner.right() - w, inner.top(), w, rows * lineHeight + 2 * gap);
            inner.setRight(layout.LegendRect.left() - gap);
        }
    }

    // Room for each axis outside the plot: ticks, labels, title, and its
    // offset when it stands away from the plot's edge.
    double reserve[4] = {0, 0, 0, 0};  // left, right, bottom, top
    std::vector<double> labelExtent(axes_.size(), 0.0);
    std::vector<double> labelAlong(axes_.size(), 0.0);  // widest label along a horizontal axis
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        const TAxisSettings& a = axes_[i].Settings;
        if (!a.Visible)
            continue;
        const auto [lo, hi] = VisibleRange(TAxisId(i));
        const bool horizontal = Horizontal(a.Side);
        const double length = horizontal ? inner.width() : inner.height();
        // Vertical axes need a line height between labels; in this first pass horizontal axes ask
        // only for MinLabelSpacing, the second pass below adds the widest label.
        const double spacing = horizontal ? 0.0 : lineHeight;
        const std::vector<double> labels =
            AxisLabelValues(lo, hi, a.Increment, length, std::max<double>(spacing, a.MinLabelSpacing * scale));
        double widest = 0.0;
        for (double v : labels)
            widest = std::max(widest, fm.horizontalAdvance(FormatFloat(a.LabelFormat, v, look_.NumberFormat)));
        // A label turned by 90 degrees reaches away from the axis by its width and takes a line
        // height along it.
        const bool turned = horizontal && a.LabelAngle == 90;
        labelExtent[i] = horizontal && !turned ? lineHeight : widest;
        labelAlong[i] = turned ? lineHeight : widest;
        // E.g. a titled horizontal axis with tick 4, gap 3 and line height 15 at Position 0 needs
        // 4+3+15+3+15 = 40; a negative Position pushes the axis outward and adds to this, a
        // positive one adds nothing.
        const double need = tick + gap + labelExtent[i] + (a.Title.isEmpty() ? 0.0 : gap + lineHeight) +
                            std::max(0.0, -a.Position * scale);
        // Axes on the same side share one reserve, the largest need of them.
        reserve[int(a.Side)] = std::max(reserve[int(a.Side)], need);
    }
    // Half a label beyond the ends of the axes, so that the outermost
    // labels are not cut.
    double alongHorizontal = 0.0;
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        if (axes_[i].Settings.Visible && Horizontal(axes_[i].Settings.Side))
            alongHorizontal = std::max(alongHorizontal, labelAlong[i] / 2);
    }
    reserve[int(TAxisSide::Top)] = std::max(reserve[int(TAxisSide::Top)], lineHeight / 2);
    reserve[int(TAxisSide::Bottom)] = std::max(reserve[int(TAxisSide::Bottom)], lineHeight / 2);
    reserve[int(TAxisSide::Right)] = std::max(reserve[int(TAxisSide::Right)], alongHorizontal);
    reserve[int(TAxisSide::Left)] = std::max(reserve[int(TAxisSide::Left)], alongHorizontal);

    const QRectF plot = inner.adjusted(reserve[int(TAxisSide::Left)], reserve[int(TAxisSide::Top)],
                                       -reserve[int(TAxisSide::Right)], -reserve[int(TAxisSide::Bottom)]);
    // Rounding inward keeps the integer plot inside the reserved rectangle.
    layout.Plot = QRect(QPoint(int(std::ceil(plot.left())), int(std::ceil(plot.top()))),
                        QPoint(int(std::floor(plot.right())), int(std::floor(plot.bottom()))));
    // The plot keeps at least two pixels each way, however small the target.
    if (layout.Plot.width() < 2 || layout.Plot.height() < 2)
        layout.Plot = QRect(layout.Plot.topLeft(), QSize(2, 2));

    const QRect& p = layout.Plot;
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        const TAxisSettings& a = axes_[i].Settings;
        TLayout::TAxisGeometry& g = layout.Axes[i];
        const auto [lo, hi] = VisibleRange(TAxisId(i));
        const bool horizontal = Horizontal(a.Side);
        // E.g. a plot from x 50 to 450 with StartPercent 25 and EndPercent 100 gives From 150 and
        // To 450.
        const double start = std::clamp(a.StartPercent, 0.0, 100.0) / 100.0;
        const double end = std::clamp(a.EndPercent, 0.0, 100.0) / 100.0;
        if (horizontal) {
            g.From = p.left() + (p.right() - p.left()) * start;
            g.To = p.left() + (p.right() - p.left()) * end;
        } else {
            // Vertical axes start at the bottom, so values grow upward.
            g.From = p.bottom() - (p.bottom() - p.top()) * start;
            g.To = p.bottom() - (p.bottom() - p.top()) * end;
        }
        // An inverted axis swaps its pixel ends, so the minimum lies at To.
        g.Scale = a.Inverted ? TAxisScale(lo, hi, g.To, g.From) : TAxisScale(lo, hi, g.From, g.To);
        const double offset = a.Position * scale;
        // Position moves the axis line into the plot from its side, e.g. a left axis with Position
        // 10 at scale 1 stands at plot.left() + 10.
        switch (a.Side) {
        case TAxisSide::Left: g.Line = p.left() + offset; break;
        case TAxisSide::Right: g.Line = p.right() - offset; break;
        case TAxisSide::Bottom: g.Line = p.bottom() - offset; break;
        case TAxisSide::Top: g.Line = p.top() + offset; break;
        }
        // Hidden axes still get a scale and a line, so series on them are drawn and zoomed, but
        // they get no labels and no click band.
        if (!a.Visible)
            continue;
        g.Shown = true;
        // The second pass uses the axis' real length; horizontal labels are spaced by at least the
        // widest label plus a gap, so neighbours do not touch.
        g.Labels =
            AxisLabelValues(lo, hi, a.Increment, std::fabs(g.To - g.From),
                            std::max<double>(horizontal ? labelAlong[i] + gap : lineHeight, a.MinLabelSpacing * scale));
        // The band starts at the line where the axis stands, so its depth leaves out the Position
        // offset.
        const double depth = tick + gap + labelExtent[i] + (a.Title.isEmpty() ? 0.0 : gap + lineHeight);
        const double near = std::min(g.From, g.To);
        const double span = std::fabs(g.To - g.From);
        switch (a.Side) {
        case TAxisSide::Left: g.Band = QRectF(g.Line - depth, near, depth, span); break;
        case TAxisSide::Right: g.Band = QRectF(g.Line, near, depth, span); break;
        case TAxisSide::Bottom: g.Band = QRectF(near, g.Line, span, depth); break;
        case TAxisSide::Top: g.Band = QRectF(near, g.Line - depth, span, depth); break;
        }
    }
    return layout;
}

// The reference stays valid until the next Changed or resize, which reset layout_.
const TChart::TLayout& TChart::WidgetLayout() const
{
    if (!layout_)
        layout_ = std::make_unique<TLayout>(Layout(rect(), 1.0, QFontMetricsF(font())));
    return *layout_;
}

QRect TChart::PlotRect() const
{
    return WidgetLayout().Plot;
}

QPointF TChart::ToPixel(int series, double x, double y) const
{
    const TSeriesStyle& s = SeriesStyle(series);
    const TLayout& layout = WidgetLayout();
    return {layout.Axes.at(std::size_t(s.HorizontalAxis)).Scale.ToPixel(x),
            layout.Axes.at(std::size_t(s.VerticalAxis)).Scale.ToPixel(y)};
}

// Gives the index, the snapped pixel and the rounded distance of the point nearest to a widget
// pixel; the answer, none included, is kept for the last series and pixel asked.
std::optional<TNearestPoint> TChart::NearestPoint(int series, QPoint pixel) const
{
    if (series < 0 || series >= SeriesCount())
        return std::nullopt;
    // The memo is reset by Changed and by resizes, so it never outlives the data or layout it came
    // from.
    if (nearestMemo_ && nearestMemo_->Series == series && nearestMemo_->Pixel == pixel)
        return nearestMemo_->Answer;
    const TSeries& s = *series_[std::size_t(series)];
    const TLayout& layout = WidgetLayout();
    const TAxisScale& sx = layout.Axes.at(std::size_t(s.Style.HorizontalAxis)).Scale;
    const TAxisScale& sy = layout.Axes.at(std::size_t(s.Style.VerticalAxis)).Scale;
    const auto xs = s.X();
    const auto ys = s.Y();
    const double mx = pixel.x();
    const double my = pixel.y();
    // The offsets from the mouse as one multiply-add each: the sums differ
    // from ToPixel's in the last digits only, far below the margin below.
    const double fx = sx.PixelsPerUnit();
    const double fy = sy.PixelsPerUnit();
    // cx + x * fx is the pixel of x minus the mouse position, which is what the per-point sums
    // below rely on.
    const double cx = sx.ToPixel(0.0) - mx;
    const double cy = sy.ToPixel(0.0) - my;
    auto squared = [&](std::size_t i) {
        const double dx = cx + xs[i] * fx;
        const double dy = cy + ys[i] * fy;
        return dx * dx + dy * dy;
    };

    // The smallest squared distance first, a multiplication per point
    // instead of a square root, kept per block of points. The winner is the
    // first point whose rounded distance is the smallest, which need not be
    // the nearest point: it lies less than a pixel further out, so only the
    // blocks that hold a point within a pixel of the nearest distance are
    // measured again the exact way. The margin covers the rounding of the
    // squares.
    constexpr std::size_t Block = 1024;
    constexpr double Infinite = std::numeric_limits<double>::infinity();
    // E.g. 2500 points give three blocks, the last of 452 points.
    const std::size_t blocks = (xs.size() + Block - 1) / Block;
    // The squared distance one pixel beyond least, with a small margin: least 25, five pixels,
    // gives a bit above 36.
    auto within = [](double least) { return (std::sqrt(least) + 1.0) * (std::sqrt(least) + 1.0) * (1 + 1e-9) + 1e-6; };

    // The range of each block's values, once per series and data: a trace
    // keeps its consecutive points close together, so most blocks lie
    // wholly too far away to hold the winner and are not measured at all.
    if (boxSeries_ != series || boxes_.size() != blocks) {
        // Boxes start inverted, so a block without any non-NaN value keeps min above max and
        // lowerBound gives it infinity.
        boxes_.assign(blocks, TBlockBox{Infinite, -Infinite, Infinite, -Infinite});
        for (std::size_t b = 0; b < blocks; ++b) {
            TBlockBox& box = boxes_[b];
            for (std::size_t i = b * Block, end = std::min(xs.size(), i + Block); i < end; ++i) {
                box.MinX = xs[i] < box.MinX ? xs[i] : box.MinX;  // NaN never counts
                box.MaxX = xs[i] > box.MaxX ? xs[i] : box.MaxX;
                box.MinY = ys[i] < box.MinY ? ys[i] : box.MinY;
                box.MaxY = ys[i] > box.MaxY ? ys[i] : box.MaxY;
            }
        }
        boxSeries_ = series;
    }
    // A bound below every squared distance in a block, from its range
    // through the same sums as `squared`; rounding keeps the order of the
    // sums, the margin covers a compiler that fuses them differently. A
    // NaN (an infinite value on an axis of no extent) bounds nothing.
    auto lowerBound = [&](const TBlockBox& box) {
        if (!(box.MinX <= box.MaxX) || !(box.MinY <= box.MaxY))
            return Infinite;  // no point with both values
        auto gap = [](double a, double b) {
            const double lo = std::min(a, b), hi = std::max(a, b);
            // The distance of an interval of offsets from 0: -3..7 contains 0 and gives 0, 4..9
            // gives 4, -9..-4 gives 4.
            const double g = lo > 0.0 ? lo : hi < 0.0 ? -hi : 0.0;  // NaN: 0
            return std::max(0.0, g - 1e-3);
        };
        const double gx = gap(cx + box.MinX * fx, cx + box.MaxX * fx);
        const double gy = gap(cy + box.MinY * fy, cy + box.MaxY * fy);
        return gx * gx + gy * gy;
    };
    std::vector<std::pair<double, std::size_t>> order(blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        order[b] = {lowerBound(boxes_[b]), b};
    // Sorted by bound, ties by block index, so the loop below can stop at the first block too far
    // away.
    std::sort(order.begin(), order.end());

    // The blocks nearest first; a block is measured while it may still
    // hold a point within the margin of the smallest distance found so
    // far. One skipped would not have been measured again either, nor
    // changed the smallest distance.
    std::vector<double> blockLeast(blocks, Infinite);
    double least = Infinite;
    for (const auto& [bound, b] : order) {
        // All later blocks have larger bounds, so none of them can hold a point within the margin
        // either.
        if (bound > within(least))
            break;
        // Four running minima, so that the comparisons need not wait for
        // each other.
        double m[4] = {Infinite, Infinite, Infinite, Infinite};
        std::size_t i = b * Block;
        const std::size_t end = std::min(xs.size(), i + Block);
        for (; i + 4 <= end; i += 4) {
            for (std::size_t k = 0; k < 4; ++k) {
                const double d2 = squared(i + k);
                m[k] = d2 < m[k] ? d2 : m[k];  // NaN never wins
            }
        }
        // The points left over after the groups of four.
        for (; i < end; ++i) {
            const double d2 = squared(i);
            m[0] = d2 < m[0] ? d2 : m[0];
        }
        blockLeast[b] = std::min(std::min(m[0], m[1]), std::min(m[2], m[3]));
        least = std::min(least, blockLeast[b]);
    }
    std::optional<TNearestPoint> best;
    // Only when some point lies within NoPointDistance is an answer searched; otherwise the result
    // is none.
    if (least < double(NoPointDistance) * NoPointDistance * (1 + 1e-9)) {
        const double near = within(least);
        int bestDistance = NoPointDistance;
        // Once a point rounds to bestDistance, only one nearer than
        // bestDistance - 0.5 can replace it. A real shot piles thousands of
        // samples on its rest point and its operating point; they all round
        // alike and are passed over by this comparison instead of a hypot
        // each. The margin, a thousandth of a pixel, is far above the
        // difference between the two ways of summing.
        double cut = near;
        // Blocks and points go in index order and only a strictly smaller rounded distance
        // replaces the best, so among equal distances the lowest index wins.
        for (std::size_t b = 0; b < blockLeast.size(); ++b) {
            if (!(blockLeast[b] <= cut))
                continue;
            for (std::size_t i = b * Block, end = std::min(xs.size(), i + Block); i < end; ++i) {
                if (!(squared(i) <= cut))
                    continue;
                const double px = sx.ToPixel(xs[i]);
                const double py = sy.ToPixel(ys[i]);
                const double d = std::hypot(px - mx, py - my);
                // Also passes over NaN distances, which fail every comparison.
                if (!(d < NoPointDistance))
                    continue;
                const int rounded = SnapToPixel(d);
                if (rounded < bestDistance) {
                    bestDistance = rounded;
                    best = TNearestPoint{i, QPoint(SnapToPixel(px), SnapToPixel(py)), rounded};
                    // E.g. best distance 7: only points nearer than 6.5 pixels can round lower, so
                    // the cut becomes 6.501 squared, about 42.26.
                    const double replacing = std::max(0.0, bestDistance - 0.5 + 1e-3);
                    cut = std::min(near, replacing * replacing);
                }
            }
        }
    }
    nearestMemo_ = TNearestMemo{series, pixel, best};
    return best;
}

// The first shown axis, by index, whose band holds the pixel.
std::optional<TAxisId> TChart::AxisAt(QPoint pixel) const
{
    const TLayout& layout = WidgetLayout();
    for (std::size_t i = 0; i < layout.Axes.size(); ++i) {
        if (layout.Axes[i].Shown && layout.Axes[i].Band.contains(pixel))
            return TAxisId(i);
    }
    return std::nullopt;
}

// ---- painting ---------------------------------------------------------------

void TChart::Render(QPainter& painter, const QRect& target) const
{
    RenderWith(painter, target, look_.PanelColor);
}

QImage TChart::RenderImage(QSize size, const QColor& background) const
{
    // RGB32 has no alpha, so the background given fills every pixel the chart does not paint.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    RenderWith(painter, image.rect(), background);
    return image;
}

bool TChart::Print(QPagedPaintDevice& device) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The printable area at the device's logical resolution, drawn from the origin; false when the
    // painter cannot begin, else whatever end reports.
    const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    RenderWith(painter, QRect(QPoint(0, 0), page.size()), look_.PanelColor);
    return painter.end();
}

void TChart::RenderWith(QPainter& painter, const QRect& target, const QColor& panel) const
{
    // Saved and restored around all drawing, so the caller's painter comes back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font());
    const QPaintDevice* device = painter.device();
    // Pixels per 96-dpi pixel, never below 1: a 600-dpi printer gives 6.25, a 96-dpi screen 1; the
    // metrics are taken for the device, not the screen.
    const double scale = device && device->logicalDpiY() > 0 ? std::max(1.0, device->logicalDpiY() / 96.0) : 1.0;
    const QFontMetricsF fm(painter.font(), painter.device());
    const TLayout layout = Layout(target, scale, fm);
    const QRect& plot = layout.Plot;

    // An opaque back wall covers the plot, so only the panel around it is filled; a translucent
    // one needs the panel beneath it.
    if (look_.BackWall && look_.BackWallColor.alpha() == 255) {
        // The panel around the plot only: the wall covers the rest.
        const QRegion around = QRegion(target) - QRegion(plot);
        for (const QRect& r : around)
            painter.fillRect(r, panel);
    } else {
        painter.fillRect(target, panel);
    }
    if (!look_.Title.isEmpty()) {
        painter.setPen(look_.TitleColor);
        painter.drawText(layout.TitleRect, Qt::AlignHCenter | Qt::AlignTop, look_.Title);
    }
    if (look_.BackWall)
        painter.fillRect(plot, look_.BackWallColor);

    // Grid.
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        const TAxisSettings& a = axes_[i].Settings;
        const TLayout::TAxisGeometry& g = layout.Axes[i];
        if (!g.Shown || !a.Grid)
            continue;
        // Width 0 is a cosmetic pen, one device pixel wide at any scale; grid lines stand at the
        // label values.
        painter.setPen(QPen(a.GridColor, 0, a.GridStyle));
        for (double v : g.Labels) {
            const int at = SnapToPixel(g.Scale.ToPixel(v));
            if (Horizontal(a.Side))
                painter.drawLine(at, plot.top(), at, plot.bottom());
            else
                painter.drawLine(plot.left(), at, plot.right(), at);
        }
    }

    // Series.
    painter.save();
    // Lines and pointers are clipped to the plot but computed over a slightly larger window, so
    // shapes just outside still show their part inside.
    painter.setClipRect(plot);
    const QRectF window = QRectF(plot).adjusted(-WindowGrowth, -WindowGrowth, WindowGrowth, WindowGrowth);
    for (const auto& sp : series_) {
        const TSeries& s = *sp;
        if (!s.Style.Active)
            continue;
        const TAxisScale& sx = layout.Axes.at(std::size_t(s.Style.HorizontalAxis)).Scale;
        const TAxisScale& sy = layout.Axes.at(std::size_t(s.Style.VerticalAxis)).Scale;
        const auto xs = s.X();
        const auto ys = s.Y();
        const std::size_t count = xs.size();
        // Without runs the whole series takes its style colour.
        const std::vector<TColorRun> single{TColorRun{0, s.Style.Color}};
        const std::vector<TColorRun>& runs = s.Runs.empty() ? single : s.Runs;
        // A run ends where the next begins, but never past the points present.
        auto runEnd = [&](std::size_t r) { return r + 1 < runs.size() ? std::min(runs[r + 1].From, count) : count; };

        if (s.Style.Line) {
            for (std::size_t r = 0; r < runs.size(); ++r) {
                const std::size_t from = r == 0 ? 0 : runs[r].From;
                const std::size_t to = runEnd(r);
                if (from >= to)
                    continue;
                lines_.clear();
                // A run after the first starts one point earlier, so its line joins the previous
                // run's last point; lines_ is emptied and refilled for each run.
                reducer_.Append(xs, ys, from > 0 ? from - 1 : 0, to, sx, sy, window, lines_);
                DrawPixelLines(painter, lines_, runs[r].Color, plot);
            }
        }
        const TPointerStyle& ptr = s.Style.Pointer;
        if (ptr.Shape != TPointerStyle::TShape::None) {
            const double w = ptr.Width * scale;
            const double h = ptr.Height * scale;
            std::size_t r = 0;
            for (std::size_t i = 0; i < count; ++i) {
                // Runs are sorted, so the current run only moves forward as i grows.
                while (r + 1 < runs.size() && runs[r + 1].From <= i)
                    ++r;
                const double px = sx.ToPixel(xs[i]);
                const double py = sy.ToPixel(ys[i]);
                if (!InsideWindow(window, px, py))
                    continue;
                // A valid pointer colour overrides the run colour.
                const QColor c = ptr.Color.isValid() ? ptr.Color : runs[r].Color;
                painter.setPen(QPen(c, 0));
                painter.setBrush(c);
                const QRectF box(SnapToPixel(px) - w / 2, SnapToPixel(py) - h / 2, w, h);
                if (ptr.Shape == TPointerStyle::TShape::Circle)
                    painter.drawEllipse(box);
                else
                    painter.drawRect(box);
            }
            // The brush is reset so that later shapes are not filled.
            painter.setBrush(Qt::NoBrush);
        }
        if (s.Style.Marks) {
            for (std::size_t i = 0; i < count; ++i) {
                const double px = sx.ToPixel(xs[i]);
                const double py = sy.ToPixel(ys[i]);
                // Marks are drawn only for points inside the plot itself: a line up by MarkCallout
                // and a framed white box centred above its tip.
                if (!InsideWindow(QRectF(plot), px, py))
                    continue;
                const QString text = FormatFloat(s.Style.MarkFormat, ys[i], look_.NumberFormat);
                const double tip = py - s.Style.MarkCallout * scale;
                painter.setPen(QPen(s.Style.Color, 0));
                painter.drawLine(QPointF(px, py), QPointF(px, tip));
                QRectF box(0, 0, fm.horizontalAdvance(text) + 2 * Gap * scale, fm.height());
                box.moveCenter(QPointF(px, tip - box.height() / 2));
                painter.fillRect(box, Qt::white);
                painter.setPen(QPen(Qt::black, 0));
                painter.drawRect(box);
                painter.drawText(box, Qt::AlignCenter, text);
            }
        }
    }
    // Drops the clip, so axes and legend may draw outside the plot.
    painter.restore();

    // Axes.
    const double tick = TickLength * scale;
    const double gap = Gap * scale;
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        const TAxisSettings& a = axes_[i].Settings;
        const TLayout::TAxisGeometry& g = layout.Axes[i];
        if (!g.Shown)
            continue;
        const bool horizontal = Horizontal(a.Side);
        // Outward is the direction away from the plot: smaller coordinates for left and top axes.
        const double outward = a.Side == TAxisSide::Left || a.Side == TAxisSide::Top ? -1.0 : 1.0;
        auto along = [&](double at, double depth) {
            return horizontal ? QPointF(at, g.Line + outward * depth) : QPointF(g.Line + outward * depth, at);
        };
        painter.setPen(QPen(a.Color, 0));
        painter.drawLine(along(g.From, 0), along(g.To, 0));
        double extent = 0.0;
        for (std::size_t k = 0; k < g.Labels.size(); ++k) {
            const double v = g.Labels[k];
            const double at = SnapToPixel(g.Scale.ToPixel(v));
            painter.drawLine(along(at, 0), along(at, tick));
            // Minor ticks split the step to the next label evenly at half length, e.g. three
            // between pixels 100 and 140 stand at 110, 120 and 130.
            if (a.MinorTicks > 0 && k + 1 < g.Labels.size()) {
                const double next = g.Scale.ToPixel(g.Labels[k + 1]);
                for (int m = 1; m <= a.MinorTicks; ++m) {
                    const double mat = SnapToPixel(at + (next - at) * m / (a.MinorTicks + 1));
                    painter.drawLine(along(mat, 0), along(mat, tick / 2));
                }
            }
            const QString text = FormatFloat(a.LabelFormat, v, look_.NumberFormat);
            const double width = fm.horizontalAdvance(text);
            const QPointF anchor = along(at, tick + gap);
            // Turned to read upward; the box lies on the side of the anchor away from the plot,
            // its text aligned to the axis end.
            if (horizontal && a.LabelAngle == 90) {
                // Turned to read upwards, its end at the axis.
                painter.save();
                painter.translate(anchor);
                painter.rotate(-90);
                const QRectF box = outward > 0 ? QRectF(-width, -fm.height() / 2, width, fm.height())
                                               : QRectF(0, -fm.height() / 2, width, fm.height());
                painter.drawText(box, Qt::AlignVCenter | (outward > 0 ? Qt::AlignRight : Qt::AlignLeft), text);
                painter.restore();
                // How far labels reach from the axis, so the title goes beyond them.
                extent = std::max(extent, width);
            } else if (horizontal) {
                QRectF box(anchor.x() - width / 2, outward > 0 ? anchor.y() : anchor.y() - fm.height(), width,
                           fm.height());
                painter.drawText(box, Qt::AlignCenter, text);
                extent = std::max(extent, fm.height());
            } else {
                QRectF box(outward > 0 ? anchor.x() : anchor.x() - width, anchor.y() - fm.height() / 2, width,
                           fm.height());
                painter.drawText(box, Qt::AlignVCenter | (outward > 0 ? Qt::AlignLeft : Qt::AlignRight), text);
                extent = std::max(extent, width);
            }
        }
        if (!a.Title.isEmpty()) {
            const double mid = (g.From + g.To) / 2;
            // The title's centre lies beyond ticks, labels and a gap, half a line further out.
            const QPointF centre = along(mid, tick + gap + extent + gap + fm.height() / 2);
            const double width = fm.horizontalAdvance(a.Title);
            painter.save();
            painter.translate(centre);
            // Vertical axis titles are turned to read upward.
            if (!horizontal)
                painter.rotate(-90);
            painter.drawText(QRectF(-width / 2 - 1, -fm.height() / 2, width + 2, fm.height()), Qt::AlignCenter,
                             a.Title);
            painter.restore();
        }
    }

    // Legend: transparent, each title in its series' colour.
    if (!layout.LegendRect.isEmpty()) {
        // The legend starts a gap below its top edge, one line per active series.
        double y = layout.LegendRect.top() + gap;
        for (const auto& s : series_) {
            if (!s->Style.Active)
                continue;
            const double mid = y + fm.height() / 2;
            const double x = layout.LegendRect.left() + gap;
            painter.setPen(QPen(s->Style.Color, 0));
            painter.drawLine(QPointF(x, mid), QPointF(x + 12 * scale, mid));
            painter.drawText(QRectF(x + 12 * scale + gap, y, layout.LegendRect.right() - x, fm.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, s->Style.Title);
            y += fm.height();
        }
    }
    painter.restore();
}

// Draws the zoom frame and the tools and returns the region they cover, so the next mouse move can
// repaint exactly that from the cache.
QRegion TChart::DrawOverlay(QPainter& painter, const TLayout& layout) const
{
    const QRect& plot = layout.Plot;
    QRegion drawn;
    if (dragStart_) {
        const QRect frame = QRect(*dragStart_, dragNow_).normalized();
        painter.setPen(QPen(Qt::white, 0, Qt::DashLine));
        painter.drawRect(frame);
        // Grown by a pixel for the pen.
        drawn += frame.adjusted(-1, -1, 1, 1);
    }
    // The zoom frame is drawn wherever the mouse is; the tools only while it is inside the plot.
    if (!mouse_ || !plot.contains(*mouse_))
        return drawn;
    if (cursor_.Active) {
        // Filling one-pixel rectangles gives the same pixels as the lines only without a transform
        // and with an opaque colour; otherwise the lines are stroked.
        if (painter.transform().type() == QTransform::TxNone && cursor_.Color.alpha() == 255) {
            // The pixels of the one-pixel lines, filled: the painter strokes
            // a vertical line pixel by pixel, the largest part of a move.
            painter.fillRect(QRect(QPoint(plot.left(), mouse_->y()), QPoint(plot.right(), mouse_->y())), cursor_.Color);
            painter.fillRect(QRect(QPoint(mouse_->x(), plot.top()), QPoint(mouse_->x(), plot.bottom())), cursor_.Color);
        } else {
            painter.setPen(QPen(cursor_.Color, 0));
            painter.drawLine(plot.left(), mouse_->y(), plot.right(), mouse_->y());
            painter.drawLine(mouse_->x(), plot.top(), mouse_->x(), plot.bottom());
        }
    }
    if (nearest_.Active) {
        if (const auto p = NearestPoint(nearest_.Series, *mouse_)) {
            painter.setPen(QPen(nearest_.Color, 0, Qt::DotLine));
            // A ring of radius 10 around the snapped point; ToolRegion reserves 12 each way for
            // it.
            painter.drawEllipse(p->Pixel, 10, 10);
            if (nearest_.DrawLine)
                painter.drawLine(*mouse_, p->Pixel);
        }
    }
    return drawn + ToolRegion(*mouse_);
}

// Must cover everything DrawOverlay draws for the same pixel; its NearestPoint call fills the memo
// that the following paint then reuses.
QRegion TChart::ToolRegion(QPoint pixel) const
{
    const QRect& plot = WidgetLayout().Plot;
    QRegion region;
    if (!plot.contains(pixel))
        return region;
    // A pixel of room around every line: the pens are one device pixel
    // wide, which may be more than one widget pixel.
    if (cursor_.Active) {
        region += QRect(plot.left() - 1, pixel.y() - 1, plot.width() + 2, 3);
        region += QRect(pixel.x() - 1, plot.top() - 1, 3, plot.height() + 2);
    }
    if (nearest_.Active) {
        if (const auto p = NearestPoint(nearest_.Series, pixel)) {
            region += QRect(p->Pixel - QPoint(12, 12), p->Pixel + QPoint(12, 12));
            if (nearest_.DrawLine)
                region += QRect(pixel, p->Pixel).normalized().adjusted(-1, -1, 1, 1);
        }
    }
    return region;
}

void TChart::paintEvent(QPaintEvent* event)
{
    // The cache is kept in device pixels and rebuilt when it is invalid or the widget's size or
    // pixel ratio has changed.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (!cacheValid_ || cache_.size() != pixels) {
        cache_ = QImage(pixels, QImage::Format_RGB32);
        // With the ratio set, Render draws in widget coordinates into the device-pixel image.
        cache_.setDevicePixelRatio(dpr);
        QPainter p(&cache_);
        Render(p, rect());
        cacheValid_ = true;
    }
    QPainter painter(this);
    // Only what the event asks for: a mouse move asks for the strips of the
    // tools, not for the whole chart. In bands of a few rows: the painter
    // hands a copy of many rows to its thread pool, which costs more than
    // the copy of a strip.
    constexpr int Band = 48;
    for (const QRect& r : event->region()) {
        for (int y = r.top(); y <= r.bottom(); y += Band) {
            const QRect band(r.left(), y, r.width(), std::min(Band, r.bottom() + 1 - y));
            // The source rectangle is in device pixels, the band scaled by the pixel ratio.
            painter.drawImage(QRectF(band), cache_,
                              QRectF(band.x() * dpr, band.y() * dpr, band.width() * dpr, band.height() * dpr));
        }
    }
    // Remembered so that the next mouse move or leave can erase exactly these pixels.
    overlay_ = DrawOverlay(painter, WidgetLayout());
}

void TChart::resizeEvent(QResizeEvent* event)
{
    // The block boxes hold data values, not pixels, so a resize leaves them valid.
    cacheValid_ = false;
    layout_.reset();
    nearestMemo_.reset();
    QWidget::resizeEvent(event);
}

void TChart::changeEvent(QEvent* event)
{
    // A new font changes label sizes and so the whole layout.
    if (event->type() == QEvent::FontChange)
        Changed();
    QWidget::changeEvent(event);
}

// Everything derived from data, axes or look is discarded; boxSeries_ -1 forces the block boxes to
// be rebuilt.
void TChart::Changed()
{
    cacheValid_ = false;
    layout_.reset();
    nearestMemo_.reset();
    boxSeries_ = -1;
    update();
}

// ---- mouse ----------------------------------------------------------------

void TChart::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // A press on an axis band only reports the axis and starts no drag.
    if (const auto axis = AxisAt(pos)) {
        emit AxisClicked(*axis, event->button(), event->modifiers(), pos);
        return;
    }
    // A drag starts only with the left button inside the plot.
    if (event->button() == Qt::LeftButton && PlotRect().contains(pos)) {
        dragStart_ = pos;
        dragNow_ = pos;
    }
    QWidget::mousePressEvent(event);
}

void TChart::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    mouse_ = pos;
    if (dragStart_)
        dragNow_ = pos;
    // Where the tools go, searched before the handlers ask for the same point.
    const QRegion tools = ToolRegion(pos);
    emit MouseMoved(pos, event->modifiers());
    // Values are read on the axes of the cursor's series, or on the bottom and left axes when it
    // names none.
    if (cursor_.Active && PlotRect().contains(pos)) {
        const TLayout& layout = WidgetLayout();
        TAxisId h = BottomAxis;
        TAxisId v = LeftAxis;
        if (cursor_.Series >= 0 && cursor_.Series < SeriesCount()) {
            h = SeriesStyle(cursor_.Series).HorizontalAxis;
            v = SeriesStyle(cursor_.Series).VerticalAxis;
        }
        emit CursorMoved(layout.Axes.at(std::size_t(h)).Scale.ToValue(pos.x()),
                         layout.Axes.at(std::size_t(v)).Scale.ToValue(pos.y()));
    }
    // While dragging the frame moves, so the whole widget repaints; otherwise only the old overlay
    // and the new tool strips.
    if (dragStart_)
        update();
    else
        update(overlay_ + tools);
}

void TChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragStart_ && event->button() == Qt::LeftButton) {
        const QPoint start = *dragStart_;
        const QPoint end = event->position().toPoint();
        dragStart_.reset();
        // Dragging left resets the zoom if there is one; dragging right and down by more than two
        // pixels each way zooms; any other drag, e.g. up and to the right, does nothing.
        if (end.x() < start.x()) {
            if (IsZoomed())
                ResetZoom();
        } else if (end.x() > start.x() + 2 && end.y() > start.y() + 2) {
            ZoomTo(QRect(start, end));
        }
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

void TChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click cancels the drag its press may have begun.
    dragStart_.reset();
    emit DoubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

void TChart::leaveEvent(QEvent* event)
{
    mouse_.reset();
    // Repainting the last overlay from the cache erases the tools once the mouse is gone.
    update(overlay_);
    QWidget::leaveEvent(event);
}

}  // namespace platform
