#pragma once
// The values the setup dialog edits, how its fields show them and take them
// back, and the settings written after it.

#include "tracer/core/ColorValue.h"

#include <cstdint>

namespace gx514 {

struct TScopeSetupValues {
    std::uint32_t Samplerate_Hz = 50000000;
    int SampleTime_ns = 10000000;
    int Oversampling = 1;
    int TriggerOffset = 10;
    TColorValue Farbeansteigend = 0, Farbeabfallend = 0, Farbescope = 0xFFFFFF, FarbeCursor = 0xFFFF, FarbeVSkala = 0,
                FarbeASkala = 0, FarbeVgSkala = 0, FarbeTSkala = 0, FarbeWall = 0x808080;
    bool Schussanzeige_manuell = false, Schussanzeige_oc = false, Schussanzeige_tc = false;
    bool operator==(const TScopeSetupValues&) const = default;
};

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
TScopeSetupFields ShownFields(const TScopeSetupValues& values);
// Fields back into the values: times and rates rounded to whole ns and Hz,
// halves to even; oversampling and pre-trigger by their whole part.
void TakeFields(const TScopeSetupFields& fields, TScopeSetupValues& values);

// Betriebsart: TriggerOffset, Samplerate_Hz, SampleTime_ns, Oversampling;
// Charteinstellungen: the colours (not FarbeTSkala, kept for shutdown) and
// the three display flags; in this order.
void WriteScopeSetupSettings(const TScopeSetupValues& values);

}  // namespace gx514
