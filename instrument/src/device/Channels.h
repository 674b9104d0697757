#pragma once
// The per-channel record of the instrument object and the fixed tables of the
// analogue front ends: ranges, range bytes, front-end addresses, DAC
// selectors, auto-range thresholds, settle counts and trigger kinds.

#include <array>
#include <cstdint>

namespace qv7 {

constexpr int VoltageRangeCount = 9;
// Full-scale volts by range index.
constexpr std::array<double, VoltageRangeCount> VoltageRanges = {0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80};
constexpr std::uint16_t DefaultRangeIndex = 8;  // 80 V
constexpr std::uint32_t DefaultCouplingCode = 2;
constexpr std::uint32_t CouplingCodeOne = 1;

// The range/coupling switch: the byte by range index, 0x40 added for coupling code 1.
constexpr std::array<std::uint8_t, VoltageRangeCount> FrontEndRangeBytes = {0x12, 0x22, 0x02, 0x14, 0x24,
                                                                            0x04, 0x18, 0x28, 0x08};
constexpr std::uint8_t CouplingOneRangeBit = 0x40;
// Device addresses of the range switches of channels 1-4.
constexpr std::array<std::uint8_t, 4> FrontEndRangeDevices = {0x7F, 0xBF, 0xDF, 0xEF};
// DAC devices: one word for every channel, or three words per pair of channels.
constexpr std::uint8_t DacDeviceOneWord = 0xF0;
constexpr std::uint8_t DacDeviceChannels12 = 0xF7;
constexpr std::uint8_t DacDeviceChannels34 = 0xFB;
// Selectors ORed into the three DAC words: channels 1 and 3, channels 2 and 4.
constexpr std::array<std::uint16_t, 3> DacSelectorsOdd = {0x0000, 0x0400, 0x0200};
constexpr std::array<std::uint16_t, 3> DacSelectorsEven = {0x0100, 0x0500, 0x0300};

// Auto-range thresholds in sample words, by range index.
struct TThresholdRows {
    std::array<std::uint16_t, VoltageRangeCount> OverloadUpper;
    std::array<std::uint16_t, VoltageRangeCount> OverloadLower;
    std::array<std::uint16_t, VoltageRangeCount> SmallerRangeUpper;
    std::array<std::uint16_t, VoltageRangeCount> SmallerRangeLower;
};
constexpr TThresholdRows VoltageThresholds = {
    {0xF666, 0xF666, 0xF666, 0xF666, 0xF666, 0xF666, 0xF666, 0xF666, 0xF666},
    {0x099A, 0x099A, 0x099A, 0x099A, 0x099A, 0x099A, 0x099A, 0x099A, 0x099A},
    {0xAF5C, 0xAF5C, 0xAF5C, 0xA5E3, 0xAF5C, 0xAF5C, 0xA5E3, 0xAF5C, 0xAF5C},
    {0x50A4, 0x50A4, 0x50A4, 0x5A1D, 0x50A4, 0x50A4, 0x5A1D, 0x50A4, 0x50A4},
};

// How many records a channel needs to settle after its range changed, by range index.
constexpr std::array<std::uint8_t, 12> RangeSettleCounts = {5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2};

// Trigger-kind byte of the settings block, by trigger mode 0-10.
constexpr std::array<std::uint8_t, 11> TriggerKindBytes = {0x01, 0x02, 0x01, 0x05, 0x01, 0x01,
                                                           0x01, 0x01, 0x0D, 0x1D, 0x3D};

// A calibration table entry belongs to calibration index + 3.
constexpr int CalibrationEntryOffset = 3;

// What the callers choose for one channel; the auto ranging also moves the
// range index.
struct TChannelSettings {
    bool Enabled = false;  // from the measure mode
    std::uint32_t CouplingCode = DefaultCouplingCode;
    std::uint16_t RangeIndex = DefaultRangeIndex;
    bool AutoRanging = false;
    std::uint32_t TriggerLevelWord = 0x8000;
    std::uint32_t TriggerHysteresisWord = 8192;
    std::uint8_t TriggerMode = 0;  // 0-10

    bool operator==(const TChannelSettings&) const = default;
};

// A channel: its settings, and the tables and working values the settings
// and the calibration give.
struct TChannel {
    TChannelSettings Settings;
    std::uint32_t TriggerWord1 = 0;
    std::uint32_t TriggerWord2 = 0;
    std::int32_t AutoRangeStep = 1;
    std::uint8_t SettleCount = 3;
    std::int32_t NumberOfRanges = VoltageRangeCount;
    std::array<double, VoltageRangeCount> Ranges = VoltageRanges;
    std::array<std::uint16_t, VoltageRangeCount> GainCorrection{};
    std::array<double, VoltageRangeCount> VoltsPerCount{};
    TThresholdRows Thresholds = VoltageThresholds;
    std::array<std::uint16_t, VoltageRangeCount> CalibrationIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Set by the sample reader for the auto ranging.
    bool Overload = false;
    bool UnderRange = false;

    int SafeRangeIndex() const
    {
        return Settings.RangeIndex < NumberOfRanges ? Settings.RangeIndex : NumberOfRanges - 1;
    }
    double FullScale() const { return Ranges[static_cast<std::size_t>(SafeRangeIndex())]; }
};

// Bit 15 becomes bit 0, bit 14 bit 1, and so on: the DAC takes its words
// least significant bit first.
constexpr std::uint16_t ReverseWordBits(std::uint16_t w)
{
    std::uint16_t r = 0;
    for (int i = 0; i < 16; ++i)
        if (w & (1u << i))
            r = static_cast<std::uint16_t>(r | (1u << (15 - i)));
    return r;
}

template <typename T>
constexpr T ClampValue(T value, T low, T high)
{
    return value < low ? low : value > high ? high : value;
}

}  // namespace qv7
