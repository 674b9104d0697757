#pragma once
// The device under test of the pulse test bench: an IGBT-like switch. With the
// gate at Vge and the collector current forced to Ic,
//
//   Isat = k * (Vge - Vth)^2            (0 at or below the threshold)
//   Vce  = Vknee + Ron * Ic + Vsat * Ic / (Isat - Ic)     for 0 < Ic < Isat
//
// limited to the voltage limit (compliance) of the pulse device's current
// source, which is also what it reaches at or beyond Isat; the source keeps
// the set current. Without current the collector sits at 0. Vce falls as Vge
// rises, so a bisection on the gate voltage converges.

#include <cstdint>

namespace qv7emu {

struct TIgbtParameters {
    double KneeVolts = 0.8;
    double OnResistanceOhms = 0.01;
    double ThresholdVolts = 5.5;
    double TransconductanceAPerV2 = 10;  // k
    double SaturationVolts = 0.5;        // Vsat, the steepness near Isat
    // The pulse device's voltage limit. With its noise it stays inside the
    // 20 V measuring range: above the 19.8 V (99 %) at which the program ends
    // an output series and below the 19.976 V at which the oscilloscope's
    // range overflows with the bench's wiring, so that a series driven into
    // the limit ends on the program's own stop instead of pulsing on at it.
    double ComplianceVolts = 19.9;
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
