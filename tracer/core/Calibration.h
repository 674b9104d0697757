#pragma once
// Calibration of the measuring channels: the rows of the voltage measuring
// ranges and of the current ranges, the gate-voltage row, and the copies in
// use for the next acquisition. The device's "K" reply supplies offsets and
// full ranges; the settings supply the chart's scale rows and the DC levels.

#include "tracer/core/ReplyParser.h"

#include <QStringList>

#include <array>
#include <cstdint>

namespace gx514 {

struct AdcRangeRow {
    double Sensitivity = 8;  // oscilloscope input range, V
    int ScaleRow = 0;        // row of the chart's axis scale table
    double Offset = 0;       // V for voltage rows, A for current rows
    double FullRange = 0;    // V or A
    bool operator==(const AdcRangeRow&) const = default;
};

constexpr int RangeCount = 4;

struct TCalibrationTables {
    std::array<AdcRangeRow, RangeCount> ADC_V{{{1, 1, 0, 2}, {2, 2, 0, 4}, {4, 3, 0, 10}, {8, 4, 0, 20}}};
    std::array<AdcRangeRow, RangeCount> ADC_A{{{8, 8, 0, 100}, {8, 9, 0, 200}, {8, 11, 0, 400}, {8, 11, 0, 800}}};
    AdcRangeRow Gate{8, 0, 0, 20};

    // Stores the 18 values of a complete "K" reply (voltages / 10000 V,
    // currents / 10 A, gate / 10000 V). Callers pass only whole replies, so
    // a reply that failed part-way never leaves a half-updated table.
    void ApplyDeviceValues(const std::array<int, CalibrationValueCount>& values);

    // The debug lines that follow a "K" reply.
    QStringList DebugLines() const;
};

// A range index limited to the table (the settings and the device may send anything).
int ClampRange(int index);

// Copies of the rows in use.
struct TActiveCalibration {
    double VoltageSensitivity = 8, VoltageOffset = 0, VoltageFullRange = 20;
    double CurrentSensitivity = 8, CurrentOffset = 0, CurrentFullRange = 400;
    double GateSensitivity = 8, GateOffset = 0, GateFullRange = 20;
};

TActiveCalibration TakeActiveCalibration(const TCalibrationTables& tables, int voltageRange, int currentRange);

// DC levels of channels 1..3 (settings ADC_V, ADC_A, ADC_VG / DC), kept in 8 bits.
struct TChannelLevels {
    std::array<std::uint8_t, 3> Dc{1, 1, 1};
};

// Reads ADC_A and ADC_V (DC, Scale_00..Scale_03) and ADC_VG/DC into the
// tables' scale rows and the levels, creating missing keys with their defaults.
void ReadCalibrationSettings(TCalibrationTables& tables, TChannelLevels& levels);

}  // namespace gx514
