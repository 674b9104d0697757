#pragma once
// The per-channel record as far as identification and the information exports
// use it: range and coupling state, and the voltage range table.

#include <array>
#include <cstdint>

namespace qv7 {

constexpr int VoltageRangeCount = 9;
// Full-scale volts by range index.
constexpr std::array<double, VoltageRangeCount> VoltageRanges = {0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80};
constexpr std::uint16_t DefaultRangeIndex = 8; // 80 V
constexpr std::uint32_t DefaultCouplingCode = 2;

struct TChannel {
    std::uint32_t CouplingCode = DefaultCouplingCode;
    std::uint16_t RangeIndex = DefaultRangeIndex;
    bool AutoRanging = false;

    double FullScale() const { return VoltageRanges[RangeIndex < VoltageRangeCount ? RangeIndex : DefaultRangeIndex]; }
};

} // namespace qv7
