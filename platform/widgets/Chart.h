#pragma once
// The chart widget: line series (one colour per segment, pointers, value
// marks), fixed-range axes on every side plus extra axes, grid, legend,
// title, a cursor tool and a nearest-point tool, zoom by dragging. It draws
// into itself, an image and a printer through the same Render call.
//
// Series and axes are described by value types (TSeriesStyle, TAxisSettings,
// TChartLook): read one, change what is needed, set it back. Series are
// numbered in the order they were added; axes by TAxisId, the four standard
// axes first. An unknown number throws std::out_of_range.
//
// Series take their values as shared arrays, so a record of 131072 points is
// handed over without a copy and stays alive as long as the series shows it
// (the owner does not change them meanwhile: a new shot is a new array).
// Lines are drawn with a one-pixel pen through LineReduction.h: a series of
// far more points than the plot has columns costs a few thousand lines.
//
// Mouse: dragging from top left to bottom right zooms every axis to the
// dragged rectangle; dragging towards the left resets the zoom. A press on
// the labels of an axis reports AxisClicked. A move repaints only where the
// tools were and where they go; the nearest point is searched once per
// position (the tool's drawing and a handler of MouseMoved that asks for the
// same series and position share the answer), among the blocks of points
// near enough to hold it.

#include "platform/NumberFormat.h"
#include "platform/widgets/ChartAxis.h"
#include "platform/widgets/LineReduction.h"

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QRegion>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QFontMetricsF;
class QPagedPaintDevice;

namespace platform {

using TAxisId = int;
inline constexpr TAxisId LeftAxis = 0;
inline constexpr TAxisId RightAxis = 1;
inline constexpr TAxisId BottomAxis = 2;
inline constexpr TAxisId TopAxis = 3;

struct TPointerStyle {
    enum class TShape { None, Circle, Rectangle };
    TShape Shape = TShape::None;
    int Width = 3;  // pixels
    int Height = 3;
    QColor Color;  // invalid: the colour of the point
};

struct TSeriesStyle {
    QString Title;
    QColor Color = Qt::red;
    bool Active = true;  // drawn and listed in the legend
    bool Line = true;    // false: pointers only
    TPointerStyle Pointer;
    TAxisId HorizontalAxis = BottomAxis;
    TAxisId VerticalAxis = LeftAxis;
    // Value marks: the y value of every point in MarkFormat, on a callout
    // line of MarkCallout pixels above the point. For marker series of a
    // few points.
    bool Marks = false;
    QString MarkFormat = QStringLiteral("#,##0.###");
    int MarkCallout = 8;
    // AddXY keeps the points in ascending x, a new point going after the
    // points of equal x.
    bool SortedByX = false;
};

// Colour from point From on, up to the next run. The segment that ends in a
// point takes that point's colour.
struct TColorRun {
    std::size_t From = 0;
    QColor Color;
};

struct TChartLook {
    QColor PanelColor = Qt::lightGray;
    QColor BackWallColor = Qt::black;  // the plot area
    bool BackWall = true;
    QMargins Margins{15, 15, 15, 15};  // panel edge to the outermost labels, pixels
    QString Title;                     // shown at the top when not empty
    QColor TitleColor = Qt::black;
    bool Legend = false;                 // the active series' titles, right of the plot, each in its series' colour
    TNumberFormatSettings NumberFormat;  // for axis labels and value marks
};

struct TCursorTool {
    bool Active = false;
    int Series = -1;  // its axes convert the position; without one, the standard axes
    QColor Color = Qt::white;
};

struct TNearestTool {
    bool Active = false;
    int Series = -1;
    QColor Color = Qt::white;
    bool DrawLine = true;  // dotted line from the mouse to the point
};

struct TNearestPoint {
    std::size_t Index = 0;
    QPoint Pixel;
    int Distance = 0;  // pixels, rounded
};

class TChart : public QWidget {
    Q_OBJECT
public:
    explicit TChart(QWidget* parent = nullptr);
    ~TChart() override;

    // Series.
    int AddSeries(const TSeriesStyle& style);
    int SeriesCount() const;
    const TSeriesStyle& SeriesStyle(int series) const;
    void SetSeriesStyle(int series, const TSeriesStyle& style);
    // Shares the arrays; the first `count` values are shown (at most the
    // length of the shorter array).
    void SetValues(int series, std::shared_ptr<const std::vector<double>> x,
                   std::shared_ptr<const std::vector<double>> y, std::size_t count);
    void AddXY(int series, double x, double y);
    void Clear(int series);  // points and colour runs
    std::span<const double> XValues(int series) const;
    std::span<const double> YValues(int series) const;
    // Empty: the whole series in its colour. Points before the first run
    // take the first run's colour.
    void SetColorRuns(int series, std::vector<TColorRun> runs);

