/*
 * Converts the stored acquisition timing into the setup dialog's fields in ms and MHz, clamped to
 * the group's ranges, and back into whole ns and Hz. WriteScopeSetupSettings then writes the
 * AfterSetup keys.
 */
#include "tracer/core/ScopeSetup.h"

#include <algorithm>
#include <cmath>

namespace gx514 {

namespace {

constexpr double kMega = 1000000.0;

double Clamp(double value, TFieldRange range)
{
    return std::clamp(value, range.Minimum, range.Maximum);
}

// Nearest whole number, halves to the even one (the default rounding mode).
long long RoundHalfEven(double value)
{
    return std::llrint(value);
}

}  // namespace

TScopeSetupFields ShownFields(const TAcquisitionSettings& a)
{
    TScopeSetupFields f;
    // Example: Samplerate_Hz 25000000 shows as 20 MHz, the top of the range, and TriggerOffset 0
    // shows as 1.
    f.TBase_ms = Clamp(a.SampleTime_ns / kMega, kTBaseRange);
    f.SampleRate_MHz = Clamp(a.Samplerate_Hz / kMega, kSampleRateRange);
    f.Pretrigger = Clamp(a.TriggerOffset, kPretriggerRange);
    f.Oversample = int(Clamp(a.Oversampling, kOversampleRange));
    return f;
}

void TakeFields(const TScopeSetupFields& f, TAcquisitionSettings& a)
{
    a.SampleTime_ns = int(RoundHalfEven(f.TBase_ms * kMega));
    a.Samplerate_Hz = std::uint32_t(RoundHalfEven(f.SampleRate_MHz * kMega));
    a.Oversampling = f.Oversample;
    // Truncation toward zero, so 9.9 is stored as 9.
    a.TriggerOffset = int(std::trunc(f.Pretrigger));
}

void WriteScopeSetupSettings(const TMainSettings& s)
{
    WriteKeys(s, AfterSetup);
}

}  // namespace gx514
