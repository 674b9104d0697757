#pragma once
// The print preview of the characteristics chart: Qt's preview dialog with
// its printer choice and set-up, page orientation, margins and zoom, and a
// bar of our own where the operator moves and sizes the chart on the page
// and chooses its detail. Every page it shows or prints is the chart drawn
// by TChart::Render into the placed rectangle.

#include <QPrintPreviewDialog>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;
class QSlider;
class QSpinBox;

namespace platform {
class TChart;
}

namespace gx514 {

// Where the chart stands on the page, in percent of the page's printable
// area, and how finely it is drawn.
struct TChartPlacement {
    int Left = 0;
    int Top = 0;
    int Width = 100;
    int Height = 100;
    // 100: the chart as on the screen's scale. Above, it is laid out on a
    // larger area and drawn smaller into its place: finer text and lines,
    // more room for the plot; below, coarser.
    int Detail = 100;
    bool operator==(const TChartPlacement&) const = default;
};

constexpr int MinimumDetail = 50;
constexpr int MaximumDetail = 300;
// The chart is never smaller than this, in percent of the page.
constexpr int MinimumExtent = 10;

// The chart's rectangle on `page`; a chart that would leave the page is
// moved back onto it, and sized to fit when it is larger.
QRect PlaceOnPage(const QRect& page, const TChartPlacement& placement);

// Draws the chart into its place on `page` (device pixels of the painter).
void DrawChartOnPage(const platform::TChart& chart, QPainter& painter, const QRect& page,
                     const TChartPlacement& placement);

// The bar of the preview: position, size and detail. Changed runs after
// every change the operator makes.
class TChartPlacementBar : public QWidget {
    Q_OBJECT
public:
    explicit TChartPlacementBar(QWidget* parent = nullptr);
    TChartPlacement Placement() const;
    std::function<void()> Changed;

    QSpinBox *EditLeft, *EditTop, *EditWidth, *EditHeight;
    QSlider* Detail;
};

// "Druckvorschau - Durchlasskennlinie" on `chart`; the chart must outlive it.
// The bar is the dialog's child of type TChartPlacementBar. A print that
// cannot start (no printer, a file that cannot be made) is told with ShowError.
std::unique_ptr<QPrintPreviewDialog> MakeChartPreview(const platform::TChart& chart, QWidget* parent = nullptr);

// Shows the preview modally (the operator prints or closes it there).
void RunChartPreview(const platform::TChart& chart, QWidget* parent = nullptr);

}  // namespace gx514
