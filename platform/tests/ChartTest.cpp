#include "platform/widgets/Chart.h"

#include "platform/tests/QtPrint.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace platform;

namespace {

const QColor Wall(0, 0, 0);
const QColor Rising(255, 0, 0);
const QColor Falling(0, 0, 255);

// A chart of 800 x 600 pixels with both standard axes from 0 to 100, a
// black plot without grid and a grey panel.
struct TChartFixture : ::testing::Test {
    TChart chart;

    TChartFixture()
    {
        chart.resize(800, 600);
        TChartLook look = chart.Look();
        look.BackWallColor = Wall;
        chart.SetLook(look);
        for (TAxisId id : {LeftAxis, BottomAxis}) {
            TAxisSettings a = chart.Axis(id);
            a.Minimum = 0;
            a.Maximum = 100;
            a.Increment = 10;
            a.Grid = false;
            a.LabelFormat = QStringLiteral("#0");
            chart.SetAxis(id, a);
        }
    }

    QImage Image() { return chart.RenderImage(chart.size(), Qt::white); }
    QPoint Pixel(int series, double x, double y) { return chart.ToPixel(series, x, y).toPoint(); }

    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), chart.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&chart, &event);
    }
};

auto Shared(std::vector<double> v)
{
    return std::make_shared<const std::vector<double>>(std::move(v));
}

}  // namespace

TEST_F(TChartFixture, SegmentsTakeTheColourOfThePointTheyEndIn)
{
    TSeriesStyle style;
    style.Title = QStringLiteral("Schussbild");
    const int shot = chart.AddSeries(style);
    std::vector<double> x, y;
    for (int i = 0; i <= 100; ++i) {
        x.push_back(i);
        y.push_back(50);
    }
    chart.SetValues(shot, Shared(x), Shared(y), x.size());
    chart.SetColorRuns(shot, {{0, Rising}, {60, Falling}});

    const QImage image = Image();
    const int row = Pixel(shot, 0, 50).y();
    for (double at : {5.0, 30.0, 58.5})
        EXPECT_EQ(QColor(image.pixel(Pixel(shot, at, 50).x(), row)), Rising) << at;
    for (double at : {59.5, 61.0, 95.0})  // the segment from point 59 to 60 is already falling
        EXPECT_EQ(QColor(image.pixel(Pixel(shot, at, 50).x(), row)), Falling) << at;
    EXPECT_EQ(QColor(image.pixel(Pixel(shot, 50, 50).x(), row - 3)), Wall);

    // A measuring point at index 0: all of it falling.
    chart.SetColorRuns(shot, {{0, Rising}, {0, Falling}});
    const QImage all = Image();
    EXPECT_EQ(QColor(all.pixel(Pixel(shot, 5, 50).x(), row)), Falling);
}

TEST_F(TChartFixture, PointersAreDrawnAtThePointsOnly)
{
    TSeriesStyle style;
    style.Color = Qt::yellow;
    style.Line = false;
    style.Pointer.Shape = TPointerStyle::TShape::Circle;
    style.Pointer.Width = 5;
    style.Pointer.Height = 5;
    const int series = chart.AddSeries(style);
    chart.AddXY(series, 20, 20);
    chart.AddXY(series, 70, 40);
    chart.AddXY(series, std::numeric_limits<double>::quiet_NaN(), 40);  // not drawn, no harm

    const QImage image = Image();
    for (const QPoint p : {Pixel(series, 20, 20), Pixel(series, 70, 40)}) {
        EXPECT_EQ(QColor(image.pixel(p)), QColor(Qt::yellow));
        EXPECT_EQ(QColor(image.pixel(p + QPoint(4, 0))), Wall);
    }
    // No line between them.
    EXPECT_EQ(QColor(image.pixel(Pixel(series, 45, 30))), Wall);
}

TEST_F(TChartFixture, GridLinesAndTicksStandAtTheLabels)
{
    TAxisSettings bottom = chart.Axis(BottomAxis);
    bottom.Minimum = -2.2;
    bottom.Maximum = 22.2;
    bottom.Increment = 2;
    bottom.LabelAngle = 90;
    bottom.Grid = true;
    bottom.GridStyle = Qt::SolidLine;
    bottom.GridColor = Qt::green;
    chart.SetAxis(BottomAxis, bottom);
    const int series = chart.AddSeries({});

    const QImage image = Image();
    const QRect plot = chart.PlotRect();
    const int row = plot.center().y();
    for (int v = -2; v <= 22; v += 2)
        EXPECT_EQ(QColor(image.pixel(Pixel(series, v, 0).x(), row)), QColor(Qt::green)) << v;
    EXPECT_EQ(QColor(image.pixel(Pixel(series, 1, 0).x(), row)), Wall);
    EXPECT_EQ(QColor(image.pixel(Pixel(series, -2.2, 0).x(), row)), Wall);  // no label at the range end
    // The axis ends at the plot's edges.
    EXPECT_EQ(Pixel(series, -2.2, 0).x(), plot.left());
    EXPECT_EQ(Pixel(series, 22.2, 0).x(), plot.right());
}