    // Axes.
    TAxisId AddAxis(const TAxisSettings& settings);
    int AxisCount() const;
    const TAxisSettings& Axis(TAxisId axis) const;
    // Replaces the axis; a zoom of this axis ends.
    void SetAxis(TAxisId axis, const TAxisSettings& settings);
    // The range shown: the zoomed one, else the axis' own.
    std::pair<double, double> VisibleRange(TAxisId axis) const;

    const TChartLook& Look() const;
    void SetLook(const TChartLook& look);

    const TCursorTool& CursorTool() const;
    void SetCursorTool(const TCursorTool& tool);
    const TNearestTool& NearestTool() const;
    void SetNearestTool(const TNearestTool& tool);

    // Zoom every axis to a rectangle of widget pixels.
    void ZoomTo(const QRect& pixels);
    void ResetZoom();
    bool IsZoomed() const;

    // Geometry on the widget.
    QRect PlotRect() const;
    QPointF ToPixel(int series, double x, double y) const;
    // The first point with the smallest rounded distance to `pixel`, below
    // 10000 pixels; nothing for an empty or unknown series. The answer for
    // the last series and pixel asked is kept until the chart changes.
    std::optional<TNearestPoint> NearestPoint(int series, QPoint pixel) const;
    std::optional<TAxisId> AxisAt(QPoint pixel) const;

    // The one painting path: the chart fitted into `target` of the
    // painter's device; pixel sizes scale with the device's resolution.
    void Render(QPainter& painter, const QRect& target) const;
    // The chart drawn into an image of `size` with `background` for the
    // panel.
    QImage RenderImage(QSize size, const QColor& background) const;
    // The chart on one page of a printer or PDF writer, inside its margins.
    bool Print(QPagedPaintDevice& device) const;

signals:
    void AxisClicked(platform::TAxisId axis, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pixel);
    void MouseMoved(QPoint pixel, Qt::KeyboardModifiers modifiers);
    void CursorMoved(double x, double y);  // values on the cursor tool's axes
    void Zoomed();
    void ZoomReset();
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TSeries;
    struct TLayout;
    TLayout Layout(const QRect& target, double scale, const QFontMetricsF& metrics) const;
    void RenderWith(QPainter& painter, const QRect& target, const QColor& panel) const;
    const TLayout& WidgetLayout() const;
    void Changed();
    // Draws the tools and the zoom frame; answers where it drew.
    QRegion DrawOverlay(QPainter& painter, const TLayout& layout) const;
    // Where the tools stand with the mouse at `pixel`.
    QRegion ToolRegion(QPoint pixel) const;

    std::vector<std::unique_ptr<TSeries>> series_;
    struct TAxis {
        TAxisSettings Settings;
        std::optional<std::pair<double, double>> Zoom;
    };
    std::vector<TAxis> axes_;
    TChartLook look_;
    TCursorTool cursor_;
    TNearestTool nearest_;

    // Mouse state.
    std::optional<QPoint> mouse_;
    std::optional<QPoint> dragStart_;
    QPoint dragNow_;

    // The chart as last rendered on the widget; tools and the zoom frame
    // are drawn over it, so moving the mouse redraws no series.
    QImage cache_;
    bool cacheValid_ = false;
    QRegion overlay_;                   // where the tools were drawn last
    mutable std::vector<QLine> lines_;  // reused by every render
    mutable TLineReducer reducer_;      // its map of pixels, likewise
    // The widget's layout and the last nearest-point answer, until the
    // chart changes or is resized.
    mutable std::unique_ptr<TLayout> layout_;
    struct TNearestMemo {
        int Series = -1;
        QPoint Pixel;
        std::optional<TNearestPoint> Answer;
    };
    mutable std::optional<TNearestMemo> nearestMemo_;
    // The range of the values in each block of points of the series last
    // searched, until the chart changes: the search skips the blocks that
    // lie too far from the mouse.
    struct TBlockBox {
        double MinX, MaxX, MinY, MaxY;
    };
    mutable int boxSeries_ = -1;
    mutable std::vector<TBlockBox> boxes_;
};

}  // namespace platform
