#pragma once
// The measuring ranges and what follows from them: the active calibration
// (the rows the acquisition is armed and its records converted with) and the
// chart axes' rows. The voltage range is the operator's, the current range
// the device's, as its last "G" reply named it. Everything that turns ranges
// into calibration rows or scale rows goes through here, so the acquisition
// and the axes never stand on different ranges.

#include "tracer/core/AxisScaling.h"
#include "tracer/core/Calibration.h"

#include <functional>

namespace gx514 {

class TDeviceLink;

class TMeasuringRanges {
public:
    // The link (calibration, current range) and the axes belong to the
    // owner and must outlive this.
    TMeasuringRanges(const TDeviceLink& link, TChartAxes& axes);

    // At creation, with the stored voltage range: the axes' rows as their
    // Start takes them (the current row pending until the first update).
    void Start(int voltageRange);
    // Arming: the active calibration of the present ranges, handed to
    // `configure`, which arms the acquisition with it and may set the
    // sensitivities the instrument took; its answer. The axes take the row
    // of a range that changed since the last arming and keep the rows the
    // operator chose otherwise.
    bool Arm(int voltageRange, const std::function<bool(TActiveCalibration&)>& configure);
    // The operator picked a voltage range: its calibration and its axis row at once.
    void SelectVoltageRange(int voltageRange);
    // The device runs another current range: the axes' next update takes its row.
    void CurrentRangeChanged() { axes_.CurrentRangeChanged(); }
    // The full range of a voltage range in the link's calibration as it
    // stands, V (what a record's voltage is held against).
    double VoltageFullRange(int voltageRange) const;
    // The axes to show now, for the device's present current range.
    const TAxesLayout& UpdateAxes(bool transferMode);

    // What the last Start, Arm or SelectVoltageRange took: a "K" reply
    // since then counts from the next arming, as the record armed before it
    // is converted with the rows it was armed with.
    const TActiveCalibration& Active() const { return active_; }

private:
    void TakeCalibration(int voltageRange);

    const TDeviceLink& link_;
    TChartAxes& axes_;
    TActiveCalibration active_;
};

}  // namespace gx514