TEST_F(TChartFixture, ExtraAxesHaveTheirOwnRangeAndPlace)
{
    TAxisSettings gate;
    gate.Side = TAxisSide::Left;
    gate.Title = QStringLiteral("V");
    gate.Minimum = -2.2;
    gate.Maximum = 22.2;
    gate.Increment = 2;
    gate.Position = -60;
    gate.StartPercent = 5;
    gate.EndPercent = 95;
    const TAxisId id = chart.AddAxis(gate);
    TSeriesStyle style;
    style.VerticalAxis = id;
    const int series = chart.AddSeries(style);

    const QRect plot = chart.PlotRect();
    const double height = plot.bottom() - plot.top();
    EXPECT_NEAR(chart.ToPixel(series, 0, -2.2).y(), plot.bottom() - 0.05 * height, 1e-9);
    EXPECT_NEAR(chart.ToPixel(series, 0, 22.2).y(), plot.bottom() - 0.95 * height, 1e-9);
    EXPECT_EQ(chart.AxisAt(QPoint(plot.left() - 70, plot.center().y())), id);
    EXPECT_EQ(chart.AxisAt(QPoint(plot.left() - 10, plot.center().y())), LeftAxis);

    TAxisSettings inverted = chart.Axis(id);
    inverted.Inverted = true;
    chart.SetAxis(id, inverted);
    EXPECT_NEAR(chart.ToPixel(series, 0, 22.2).y(), plot.bottom() - 0.05 * height, 1e-9);
}

TEST_F(TChartFixture, NearestPointIsTheFirstOfTheClosest)
{
    const int series = chart.AddSeries({});
    chart.SetValues(series, Shared({10, 50, 50, 90, 1e12}), Shared({10, 50, 50, 90, 50}), 5);

    const auto hit = chart.NearestPoint(series, Pixel(series, 50, 50) + QPoint(3, 4));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Index, 1u);  // point 2 lies on the same pixel
    EXPECT_EQ(hit->Distance, 5);
    EXPECT_EQ(hit->Pixel, Pixel(series, 50, 50));
    EXPECT_EQ(chart.NearestPoint(series, Pixel(series, 88, 88))->Index, 3u);

    // Only a point 10000 pixels away or more: none.
    chart.SetValues(series, Shared({1e12}), Shared({50}), 1);
    EXPECT_FALSE(chart.NearestPoint(series, Pixel(series, 50, 50)));
    chart.Clear(series);
    EXPECT_FALSE(chart.NearestPoint(series, Pixel(series, 50, 50)));
    EXPECT_FALSE(chart.NearestPoint(7, QPoint(1, 1)));
}

