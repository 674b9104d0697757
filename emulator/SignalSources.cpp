/*
 * Evaluates the emulated inputs at a device time: a channel's voltage adds its constant, its sine
 * and any wired output, and the next external pulse is the earlier of the wired and the periodic
 * one.
 */
#include "emulator/SignalSources.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv7emu {

double TSignalSources::Volts(int ch, double seconds) const
{
    if (ch < 1 || ch > 4)
        return 0;
    const auto k = static_cast<std::size_t>(ch - 1);
    double v = Dc[k];
    if (Sine[k].Amplitude != 0 && Sine[k].Hz > 0)
        v += Sine[k].Amplitude * std::sin(2 * std::numbers::pi * Sine[k].Hz * seconds);
    if (Wired)
        v += Wired->Volts(ch, seconds);
    return v;
}

double TSignalSources::SlowestSineHz() const
{
    double slowest = 0;
    for (const auto& s : Sine)
        if (s.Amplitude != 0 && s.Hz > 0 && (slowest == 0 || s.Hz < slowest))
            slowest = s.Hz;
    return slowest;
}

std::optional<double> TSignalSources::NextExternalPulse(double seconds) const
{
    std::optional<double> next = Wired ? Wired->NextTrigger(seconds) : std::nullopt;
    if (!(ExternalPeriodMs > 0))
        return next;
    const double period = ExternalPeriodMs / 1000.0;
    // With a 10 ms period at 0.025 s, ceil(2.5) = 3 gives 0.030 s; at 0 s the max gives 0.010 s;
    // the 1e-9 keeps a pulse due exactly at the time.
    const double periodic = std::max(1.0, std::ceil(seconds / period - 1e-9)) * period;
    return next ? std::min(*next, periodic) : periodic;
}

}  // namespace qv7emu
