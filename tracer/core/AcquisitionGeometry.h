#pragma once
// The acquisition settings and how a block record is laid out: sample
// frequency, samples of the span, pre-trigger samples, record length.
//
// The record holds the span after a pre-trigger share and again that share
// after the span (record = n + 2 x pre, post-trigger samples = n + pre). The
// instrument holds at most GetMaxRecordLength samples, so the geometry takes
// the highest sample frequency the instrument offers at which that record
// fits, instead of asking for a record the instrument would refuse.

#include <cstdint>
#include <functional>
#include <optional>

namespace gx514 {

// Section Betriebsart; defaults as the program ships.
struct TAcquisitionSettings {
    std::uint8_t Triggersource = 4;
    std::uint8_t TriggerMode = 0;
    int TriggerOffset = 10;                  // pre-trigger share, percent of the span
    std::uint32_t Samplerate_Hz = 50000000;  // the operator's; 0 asks for the highest on offer
    int SampleTime_ns = 10000000;            // span to record
    int Oversampling = 1;                    // samples averaged into one point
    int Messpunkt_Offset = 10;               // us before the end of the load pulse
    std::uint8_t ADCResolution = 12;         // replaced by what the instrument reports
    bool operator==(const TAcquisitionSettings&) const = default;
};

// Reads the keys in the order the main window does, creating missing ones.
TAcquisitionSettings ReadAcquisitionSettings();

struct TGeometryRequest {
    std::uint32_t RequestedHz = 50000000;
    std::uint32_t MaxSampleHz = 50000000;  // GetMaxSampleFrequency
    std::int64_t SampleTimeNs = 10000000;
    int TriggerOffsetPercent = 10;          // taken within 0..100
    std::int64_t MaxRecordLength = 131072;  // GetMaxRecordLength
};

struct TGeometry {
    std::uint32_t SampleHz = 0;
    std::int64_t SpanSamples = 0;   // n
    std::int64_t PreTrigger = 0;    // as computed; the instrument's own count is taken after setting
    std::int64_t RecordLength = 0;  // n + 2 x pre
    std::int64_t PostSamples = 0;   // n + pre
    bool operator==(const TGeometry&) const = default;
};

// The layout at a sample frequency the instrument has set.
TGeometry GeometryAt(std::uint32_t sampleHz, std::int64_t sampleTimeNs, int triggerOffsetPercent);

// Sets frequencies through `setFrequency` (request in, frequency obtained
// out, 0 when the instrument gives none) until the record fits, starting
// from the requested frequency (the highest on offer when none is named). Nothing when
// no frequency gives a record of at least one sample that fits.
std::optional<TGeometry> FitGeometry(const TGeometryRequest& request,
                                     const std::function<std::uint32_t(std::uint32_t)>& setFrequency);

}  // namespace gx514
