#include "platform/widgets/LineReduction.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

const QRect Plot(10, 12, 300, 200);
const QRectF Window = QRectF(Plot).adjusted(-2, -2, 2, 2);

QImage Blank()
{
    QImage image(320, 224, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

void PreparePainter(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(Plot);
    painter.setPen(QPen(Qt::white, 0));
}

// Every segment drawn on its own: the reference. `direct` draws them with
// DrawPixelLines into the image's pixels, else through QPainter.
QImage DrawNaive(const std::vector<double>& x, const std::vector<double>& y, const TAxisScale& sx, const TAxisScale& sy,
                 bool direct = false, const QRectF& window = Window)
{
    QImage image = Blank();
    QPainter painter(&image);
    PreparePainter(painter);
    for (std::size_t i = 1; i < x.size(); ++i) {
        const QPointF a(sx.ToPixel(x[i - 1]), sy.ToPixel(y[i - 1]));
        const QPointF b(sx.ToPixel(x[i]), sy.ToPixel(y[i]));
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
            continue;
        if (const auto line = ClipSegment(a, b, window)) {
            if (direct)
                DrawPixelLines(painter, std::span<const QLine>(&*line, 1), Qt::white, Plot);
            else
                painter.drawLine(*line);
        }
    }
    return image;
}

// `reducer`: one kept from earlier calls, else the single-call function.
QImage DrawReduced(const std::vector<double>& x, const std::vector<double>& y, const TAxisScale& sx,
                   const TAxisScale& sy, std::size_t* lineCount = nullptr, bool direct = false,
                   const QRectF& window = Window, TLineReducer* reducer = nullptr)
{
    std::vector<QLine> lines;
    if (reducer)
        reducer->Append(x, y, 0, x.size(), sx, sy, window, lines);
    else
        AppendPolylineLines(x, y, 0, x.size(), sx, sy, window, lines);
    if (lineCount)
        *lineCount = lines.size();
    QImage image = Blank();
    QPainter painter(&image);
    PreparePainter(painter);
    if (direct)
        DrawPixelLines(painter, lines, Qt::white, Plot);
    else
        painter.drawLines(lines.data(), int(lines.size()));
    return image;
}

int DifferingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int yy = 0; yy < a.height(); ++yy)
        for (int xx = 0; xx < a.width(); ++xx)
            n += a.pixel(xx, yy) != b.pixel(xx, yy);
    return n;
}

int LitPixels(const QImage& a)
{
    int n = 0;
    for (int yy = 0; yy < a.height(); ++yy)
        for (int xx = 0; xx < a.width(); ++xx)
            n += a.pixel(xx, yy) != qRgb(0, 0, 0);
    return n;
}

struct TData {
    const char* Name;
    std::vector<double> X, Y;
    double XMin = 0, XMax = 1, YMin = -1, YMax = 1;
    bool InvertX = false;
    QRectF Window = ::Window;
};