// The rounded distance decides, not the exact one: a point 3.49 pixels away
// wins over a later one 2.51 pixels away, also when a thousand points lie
// between them; the answer follows the data and the axes.
TEST_F(TChartFixture, NearestPointRoundsBeforeItCompares)
{
    const int series = chart.AddSeries({});
    const QPointF origin = chart.ToPixel(series, 0, 0);
    const QPointF unit = chart.ToPixel(series, 1, 1) - origin;
    const QPoint mouse = Pixel(series, 50, 50);
    // Values of the point `dx` pixels right of the mouse.
    auto valueX = [&](double dx) { return (mouse.x() + dx - origin.x()) / unit.x(); };
    const double y = (mouse.y() - origin.y()) / unit.y();

    struct {
        const char* name;
        double first, second;  // pixels from the mouse
        std::size_t filler;    // points far away between them
        std::size_t index;
        int distance;
    } cases[] = {
        {"later point nearer, same rounding", 3.49, -2.51, 0, 0, 3},
        {"the same across blocks of points", 3.49, -2.51, 3000, 0, 3},
        {"later point rounds lower", 3.6, -2.6, 0, 1, 3},
        {"equal distances keep the first", -4.0, 4.0, 1500, 0, 4},
    };
    for (const auto& c : cases) {
        std::vector<double> xs{valueX(c.first)}, ys{y};
        xs.insert(xs.end(), c.filler, 95.0);
        ys.insert(ys.end(), c.filler, 5.0);
        xs.push_back(valueX(c.second));
        ys.push_back(y);
        chart.SetValues(series, Shared(xs), Shared(ys), xs.size());
        const auto hit = chart.NearestPoint(series, mouse);
        ASSERT_TRUE(hit) << c.name;
        EXPECT_EQ(hit->Index, c.index == 0 ? 0 : xs.size() - 1) << c.name;
        EXPECT_EQ(hit->Distance, c.distance) << c.name;
    }

    // A pile of samples on one spot, as a recorded shot has on its rest
    // point: the first of the pile answers, and a later point that rounds
    // nearer still wins over all of it.
    for (const bool nearerAfter : {false, true}) {
        std::vector<double> xs(3000, valueX(2.6)), ys(3000, y);
        if (nearerAfter) {
            xs.push_back(valueX(-2.4));
            ys.push_back(y);
        }
        chart.SetValues(series, Shared(xs), Shared(ys), xs.size());
        const auto hit = chart.NearestPoint(series, mouse);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->Index, nearerAfter ? 3000u : 0u);
        EXPECT_EQ(hit->Distance, nearerAfter ? 2 : 3);
    }

    // Asked again after the data or the axes changed: the new answer.
    chart.SetValues(series, Shared({50, 60}), Shared({50, 50}), 2);
    EXPECT_EQ(chart.NearestPoint(series, mouse)->Index, 0u);
    chart.SetValues(series, Shared({60, 50}), Shared({50, 50}), 2);
    EXPECT_EQ(chart.NearestPoint(series, mouse)->Index, 1u);
    const int before = chart.NearestPoint(series, mouse)->Distance;
    TAxisSettings bottom = chart.Axis(BottomAxis);
    bottom.Minimum = 40;
    chart.SetAxis(BottomAxis, bottom);
    EXPECT_NE(chart.NearestPoint(series, mouse)->Distance, before);
}

// A mouse move repaints only where the tools were and where they go; what
// the screen shows afterwards is the whole chart drawn afresh.
TEST_F(TChartFixture, MovingTheToolsLeavesNothingBehind)
{
    const int series = chart.AddSeries({});
    chart.SetValues(series, Shared({10, 30, 90}), Shared({20, 80, 40}), 3);
    chart.SetCursorTool({true, series, Qt::white});
    chart.SetNearestTool({true, series, Qt::yellow, true});
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    for (const QPoint at : {Pixel(series, 50, 50), Pixel(series, 20, 70), Pixel(series, 85, 45)}) {
        Mouse(QEvent::MouseMove, at);
        QApplication::processEvents();
    }
    const QImage shown = chart.screen()->grabWindow(chart.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage afresh = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), afresh.size());
    EXPECT_EQ(shown, afresh);
    // The tools are there: the cursor's vertical line at the last position.
    const QPoint last = Pixel(series, 85, 45);
    EXPECT_EQ(QColor(shown.pixel(last.x(), chart.PlotRect().top() + 5)), QColor(Qt::white));

    // Leaving the chart takes them away.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chart, &leave);
    QApplication::processEvents();
    const QImage left = chart.screen()->grabWindow(chart.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(left, chart.RenderImage(chart.size(), chart.Look().PanelColor));
}

