#pragma once
// One converted shot and the conversion of a record's raw words into it.

#include "tracer/core/Calibration.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace gx514 {

// Raw words above this are an overflow of the channel's input.
constexpr std::uint16_t OverflowWord = 0xFFE0;

class TSchuss {
public:
    int Points = 0;
    bool CurrentOverflow = false;
    bool VoltageOverflow = false;
    // Index of the measuring point; -1 when the measuring window held no point.
    int MeasureIndex = -1;
    // Means over the measuring window; NaN when it held no point.
    double Current = 0;
    double Voltage = 0;
    double GateVoltage = 0;
    double LastTime = 0;  // ms after the trigger
    std::vector<double> VoltageData, CurrentData, GateData, TimeData;
};

struct TConversion {
    TActiveCalibration Calibration;
    int Oversampling = 1;         // below 1 counts as 1
    std::int64_t PreTrigger = 0;  // samples before the trigger
    std::uint32_t SampleHz = 0;
    double WindowStartMs = 0;  // measuring window, exclusive at both ends
    double WindowEndMs = 0;
};

// Converts the three channels (voltage, current, gate voltage; equal length)
// into `shot` in one pass with running sums over the averaging window. The
// arrays keep their capacity from shot to shot. Answers whether the measuring
// window held a point; when it did not, the shot is converted all the same but
// carries no measuring point (index -1, values NaN), never the first point's.
bool ConvertShot(std::span<const std::uint16_t> voltage, std::span<const std::uint16_t> current,
                 std::span<const std::uint16_t> gate, const TConversion& conversion, TSchuss& shot);

// The conversion of the next read: the measuring window is the 10 us that
// begin `measurePointOffsetUs` before the end of the load pulse (its
// duration taken in whole microseconds), in ms after the trigger. The read
// itself adds the record's pre-trigger samples and frequency.
TConversion ShotConversion(const TActiveCalibration& calibration, int oversampling, double loadDurationUs,
                           int measurePointOffsetUs);

// Two shot records taken in turn. The views (chart, raw view) share the
// arrays of the record they show, so the next read goes into a record no view
// holds: never the one read last, and a fresh one where a view still holds
// the other (the hidden raw view keeps the record it showed last, the chart
// the one it drew while its display flag kept later shots out).
class TShotRecords {
public:
    std::shared_ptr<TSchuss> Free();
    // The record read last, the one the chart and the raw view show; a read
    // that failed leaves the one before.
    void SetLast(std::shared_ptr<const TSchuss> shot) { last_ = std::move(shot); }
    const std::shared_ptr<const TSchuss>& Last() const { return last_; }

private:
    std::array<std::shared_ptr<TSchuss>, 2> records_;
    std::shared_ptr<const TSchuss> last_;
};

}  // namespace gx514
