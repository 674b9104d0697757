#pragma once
// The print preview of the characteristics chart: Qt's preview dialog with
// its printer choice and set-up, page orientation and zoom; every page it
// shows or prints is the chart drawn by TChart::Print.

#include <QPrintPreviewDialog>

#include <memory>

namespace platform {
class TChart;
}

namespace gx514 {

// "Druckvorschau - Durchlasskennlinie" on `chart`; the chart must outlive it.
std::unique_ptr<QPrintPreviewDialog> MakeChartPreview(const platform::TChart& chart, QWidget* parent = nullptr);

// Shows the preview modally (the operator prints or closes it there).
void RunChartPreview(const platform::TChart& chart, QWidget* parent = nullptr);

}  // namespace gx514