// The cursor's lines cover the plot from edge to edge, one pixel wide, as
// the painter draws them: the chart afresh with the two lines drawn over it
// is what the screen shows, near the plot's corners too.
TEST_F(TChartFixture, CursorLinesAreThePaintersLines)
{
    const int series = chart.AddSeries({});
    chart.SetValues(series, Shared({10, 30, 90}), Shared({20, 80, 40}), 3);
    const QColor colour(0, 255, 255);
    chart.SetCursorTool({true, series, colour});
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    const QRect plot = chart.PlotRect();
    for (const QPoint at :
         {Pixel(series, 50, 50), plot.topLeft(), plot.bottomRight(), plot.topRight() + QPoint(-1, 1)}) {
        Mouse(QEvent::MouseMove, at);
        QApplication::processEvents();
        const QImage shown = chart.screen()->grabWindow(chart.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        QImage expected = chart.RenderImage(chart.size(), chart.Look().PanelColor);
        {
            QPainter painter(&expected);
            painter.setPen(QPen(colour, 0));
            painter.drawLine(plot.left(), at.y(), plot.right(), at.y());
            painter.drawLine(at.x(), plot.top(), at.x(), plot.bottom());
        }
        EXPECT_EQ(shown, expected) << at.x() << "," << at.y();
    }
}

TEST_F(TChartFixture, CursorToolReportsValuesInsideThePlotOnly)
{
    const int series = chart.AddSeries({});
    QSignalSpy cursor(&chart, &TChart::CursorMoved);
    QSignalSpy moved(&chart, &TChart::MouseMoved);

    Mouse(QEvent::MouseMove, Pixel(series, 30, 60));
    EXPECT_EQ(cursor.count(), 0);  // tool not active
    EXPECT_EQ(moved.count(), 1);

    chart.SetCursorTool({true, series, Qt::white});
    Mouse(QEvent::MouseMove, Pixel(series, 30, 60));
    ASSERT_EQ(cursor.count(), 1);
    const double pixelsPerUnit = chart.PlotRect().width() / 100.0;
    EXPECT_NEAR(cursor.at(0).at(0).toDouble(), 30, 1 / pixelsPerUnit);
    EXPECT_NEAR(cursor.at(0).at(1).toDouble(), 60, 1 / pixelsPerUnit);

    Mouse(QEvent::MouseMove, QPoint(2, 2));
    EXPECT_EQ(cursor.count(), 1);
}

TEST_F(TChartFixture, DraggingZoomsAndDraggingLeftResets)
{
    const int series = chart.AddSeries({});
    QSignalSpy zoomed(&chart, &TChart::Zoomed);
    QSignalSpy reset(&chart, &TChart::ZoomReset);

    Mouse(QEvent::MouseButtonPress, Pixel(series, 20, 80), Qt::LeftButton);
    Mouse(QEvent::MouseMove, Pixel(series, 40, 50), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Pixel(series, 40, 50), Qt::LeftButton);
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_TRUE(chart.IsZoomed());
    const double tolerance = 0.2;
    EXPECT_NEAR(chart.VisibleRange(BottomAxis).first, 20, tolerance);
    EXPECT_NEAR(chart.VisibleRange(BottomAxis).second, 40, tolerance);
    EXPECT_NEAR(chart.VisibleRange(LeftAxis).first, 50, tolerance);
    EXPECT_NEAR(chart.VisibleRange(LeftAxis).second, 80, tolerance);
    EXPECT_EQ(chart.Axis(BottomAxis).Minimum, 0);  // the axis' own range is kept
    // Points now map through the zoomed range (the labels of the new range
    // may move the plot's edge by a few pixels).
    EXPECT_NEAR(chart.ToPixel(series, 40, 50).x(), chart.PlotRect().right(), 3);
    EXPECT_NEAR(chart.ToPixel(series, 40, 50).y(), chart.PlotRect().bottom(), 3);

    // A click without dragging changes nothing.
    Mouse(QEvent::MouseButtonPress, chart.PlotRect().center(), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, chart.PlotRect().center(), Qt::LeftButton);
    EXPECT_EQ(zoomed.count(), 1);

    const QPoint centre = chart.PlotRect().center();
    Mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, centre - QPoint(30, 30), Qt::LeftButton);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(chart.IsZoomed());
    EXPECT_EQ(chart.VisibleRange(BottomAxis), std::make_pair(0.0, 100.0));

    // Setting an axis ends its zoom.
    chart.ZoomTo(QRect(centre, QSize(50, 50)));
    TAxisSettings left = chart.Axis(LeftAxis);
    left.Maximum = 200;
    chart.SetAxis(LeftAxis, left);
    EXPECT_EQ(chart.VisibleRange(LeftAxis), std::make_pair(0.0, 200.0));
    EXPECT_NE(chart.VisibleRange(BottomAxis), std::make_pair(0.0, 100.0));
}

TEST_F(TChartFixture, AxisClicksAndDoubleClicksAreReported)
{
    QSignalSpy clicks(&chart, &TChart::AxisClicked);
    QSignalSpy doubleClicks(&chart, &TChart::DoubleClicked);
    const QRect plot = chart.PlotRect();
    Mouse(QEvent::MouseButtonPress, QPoint(plot.left() - 15, plot.center().y()), Qt::LeftButton);
    Mouse(QEvent::MouseButtonPress, QPoint(plot.center().x(), plot.bottom() + 10), Qt::RightButton);
    Mouse(QEvent::MouseButtonPress, plot.center(), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, plot.center(), Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks.at(0).at(0).value<TAxisId>(), LeftAxis);
    EXPECT_EQ(clicks.at(1).at(0).value<TAxisId>(), BottomAxis);
    EXPECT_EQ(clicks.at(1).at(1).value<Qt::MouseButton>(), Qt::RightButton);

    Mouse(QEvent::MouseButtonDblClick, plot.center(), Qt::LeftButton);
    EXPECT_EQ(doubleClicks.count(), 1);
    EXPECT_FALSE(chart.IsZoomed());
}

