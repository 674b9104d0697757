/*
 * Turns three channels of raw 16-bit words into calibrated voltage, current and gate traces with a
 * moving average over Oversampling samples. It also averages each trace over a measuring window
 * given in ms after the trigger. ShotConversion builds that window from the load pulse, and the
 * reader adds the pre-trigger count and sample rate before ConvertShot runs. TShotRecords hands
 * out the record the next conversion may overwrite.
 */
#include "tracer/core/Schuss.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gx514 {

namespace {

constexpr std::int64_t ZeroWord = 32768;
// The device's full range spans 65535 steps, not 65536.
constexpr double FullScaleSteps = 65535.0;

}  // namespace

bool ConvertShot(std::span<const std::uint16_t> voltage, std::span<const std::uint16_t> current,
                 std::span<const std::uint16_t> gate, const TConversion& c, TSchuss& shot)
{
    // Channels of unequal length are cut to the shortest.
    const std::size_t samples = std::min({voltage.size(), current.size(), gate.size()});
    const std::size_t n = std::size_t(std::max(c.Oversampling, 1));
    const double nan = std::numeric_limits<double>::quiet_NaN();

    shot.CurrentOverflow = false;
    shot.VoltageOverflow = false;
    shot.MeasureIndex = -1;
    // Every result is reset first, so a conversion that fails never leaves the previous shot's
    // values.
    shot.Current = shot.Voltage = shot.GateVoltage = nan;
    shot.LastTime = 0;

    // A moving average of n samples yields samples - n + 1 points. For example, 10 samples at n 4
    // give 7 points, and fewer than n samples give none.
    const std::size_t points = samples >= n ? samples - n + 1 : 0;
    shot.Points = int(points);
    shot.VoltageData.resize(points);
    shot.CurrentData.resize(points);
    shot.GateData.resize(points);
    shot.TimeData.resize(points);
    if (points == 0 || c.SampleHz == 0)
        return false;

    // The sum of n centred words times this factor is their mean scaled to the range. With n 1,
    // full range 10 and word 65535 this gives 10*2/65535*32767, about 9.9998, plus the offset.
    const double kV = c.Calibration.VoltageFullRange * 2 / FullScaleSteps / double(n);
    const double kI = c.Calibration.CurrentFullRange * 2 / FullScaleSteps / double(n);
    const double kG = c.Calibration.GateFullRange * 2 / FullScaleSteps / double(n);
    const double msPerSample = 1000.0 / double(c.SampleHz);

    std::int64_t sumV = 0, sumI = 0, sumG = 0;
    double windowV = 0, windowI = 0, windowG = 0, windowIndex = 0;
    std::int64_t windowCount = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        sumV += std::int64_t(voltage[i]) - ZeroWord;
        sumI += std::int64_t(current[i]) - ZeroWord;
        sumG += std::int64_t(gate[i]) - ZeroWord;
        if (voltage[i] > OverflowWord)
            shot.VoltageOverflow = true;
        if (current[i] > OverflowWord)
            shot.CurrentOverflow = true;
        if (i + 1 < n)
            continue;
        const std::size_t j = i + 1 - n;
        const double v = c.Calibration.VoltageOffset + kV * double(sumV);
        const double a = c.Calibration.CurrentOffset + kI * double(sumI);
        const double g = c.Calibration.GateOffset + kG * double(sumG);
        // The time belongs to the window's last sample i. At 20 MHz with 100 pre-trigger samples,
        // i 103 lies 0.00015 ms after the trigger.
        const double t = (double(std::int64_t(i)) - double(c.PreTrigger)) * msPerSample;
        shot.VoltageData[j] = v;
        shot.CurrentData[j] = a;
        shot.GateData[j] = g;
        shot.TimeData[j] = t;
        if (c.WindowStartMs < t && t < c.WindowEndMs) {
            windowV += v;
            windowI += a;
            windowG += g;
            windowIndex += double(j);
            ++windowCount;
        }
        // The oldest sample leaves the sums only after its point is written, so the next pass adds
        // one sample and holds exactly n again.
        const std::size_t oldest = j;
        sumV -= std::int64_t(voltage[oldest]) - ZeroWord;
        sumI -= std::int64_t(current[oldest]) - ZeroWord;
        sumG -= std::int64_t(gate[oldest]) - ZeroWord;
    }
    shot.LastTime = shot.TimeData[points - 1];
    if (windowCount == 0)
        return false;
    const double count = double(windowCount);
    shot.MeasureIndex = int(std::nearbyint(windowIndex / count));
    shot.Voltage = windowV / count;
    shot.Current = windowI / count;
    shot.GateVoltage = windowG / count;
    return true;
}

TConversion ShotConversion(const TActiveCalibration& calibration, int oversampling, double loadDurationUs,
                           int measurePointOffsetUs)
{
    constexpr int WindowUs = 10;
    TConversion c;
    c.Calibration = calibration;
    c.Oversampling = oversampling;
    // The duration is truncated: 250.7 us with offset 20 gives a window from 0.230 to 0.240 ms.
    const int windowStartUs = int(loadDurationUs) - measurePointOffsetUs;
    c.WindowStartMs = windowStartUs / 1000.0;
    c.WindowEndMs = (windowStartUs + WindowUs) / 1000.0;
    return c;
}

std::shared_ptr<TSchuss> TShotRecords::Free()
{
    for (std::shared_ptr<TSchuss>& r : records_) {
        if (r && r == last_)
            continue;
        // A slot still shared with a view gets a new record, and the view keeps the old one.
        if (!r || r.use_count() != 1)
            r = std::make_shared<TSchuss>();
        return r;
    }
    // Reached only when both slots hold the record read last.
    return records_[0] = std::make_shared<TSchuss>();
}

}  // namespace gx514
