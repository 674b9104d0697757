/*
 * Keeps the active calibration and the chart axes on the same ranges. Each entry point that gets a
 * voltage range rebuilds the active calibration from the link's calibration and the link's current
 * range index, and hands that same pair of ranges to the axes.
 */
#include "tracer/core/MeasuringRanges.h"

#include "tracer/core/DeviceLink.h"

namespace gx514 {

TMeasuringRanges::TMeasuringRanges(const TDeviceLink& link, TChartAxes& axes) : link_(link), axes_(axes) {}

void TMeasuringRanges::TakeCalibration(int voltageRange)
{
    active_ = TakeActiveCalibration(link_.Calibration(), voltageRange, link_.CurrentRangeIndex());
}

void TMeasuringRanges::Start(int voltageRange)
{
    TakeCalibration(voltageRange);
    axes_.Start(voltageRange, link_.CurrentRangeIndex());
}

bool TMeasuringRanges::Arm(int voltageRange, const std::function<bool(TActiveCalibration&)>& configure)
{
    TakeCalibration(voltageRange);
    axes_.FollowRanges(voltageRange, link_.CurrentRangeIndex());
    // `configure` may change the calibration it gets, such as the sensitivities the instrument
    // took; what it returns is Arm's answer.
    return configure(active_);
}

void TMeasuringRanges::SelectVoltageRange(int voltageRange)
{
    axes_.TakeVoltageRange(voltageRange);
    TakeCalibration(voltageRange);
}

double TMeasuringRanges::VoltageFullRange(int voltageRange) const
{
    return link_.Calibration().ADC_V[std::size_t(ClampRange(voltageRange))].FullRange;
}

const TAxesLayout& TMeasuringRanges::UpdateAxes(bool transferMode)
{
    return axes_.Update(link_.CurrentRangeIndex(), transferMode);
}

}  // namespace gx514
