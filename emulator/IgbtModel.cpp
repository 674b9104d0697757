/*
 * Evaluates the header's switch model: a square-law saturation current from the gate overdrive,
 * the collector voltage derived from it, and a repeatable noise term hashed from seed, channel and
 * time.
 */
#include "emulator/IgbtModel.h"

#include <algorithm>
#include <cmath>

namespace qv7emu {

namespace {

std::uint64_t SplitMix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

double TIgbtModel::SaturationCurrent(double vge) const
{
    const double overdrive = vge - p_.ThresholdVolts;
    // With the defaults, Vge 7.5 V gives an overdrive of 2 V and 10 * 2 * 2 = 40 A.
    return overdrive > 0 ? p_.TransconductanceAPerV2 * overdrive * overdrive : 0.0;
}

double TIgbtModel::Vce(double vge, double ic) const
{
    if (!(ic > 0))
        return 0;
    const double isat = SaturationCurrent(vge);
    if (ic >= isat)
        return p_.ComplianceVolts;
    // Defaults, Vge 7.5 V, Ic 20 A, Isat 40 A: 0.8 + 0.2 + 0.5 * 20 / 20 = 1.5 V.
    const double v = p_.KneeVolts + p_.OnResistanceOhms * ic + p_.SaturationVolts * ic / (isat - ic);
    return std::min(v, p_.ComplianceVolts);
}

double TIgbtModel::Noise(int channel, double seconds) const
{
    if (!(p_.NoiseVolts > 0))
        return 0;
    // Keyed by the nanosecond, so that every read of a sample sees the same value.
    const auto ns = static_cast<std::uint64_t>(std::llround(seconds * 1e9));
    // The channel goes into the top bits, so channels at one instant get different values.
    const std::uint64_t h = SplitMix(p_.Seed ^ SplitMix(ns ^ (static_cast<std::uint64_t>(channel) << 60)));
    const double unit = static_cast<double>(h >> 11) / 9007199254740992.0;  // [0, 1)
    return (2 * unit - 1) * p_.NoiseVolts;
}

}  // namespace qv7emu