std::vector<TData> Cases()
{
    std::vector<TData> cases;
    std::mt19937 rng(12345);
    std::normal_distribution<double> noise(0.0, 0.02);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    {  // A record over time: far more points than columns.
        TData d{"time record", {}, {}};
        for (int i = 0; i < 131072; ++i) {
            d.X.push_back(i / 131072.0);
            d.Y.push_back(0.8 * std::sin(i * 0.0002) + noise(rng));
        }
        cases.push_back(d);
    }
    {  // A shot as a characteristic: x goes up and back down, noisy in
        // both, so points jump between neighbouring columns.
        TData d{"characteristic", {}, {}};
        for (int i = 0; i < 40000; ++i) {
            const double t = i / 40000.0;
            const double v = t < 0.5 ? 2 * t : 2 - 2 * t;
            d.X.push_back(v * 0.9 + noise(rng) * 0.1);
            d.Y.push_back(v * v * 1.6 - 0.8 + noise(rng));
        }
        cases.push_back(d);
        // The same in a window that begins left of and above the image's
        // first pixel, where cells round the other way.
        d.Name = "characteristic, window from before the first pixel";
        d.Window = QRectF(Plot).adjusted(-12, -13, 2, 2);
        cases.push_back(d);
    }
    {  // Random jumps across the whole plot and far beyond it.
        TData d{"outside", {}, {}};
        std::uniform_real_distribution<double> u(-3, 4);
        for (int i = 0; i < 5000; ++i) {
            d.X.push_back(u(rng));
            d.Y.push_back(i % 97 == 0 ? (i % 2 ? 1e12 : -1e300) : u(rng));
        }
        cases.push_back(d);
    }
    {  // Gaps.
        TData d{"gaps", {}, {}};
        for (int i = 0; i < 20000; ++i) {
            d.X.push_back(i % 500 == 7 ? nan : i / 20000.0);
            d.Y.push_back(i % 777 == 3 ? std::numeric_limits<double>::infinity() : std::cos(i * 0.001) * 0.9);
        }
        cases.push_back(d);
    }
    {  // A zoomed view of a long record: most points lie left and right.
        TData d{"zoomed", {}, {}, 0.40, 0.41, -0.2, 0.2};
        for (int i = 0; i < 131072; ++i) {
            d.X.push_back(i / 131072.0);
            d.Y.push_back(0.1 * std::sin(i * 0.01) + noise(rng));
        }
        cases.push_back(d);
    }
    {  // A record over time that turns back and has a gap late: searched
        // per column up to there, point by point from there on.
        TData d = cases.front();
        d.Name = "late turn";
        d.X[90000] = d.X[89000];
        d.Y[120000] = nan;
        cases.push_back(d);
    }
    {  // The record again through an inverted time axis, zoomed.
        TData d = cases.front();
        d.Name = "inverted";
        d.InvertX = true;
        d.XMin = 0.2;
        d.XMax = 0.7;
        cases.push_back(d);
    }
    {  // A shot over voltage and current: up and back down a loop, with
        // noise of about a pixel in both, so that consecutive points
        // wander back and forth across column edges.
        TData d{"voltage-current loop", {}, {}};
        std::normal_distribution<double> pixelNoise(0.0, 0.7 / Plot.width());
        for (int i = 0; i < 131072; ++i) {
            const double t = i / 131072.0;
            const double v = t < 0.5 ? 2 * t : 2 - 2 * t;
            d.X.push_back(0.9 * v + pixelNoise(rng));
            d.Y.push_back((t < 0.5 ? v * v : v) * 1.6 - 0.8 + 2 * pixelNoise(rng));
        }
        cases.push_back(d);
    }
    {  // A random walk that leaves the window and comes back.
        TData d{"random walk", {0.5}, {0.0}};
        std::normal_distribution<double> step(0.0, 0.01);
        for (int i = 1; i < 30000; ++i) {
            d.X.push_back(d.X.back() + step(rng));
            d.Y.push_back(d.Y.back() + 2 * step(rng));
        }
        cases.push_back(d);
    }
    {  // Each x five times, and x starting over every 300 points.
        TData d{"repeated x", {}, {}};
        for (int i = 0; i < 30000; ++i) {
            d.X.push_back((i / 5 % 300) / 300.0);
            d.Y.push_back(0.9 * std::sin(i * 0.37));
        }
        cases.push_back(d);
    }
    {  // The loop again with gaps: NaN and infinite values among the points.
        TData d = cases[cases.size() - 3];
        d.Name = "voltage-current loop with gaps";
        for (std::size_t i = 500; i + 600 < d.X.size(); i += 1000) {
            d.X[i] = nan;
            d.Y[i + 300] =
                (i / 1000) % 2 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
            d.X[i + 600] = std::numeric_limits<double>::infinity();
        }
        cases.push_back(d);
    }
    {  // A loop that runs beyond the top and the right edge with noise of
        // about a pixel, so that it leaves and enters the window at random,
        // with spikes of some thirty rows in both directions.
        TData d{"voltage-current loop over the edges", {}, {}};
        std::normal_distribution<double> pixelNoise(0.0, 0.7 / Plot.width());
        for (int i = 0; i < 60000; ++i) {
            const double t = i / 60000.0;
            const double v = t < 0.5 ? 2 * t : 2 - 2 * t;
            const double spike = i % 89 == 0 ? (i % 178 == 0 ? 0.3 : -0.3) : 0.0;
            d.X.push_back(1.1 * v + pixelNoise(rng));
            d.Y.push_back((t < 0.5 ? v * v : v) * 2.0 - 0.9 + 2 * pixelNoise(rng) + spike);
        }
        cases.push_back(d);
        // The same loop with lines cut only far beyond the plot: a window
        // of some forty million pixels.
        d.Name = "voltage-current loop in a far larger window";
        d.Window = QRectF(Plot).adjusted(-3000, -3000, 3000, 3000);
        cases.push_back(d);
    }
    {  // Points back and forth with gaps between them: alone (a point
        // between two gaps draws nothing), in pairs and in short stretches.
        TData d{"points between gaps", {}, {}};
        std::uniform_real_distribution<double> u(0.05, 0.95);
        for (int i = 0; i < 3000; ++i) {
            const bool gap = i % 3 == 1 || i % 7 == 0;
            d.X.push_back(gap ? nan : u(rng));
            d.Y.push_back(2 * u(rng) - 1);
        }
        cases.push_back(d);
    }
    {  // Jumps between points that lie on the edges between pixels, a
        // hair either side, with few lines about: each point's rounding shows.
        TData d{"half pixels", {}, {}};
        const TAxisScale sx(d.XMin, d.XMax, Plot.left(), Plot.right());
        const TAxisScale sy(d.YMin, d.YMax, Plot.bottom(), Plot.top());
        std::uniform_int_distribution<int> column(0, Plot.width() - 2);
        std::uniform_int_distribution<int> row(0, Plot.height() - 2);
        for (int i = 0; i < 100; ++i) {
            d.X.push_back(sx.ToValue(Plot.left() + column(rng) + 0.5));
            d.Y.push_back(sy.ToValue(Plot.top() + row(rng) + 0.5));
        }
        cases.push_back(d);
    }
    cases.push_back(TData{"one point", {0.5}, {0.5}});
    cases.push_back(TData{"two points in one pixel", {0.5, 0.5}, {0.5, 0.5}});
    cases.push_back(TData{"empty", {}, {}});
    return cases;
}

}  // namespace

