#pragma once
// The device under test of the pulse test bench: an IGBT-like switch. With the
// gate at Vge and the collector current forced to Ic,
//
//   Isat = k * (Vge - Vth)^2            (0 at or below the threshold)
//   Vce  = Vknee + Ron * Ic + Vsat * Ic / (Isat - Ic)     for 0 < Ic < Isat
//
// limited to the compliance voltage of the current source, which is also
// what it reaches at or beyond Isat. Without current the collector sits at 0.
// Vce falls as Vge rises, so a bisection on the gate voltage converges.

#include <cstdint>

namespace qv7emu {

struct TIgbtParameters {
    double KneeVolts = 0.8;
    double OnResistanceOhms = 0.01;
    double ThresholdVolts = 5.5;
    double TransconductanceAPerV2 = 10;  // k
    double SaturationVolts = 0.5;        // Vsat, the steepness near Isat
    double ComplianceVolts = 18;
    double NoiseVolts = 0.004;  // peak of the seeded noise on Vce
    std::uint64_t Seed = 1;
};

class TIgbtModel {
public:
    explicit TIgbtModel(const TIgbtParameters& p = {}) : p_(p) {}

    const TIgbtParameters& Parameters() const { return p_; }
    double SaturationCurrent(double vge) const;
    // The noise-free collector voltage.
    double Vce(double vge, double ic) const;
    // The noise at an instant of a channel: uniform within +-NoiseVolts, the
    // same for the same seed, channel and time.
    double Noise(int channel, double seconds) const;

private:
    TIgbtParameters p_;
};

}  // namespace qv7emu
