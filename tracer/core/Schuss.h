#pragma once
// One converted shot and the conversion of a record's raw words into it.

#include "tracer/core/Calibration.h"

#include <cstdint>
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

}  // namespace gx514
