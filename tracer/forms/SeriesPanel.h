#pragma once
// The series of the operator panel: the group boxes of the output
// characteristics (start, step, increment switch, maximum) and of the
// transfer characteristics (start, step, maximum, target voltage), one of
// them shown for the operating mode.

#include "tracer/core/MeasurementCycle.h"
#include "tracer/forms/PanelRows.h"

#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;

namespace gx514 {

struct TMainSettings;
struct TModeControls;

class TSeriesPanel : public QWidget {
    Q_OBJECT
public:
    explicit TSeriesPanel(QWidget* parent = nullptr);

    // The increment switch and the edits' ranges and values as the settings hold them.
    void ApplySettings(const TMainSettings& s);
    // The series edits into the settings.
    void TakeInto(TMainSettings& s) const;

    // The series edits as the measurement cycle reads them, the start values
    // in Pulse; the rest of Pulse and the panel-wide fields are left as they come.
    void TakeEdits(TSeriesEdits& e) const;
    // The target voltage as the edit shows it.
    QString TargetVoltageText() const;

    // Enabled edits, steps and the group shown for the operating mode; the
    // panel itself is hidden while neither group shows.
    void ShowMode(const TModeControls& c);

signals:
    // A start value changed, by the operator or by the program.
    void StartValueChanged();

private:
    TSpinEditRows rows_;
    QGroupBox *outputbox = nullptr, *transferbox = nullptr;
    QDoubleSpinBox *EditIncwert_A = nullptr, *EditStartwert_A = nullptr, *EditMaxStrom_A = nullptr;
    QCheckBox* Autoinc_A = nullptr;
    QDoubleSpinBox *EditIncwert_T = nullptr, *EditStartwert_T = nullptr, *EditMaxStrom_T = nullptr,
                   *EditSpannung_T = nullptr;
};

}  // namespace gx514
