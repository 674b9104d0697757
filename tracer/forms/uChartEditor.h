#pragma once
// The chart editor ("Grafik Setup", a double click on the raw-waveform
// chart): visibility, colour and title of every series and the range and
// label step of every visible axis of one chart. Nothing reaches the chart
// before OK; OK is refused, with a message, while an edited axis cannot be
// scaled. Axes the operator left alone keep their exact values. A series
// whose look has an owner other than the chart (the curve family) is set
// through that owner: the editor hands every series' look to a function.

#include "platform/widgets/Chart.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace gx514 {

// Takes the look the operator gave a series (title, colour, visibility).
using TApplySeriesStyle = std::function<void(int series, const platform::TSeriesStyle& style)>;

class TChartEditor : public QDialog {
    Q_OBJECT
public:
    // Without `apply` the chart takes the looks itself.
    explicit TChartEditor(platform::TChart& chart, QWidget* parent = nullptr, TApplySeriesStyle apply = {});

    struct TSeriesRow {
        QCheckBox* Visible;
        QLineEdit* Title;
        QPushButton* Color;  // opens a colour dialog
        QColor Chosen;
    };
    struct TAxisRow {
        platform::TAxisId Axis;
        QDoubleSpinBox *Minimum, *Maximum, *Increment;
        bool Edited = false;
    };
    std::vector<TSeriesRow> SeriesRows;  // one per series, in the chart's order
    std::vector<TAxisRow> AxisRows;      // the chart's visible axes

    void accept() override;

private:
    void PickColor(std::size_t row);

    platform::TChart& chart_;
    TApplySeriesStyle apply_;
};

// Shows the editor for `chart` modally.
void ShowChartEditor(platform::TChart& chart, QWidget* parent, TApplySeriesStyle apply = {});

}  // namespace gx514
