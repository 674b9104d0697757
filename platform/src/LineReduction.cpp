#include "LineReduction.h"

#include <algorithm>

namespace platform {

std::optional<QLine> ClipSegment(QPointF a, QPointF b, const QRectF& window)
{
    // Liang-Barsky in device coordinates, before any rounding, so that far
    // away ends never overflow an int. The coordinate that met an edge is
    // set to the edge itself rather than interpolated: with an end at
    // 1e300 the interpolation would have lost every digit of the other.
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
    if (!clip(-dx, a.x() - window.left(), 0) || !clip(dx, window.right() - a.x(), 1)
        || !clip(-dy, a.y() - window.top(), 2) || !clip(dy, window.bottom() - a.y(), 3))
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
    QPointF First;
    QPointF Last;
    double MinY = 0.0;
    double MaxY = 0.0;
    std::size_t Points = 0;
};

}  // namespace

void AppendPolylineLines(std::span<const double> x, std::span<const double> y, std::size_t first, std::size_t last,
                         const TAxisScale& xScale, const TAxisScale& yScale, const QRectF& window,
                         std::vector<QLine>& lines)
{
    last = std::min({last, x.size(), y.size()});
    const double left = window.left();
    const double right = window.right();
    const double top = window.top();
    const double bottom = window.bottom();

    TRun run;
    bool haveRun = false;
    auto addConnector = [&](QPointF a, QPointF b) {
        if (auto line = ClipSegment(a, b, window))
            lines.push_back(*line);
    };
    auto closeRun = [&] {
        if (haveRun && run.Zone == TZone::Column && run.Points > 1) {
            const int y0 = SnapToPixel(std::clamp(run.MinY, top, bottom));
            const int y1 = SnapToPixel(std::clamp(run.MaxY, top, bottom));
            lines.emplace_back(run.Column, y0, run.Column, y1);
        }
    };

    for (std::size_t i = first; i < last; ++i) {
        const double px = xScale.ToPixel(x[i]);
        const double py = yScale.ToPixel(y[i]);
        if (!std::isfinite(px) || !std::isfinite(py)) {
            closeRun();
            haveRun = false;
            continue;
        }
        TZone zone = TZone::Column;
        int column = 0;
        if (px < left)
            zone = TZone::Left;
        else if (px > right)
            zone = TZone::Right;
        else
            column = SnapToPixel(px);

        const QPointF p(px, py);
        if (haveRun && run.Zone == zone && (zone != TZone::Column || run.Column == column)) {
            run.Last = p;
            run.MinY = std::min(run.MinY, py);
            run.MaxY = std::max(run.MaxY, py);
            ++run.Points;
            continue;
        }
        if (haveRun) {
            closeRun();
            addConnector(run.Last, p);
        }
        run = TRun{zone, column, p, p, py, py, 1};
        haveRun = true;
    }
    closeRun();
}

}  // namespace platform