TEST(LineReductionTest, DrawsTheSamePixelsAsEverySegment)
{
    // One reducer for every case, as a chart keeps one: nothing of a trace
    // may stay behind for the next.
    TLineReducer reducer;
    for (const TData& d : Cases()) {
        const TAxisScale sx = d.InvertX ? TAxisScale(d.XMin, d.XMax, Plot.right(), Plot.left())
                                        : TAxisScale(d.XMin, d.XMax, Plot.left(), Plot.right());
        const TAxisScale sy(d.YMin, d.YMax, Plot.bottom(), Plot.top());
        const QImage naive = DrawNaive(d.X, d.Y, sx, sy, false, d.Window);
        EXPECT_EQ(DifferingPixels(naive, DrawReduced(d.X, d.Y, sx, sy, nullptr, false, d.Window)), 0) << d.Name;
        EXPECT_EQ(DifferingPixels(DrawNaive(d.X, d.Y, sx, sy, true, d.Window),
                                  DrawReduced(d.X, d.Y, sx, sy, nullptr, true, d.Window, &reducer)),
                  0)
            << d.Name << " (into the pixels)";
        if (d.X.size() > 10000) {
            EXPECT_GT(LitPixels(naive), 300) << d.Name;  // the comparison saw a real line
        }
    }
}

