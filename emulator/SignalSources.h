#pragma once
// The analogue inputs of the emulated oscilloscope: per channel a constant
// level plus a sine, and a pulse on the external trigger input at a fixed
// period. Time is in seconds of the device's clock.

#include <array>
#include <memory>
#include <optional>

namespace qv7emu {

// Equipment wired to the inputs (the pulse test bench): its outputs add to the
// channel levels and its trigger pulses reach the external input. An object
// does not change once the device holds it; new outputs come as a new object,
// so the sampling needs no lock.
class IWiredInputs {
public:
    virtual ~IWiredInputs() = default;
    // Channel 1..4.
    virtual double Volts(int ch, double seconds) const = 0;
    // The first trigger pulse at or after the time, if any.
    virtual std::optional<double> NextTrigger(double seconds) const = 0;
};

struct TSine {
    double Amplitude = 0;  // volts, peak
    double Hz = 0;
};

struct TSignalSources {
    std::array<double, 4> Dc{};
    std::array<TSine, 4> Sine{};
    // A pulse on the external trigger input every this many milliseconds
    // (the first one period after the device started); 0 for none.
    double ExternalPeriodMs = 0;
    std::shared_ptr<const IWiredInputs> Wired;

    // Channel 1..4.
    double Volts(int ch, double seconds) const;
    // The slowest sine frequency of the channels, 0 when every input is constant.
    double SlowestSineHz() const;
    // The first external pulse at or after the time (periodic or wired); none without pulses.
    std::optional<double> NextExternalPulse(double seconds) const;
};

}  // namespace qv7emu
