/*
 * Maps a requested sample frequency to a clock setting and back. FindClockDivider clamps the
 * request and uses the undivided or halved base above 25 MHz. Otherwise it uses a fixed divider
 * when one matches exactly, or else searches dividers followed by the 16-bit counter for the
 * nearest output. ClockFrequency decodes a setting into Hz.
 */
#include "device/ClockDivider.h"

#include <cmath>

namespace qv7 {

TClockSetting FindClockDivider(double& x)
{
    TClockSetting s;
    // NaN would slip through the comparisons below; it is taken as the lowest clock.
    if (!(x >= MinClockHz))
        x = MinClockHz;
    if (x > MaxClockHz)
        x = MaxClockHz;
    if (x >= 50000000.0) {
        x = 50000000.0;
        return {0, 0};
    }
    if (x >= 25000000.0) {
        x = 25000000.0;
        return {0x22, 0};
    }
    // Comparing twice x with 100 MHz / D[j] is comparing x with 50 MHz / D[j]; an exact match gets
    // code 0x20 + 2j without the counter, and x stays unchanged.
    const double twice = 2 * x;
    for (int j = 0; j < 16; ++j)
        if (twice == MaxClockHz / ClockDividers[static_cast<std::size_t>(j)])
            return {static_cast<std::uint8_t>(0x20 + 2 * j), 0};

    int i = 16;
    for (int k = 1; k <= 15; ++k)
        if (twice >= MaxClockHz / ClockDividers[static_cast<std::size_t>(k)]) {
            i = k;
            break;
        }
    if (i > 1)
        --i;
    int e = 0;
    for (int k = 15; k >= 1; --k)
        if (MaxClockHz / ClockDividers[static_cast<std::size_t>(k)] / twice >= 65536) {
            e = k;
            break;
        }
    e = std::min(e + 1, 15);

    double bestError = MaxClockHz;
    double best = 0;
    s.Code = static_cast<std::uint8_t>(0x40 + 2 * e);
    // Example: x = 1000 Hz gives e = 1 and i = 12. At k = 1, 25 MHz divided by 25000 hits 1000 Hz
    // exactly, so the code is 0x42 with Count 24999, and later equal errors do not replace it.
    for (int k = e; k <= i; ++k) {
        const double base = BaseClockHz / ClockDividers[static_cast<std::size_t>(k)];
        // The counter holds 16 bits; a quotient that rounds to 65536 or to 0
        // would wrap and divide by zero, so it is kept within the counter.
        const double q = std::nearbyint(base / x);
        const double m = q < 1 ? 1 : q > 65535 ? 65535 : q;
        const double fk = base / m;
        if (std::fabs(fk - x) < bestError) {
            bestError = std::fabs(fk - x);
            best = fk;
            s.Code = static_cast<std::uint8_t>(0x40 + 2 * k);
            if (ClockDividers[static_cast<std::size_t>(k)] == 5 || m > 1)
                s.Count = static_cast<std::uint16_t>(m - 1);
            else if (k == 1)
                s.Code = 0x22;
        }
    }
    x = best;
    return s;
}

double ClockFrequency(const TClockSetting& s)
{
    // Bit 0 is dropped; the low five bits hold twice the divider index for both the 0x20 and 0x40
    // codes.
    const std::uint8_t code = s.Code & 0xFE;
    if (code == 0)
        return BaseClockHz;
    const std::size_t index = (code & 0x1F) / 2;
    if (index >= ClockDividers.size())
        return 0;
    const double base = BaseClockHz / ClockDividers[index];
    if (code & 0x40)
        return base / (static_cast<double>(s.Count) + 1);
    return base;
}

}  // namespace qv7