TEST(LineReductionTest, ALongRecordBecomesAFewLinesPerColumn)
{
    const TData d = Cases().front();
    const TAxisScale sx(0, 1, Plot.left(), Plot.right());
    const TAxisScale sy(-1, 1, Plot.bottom(), Plot.top());
    std::size_t lines = 0;
    DrawReduced(d.X, d.Y, sx, sy, &lines);
    // At most a vertical line and a connector per column of the window
    // (the plot's 300 columns, its right edge and two columns either side).
    const std::size_t bound = 2u * std::size_t(Plot.width() + 5);
    EXPECT_LE(lines, bound);

    // Zoomed in: the points beyond both edges cost two connectors.
    const TAxisScale zoomed(0.40, 0.41, Plot.left(), Plot.right());
    DrawReduced(d.X, d.Y, zoomed, sy, &lines);
    EXPECT_LE(lines, bound + 2);
}

// A shot over voltage and current wanders back and forth between a few
// pixels; the lines it repeats are drawn once.
TEST(LineReductionTest, AVoltageCurrentLoopBecomesAFewLinesPerPixel)
{
    const auto cases = Cases();
    const auto loop = std::find_if(cases.begin(), cases.end(),
                                   [](const TData& d) { return std::string(d.Name) == "voltage-current loop"; });
    ASSERT_NE(loop, cases.end());
    const TAxisScale sx(loop->XMin, loop->XMax, Plot.left(), Plot.right());
    const TAxisScale sy(loop->YMin, loop->YMax, Plot.bottom(), Plot.top());
    std::size_t lines = 0;
    const int lit = LitPixels(DrawReduced(loop->X, loop->Y, sx, sy, &lines));
    EXPECT_GT(lit, 300);
    // A dozen lines per lit pixel: each pixel leads to a few neighbours
    // only, while a line per change of column would be some 80000.
    EXPECT_LE(lines, 12u * std::size_t(lit));
}

TEST(LineReductionTest, ClipsSegmentsToTheWindow)
{
    const QRectF window(0, 0, 100, 50);
    EXPECT_EQ(ClipSegment({10.4, 10.6}, {20.5, 30}, window), QLine(10, 11, 21, 30));
    EXPECT_EQ(ClipSegment({-100, 25}, {200, 25}, window), QLine(0, 25, 100, 25));
    EXPECT_EQ(ClipSegment({50, -1e300}, {50, 1e300}, window), QLine(50, 0, 50, 50));
    EXPECT_FALSE(ClipSegment({-10, -10}, {-1, 60}, window).has_value());
    EXPECT_FALSE(ClipSegment({101, 0}, {150, 50}, window).has_value());
    EXPECT_EQ(ClipSegment({30, 1e300}, {40, 20}, window), QLine(40, 50, 40, 20));
    EXPECT_FALSE(ClipSegment({std::nan(""), 10}, {20, 20}, window).has_value());
    EXPECT_FALSE(ClipSegment({10, 10}, {20, HUGE_VAL}, window).has_value());
}

TEST(LineReductionTest, PixelsWrittenDirectlyMatchThePainterOnStraightLines)
{
    // Horizontal, vertical and diagonal lines, some reaching past the clip.
    const std::vector<QLine> lines{{5, 20, 400, 20},   {50, 0, 50, 300},     {60, 40, 60, 40},
                                   {20, 30, 120, 130}, {200, 150, 150, 100}, {300, 15, 330, 45}};
    QImage direct = Blank();
    {
        QPainter painter(&direct);
        DrawPixelLines(painter, lines, Qt::white, Plot);
    }
    QImage painted(Blank().size(), QImage::Format_RGB888);  // not 32-bit: through QPainter
    painted.fill(Qt::black);
    {
        QPainter painter(&painted);
        DrawPixelLines(painter, lines, Qt::white, Plot);
    }
    EXPECT_EQ(DifferingPixels(direct, painted.convertToFormat(QImage::Format_RGB32)), 0);
    EXPECT_GT(LitPixels(direct), 500);
    EXPECT_EQ(direct.pixel(60, 40), qRgb(255, 255, 255));        // a line of one point
    EXPECT_EQ(direct.pixel(50, Plot.top() - 1), qRgb(0, 0, 0));  // clipped
}
