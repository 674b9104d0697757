#pragma once
// The instrument-wide settings the callers choose, as plain values: the
// timebase and the trigger. The instrument object holds one of each and
// changes them only through its setters, which limit the values and re-arm a
// running measurement; everyone else reads them.

#include "base/Global.h"

#include <cstdint>

namespace qv7 {

struct TTimebaseSettings {
    // Hz; the construction sets 25 MHz through the setter.
    double SampleFrequency = 0.0;
    std::uint32_t RecordLength = 512;
    // Samples before the trigger; never more than the record length.
    std::uint32_t PreSamples = 256;
    bool ExternalClock = false;

    std::uint32_t PostSamples() const { return RecordLength - PreSamples; }
    bool operator==(const TTimebaseSettings&) const = default;
};

struct TTriggerSettings {
    TTrigSource Source = TTrigSource::tsUnknown;
    // Bits 0-3 channels 1-4, bit 63 the external input.
    std::uint64_t AndMask = 0;
    std::uint64_t OrMask = 0;
    // 0 or 1; the trigger mode of the external input.
    std::uint8_t ExternalMode = 1;
    // Seconds: 0 forces the trigger at once; a negative time-out, or the
    // longest one, waits for ever.
    double TimeOut = 0.0;

    bool operator==(const TTriggerSettings&) const = default;
};

}  // namespace qv7
