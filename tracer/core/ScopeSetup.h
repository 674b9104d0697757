#pragma once
// How the setup dialog shows the acquisition timing and takes it back, and
// the settings written after it.

#include "tracer/core/MainSettings.h"

namespace gx514 {

// The numeric fields of group "ADC" as the dialog shows them.
struct TScopeSetupFields {
    double TBase_ms = 10;
    double SampleRate_MHz = 20;
    double Pretrigger = 10;
    int Oversample = 1;
    bool operator==(const TScopeSetupFields&) const = default;
};

// Field ranges of group "ADC".
struct TFieldRange {
    double Minimum, Maximum;
};
inline constexpr TFieldRange kTBaseRange{1, 100};
inline constexpr TFieldRange kSampleRateRange{1, 20};
inline constexpr TFieldRange kPretriggerRange{1, 10};
inline constexpr TFieldRange kOversampleRange{1, 10};

// Stored values in the fields' units (ms, MHz), held within the fields'
// ranges as the fields themselves hold them.
TScopeSetupFields ShownFields(const TAcquisitionSettings& acquisition);
// Fields back into the settings: times and rates rounded to whole ns and Hz,
// halves to even; oversampling and pre-trigger by their whole part.
void TakeFields(const TScopeSetupFields& fields, TAcquisitionSettings& acquisition);

// The keys the dialog edits, as `s` holds them: Betriebsart TriggerOffset,
// Samplerate_Hz, SampleTime_ns, Oversampling; Charteinstellungen the colours
// (not FarbeTSkala, kept for shutdown) and the three display flags.
void WriteScopeSetupSettings(const TMainSettings& s);

}  // namespace gx514
