#pragma once
// The sample clock: a 50 MHz base divided by one of sixteen fixed dividers,
// optionally followed by a 16-bit counter.

#include <array>
#include <cstdint>

namespace qv7 {

constexpr double BaseClockHz = 50000000.0;
constexpr std::array<double, 16> ClockDividers = {1,   2,   4,    5,     10,    20,     40,      80,
                                                  160, 640, 2560, 10240, 40960, 163840, 2621440, 41943040};
constexpr double MinClockHz = 7.275957614183426e-05;
constexpr double MaxClockHz = 100000000.0;

// Clock code: 0 the undivided base; 0x20 + 2j the base / D[j]; 0x40 + 2k the
// base / D[k] / (Count + 1). Bit 0 (external clock) is added when the block
// is sent.
struct TClockSetting {
    std::uint8_t Code = 0;
    std::uint16_t Count = 0;
};

// Finds the setting nearest to the clock frequency x (Hz) and changes x to
// the frequency obtained.
TClockSetting FindClockDivider(double& x);

// The frequency a setting gives (without the external-clock bit).
double ClockFrequency(const TClockSetting& s);

}  // namespace qv7