TEST_F(TChartFixture, SeriesShareTheirArraysAndKeepTheirOrder)
{
    const auto x = Shared({1, 2, 3});
    const auto y = Shared({4, 5, 6});
    const int shared = chart.AddSeries({});
    chart.SetValues(shared, x, y, 10);  // more than there are
    EXPECT_EQ(chart.XValues(shared).data(), x->data());
    EXPECT_EQ(chart.XValues(shared).size(), 3u);
    chart.AddXY(shared, 7, 8);  // copies, the caller's arrays stay as they are
    EXPECT_EQ(x->size(), 3u);
    EXPECT_EQ(std::vector<double>(chart.YValues(shared).begin(), chart.YValues(shared).end()),
              (std::vector<double>{4, 5, 6, 8}));

    TSeriesStyle sorted;
    sorted.SortedByX = true;
    const int curve = chart.AddSeries(sorted);
    const int plain = chart.AddSeries({});
    for (const auto& [px, py] : std::vector<std::pair<double, double>>{{3, 1}, {1, 2}, {3, 3}, {2, 4}}) {
        chart.AddXY(curve, px, py);
        chart.AddXY(plain, px, py);
    }
    EXPECT_EQ(std::vector<double>(chart.XValues(curve).begin(), chart.XValues(curve).end()),
              (std::vector<double>{1, 2, 3, 3}));
    EXPECT_EQ(std::vector<double>(chart.YValues(curve).begin(), chart.YValues(curve).end()),
              (std::vector<double>{2, 4, 1, 3}));  // equal x: the new point after the old
    EXPECT_EQ(std::vector<double>(chart.XValues(plain).begin(), chart.XValues(plain).end()),
              (std::vector<double>{3, 1, 3, 2}));
}

TEST_F(TChartFixture, WidgetImageAndPrinterShareOnePaintingPath)
{
    TChartLook look = chart.Look();
    look.Legend = true;
    look.Title = QStringLiteral("Messung 1");
    chart.SetLook(look);
    TSeriesStyle style;
    style.Title = QStringLiteral("Kennwerte");
    style.Color = Qt::yellow;
    const int series = chart.AddSeries(style);
    chart.SetValues(series, Shared({0, 50, 100}), Shared({0, 80, 20}), 3);
    TSeriesStyle hidden = style;
    hidden.Title = QStringLiteral("trace01");
    hidden.Active = false;
    chart.AddSeries(hidden);

    const QImage onScreen = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage image = chart.RenderImage(chart.size(), look.PanelColor);
    EXPECT_EQ(onScreen, image);

    // 800 x 600 on white: the panel white, the plot still black, the line yellow.
    const QImage white = chart.RenderImage(QSize(800, 600), Qt::white);
    EXPECT_EQ(QColor(white.pixel(2, 2)), QColor(Qt::white));
    EXPECT_EQ(QColor(white.pixel(Pixel(series, 50, 80))), QColor(Qt::yellow));
    EXPECT_EQ(QColor(white.pixel(Pixel(series, 50, 20))), Wall);

    // Only the active series is in the legend: one yellow swatch right of
    // the plot, nothing in the panel's colour below it.
    int yellowRows = 0;
    for (int yy = 0; yy < white.height(); ++yy) {
        for (int xx = chart.PlotRect().right() + 40; xx < white.width(); ++xx) {
            if (QColor(white.pixel(xx, yy)) == QColor(Qt::yellow)) {
                ++yellowRows;
                break;
            }
        }
    }
    EXPECT_GT(yellowRows, 0);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        EXPECT_TRUE(chart.Print(writer));
    }
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

TEST_F(TChartFixture, EmptyAndOutOfRangeSeriesDrawNothingInThePlot)
{
    const int series = chart.AddSeries({});
    chart.SetValues(series, Shared({-50, -40, 150}), Shared({500, 600, 300}), 3);
    chart.AddSeries({});  // empty
    const QImage image = Image();
    const QRect plot = chart.PlotRect();
    for (int yy = plot.top(); yy <= plot.bottom(); ++yy)
        for (int xx = plot.left(); xx <= plot.right(); ++xx)
            ASSERT_EQ(QColor(image.pixel(xx, yy)), Wall) << xx << "," << yy;
}
