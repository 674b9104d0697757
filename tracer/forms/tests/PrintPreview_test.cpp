// The print preview's placement of the chart on the page: where it stands,
// how large it is and how finely it is drawn, in the preview and in print.
#include "tracer/forms/PrintPreview.h"

#include "platform/widgets/Chart.h"

#include <QImage>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace gx514;

namespace {

// Pure colours for the panel and the plot area's back wall, so that pixel counts tell the two
// apart; blended edge pixels match neither and are not counted.
const QColor Panel(255, 0, 0);
const QColor Wall(0, 0, 255);

// A chart whose panel and plot area are told apart by their colours.
struct TColouredChart {
    TColouredChart()
    {
        platform::TChartLook look = chart.Look();
        look.PanelColor = Panel;
        look.BackWallColor = Wall;
        chart.SetLook(look);
        // A fixed left axis of 0 to 200 in steps of 20 gives every drawing the same labels, so
        // wall areas of different drawings can be compared.
        auto axis = chart.Axis(platform::LeftAxis);
        axis.Minimum = 0;
        axis.Maximum = 200;
        axis.Increment = 20;
        chart.SetAxis(platform::LeftAxis, axis);
    }
    platform::TChart chart;
};

// Counts pixels exactly equal to `colour`; a null rectangle, the default, means the whole image,
// and the bounds are inclusive because right() and bottom() name the last pixel.
int Count(const QImage& image, const QColor& colour, QRect within = {})
{
    if (within.isNull())
        within = image.rect();
    int n = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

QImage Drawn(const platform::TChart& chart, const TChartPlacement& placement)
{
    QImage page(800, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    // The painter is ended before the image is returned, so the drawing is finished when the page
    // is read.
    QPainter painter(&page);
    DrawChartOnPage(chart, painter, page.rect(), placement);
    painter.end();
    return page;
}

}  // namespace

TEST(ChartPlacement, ThePlaceStaysOnThePage)
{
    const QRect page(0, 0, 1000, 800);
    // Placement fields are left, top, width and height in percent of the page, then detail. For
    // example, left 80 with width 50 on 1000 px would end at 1300, so it is moved back to 500; a
    // width of 1 % is raised to a tenth, 100 px.
    const struct {
        const char* name;
        TChartPlacement placement;
        QRect expected;
    } cases[] = {
        {"the whole page", {}, {0, 0, 1000, 800}},
        {"right half", {50, 0, 50, 100, 100}, {500, 0, 500, 800}},
        {"a quarter in the middle", {25, 25, 50, 50, 100}, {250, 200, 500, 400}},
        {"moved beyond the right edge comes back", {80, 0, 50, 50, 100}, {500, 0, 500, 400}},
        {"never smaller than a tenth", {0, 0, 1, 0, 100}, {0, 0, 100, 80}},
        {"never larger than the page", {-20, 0, 150, 100, 100}, {0, 0, 1000, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceOnPage(page, c.placement), c.expected);
    }
    // The result keeps the page's offset: 30 + 500 = 530 and 40 + 400 = 440.
    EXPECT_EQ(PlaceOnPage(QRect(30, 40, 1000, 800), {50, 50, 50, 50, 100}), QRect(530, 440, 500, 400));
}

TEST(ChartPlacement, TheChartIsDrawnInItsPlaceAndFinerWithMoreDetail)
{
    TColouredChart c;
    const QImage right = Drawn(c.chart, {50, 0, 50, 100, 100});
    // The right half of the 800 px page starts at x = 400.
    EXPECT_EQ(Count(right, Panel, QRect(0, 0, 400, 600)), 0);  // nothing left of its place
    EXPECT_GT(Count(right, Panel, QRect(400, 0, 400, 600)), 0);
    EXPECT_GT(Count(right, Wall, QRect(400, 0, 400, 600)), 0);

    // With more detail the labels take less of the place: the plot area grows.
    const int normal = Count(Drawn(c.chart, {}), Wall);
    // Detail 250 draws finer than the normal 100 and detail 50 coarser; the counts compare wall
    // area only.
    const int fine = Count(Drawn(c.chart, {0, 0, 100, 100, 250}), Wall);
    const int coarse = Count(Drawn(c.chart, {0, 0, 100, 100, 50}), Wall);
    EXPECT_GT(fine, normal);
    EXPECT_LT(coarse, normal);
}

TEST(ChartPlacement, ThePreviewsBarMovesAndSizesThePrintedChart)
{
    TColouredChart c;
    const auto dialog = MakeChartPreview(c.chart);
    auto* bar = dialog->findChild<TChartPlacementBar*>();
    ASSERT_NE(bar, nullptr);
    auto* pages = dialog->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    dialog->resize(900, 700);
    dialog->show();
    // Fitting and one event-loop turn let the preview lay out its page before it is grabbed.
    pages->fitInView();
    QTest::qWait(0);
    const int whole = Count(pages->grab().toImage(), Panel);
    ASSERT_GT(whole, 0);

    // The operator halves the chart both ways; the preview follows at once.
    bar->EditWidth->setValue(50);
    bar->EditHeight->setValue(50);
    bar->EditLeft->setValue(50);
    QTest::qWait(0);
    const int quarter = Count(pages->grab().toImage(), Panel);
    // Half width and half height leave a quarter of the area; the bounds leave room for the
    // labels' share.
    EXPECT_LT(quarter, whole / 2);
    EXPECT_GT(quarter, whole / 8);
    EXPECT_EQ(bar->Placement(), (TChartPlacement{50, 0, 50, 50, 100}));
    bar->Detail->setValue(200);
    EXPECT_EQ(bar->Placement().Detail, 200);
}
