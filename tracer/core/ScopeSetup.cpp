#include "tracer/core/ScopeSetup.h"

#include "applib/ZVLIB_INI.h"

#include <QString>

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

TScopeSetupFields ShownFields(const TScopeSetupValues& v)
{
    TScopeSetupFields f;
    f.TBase_ms = Clamp(v.SampleTime_ns / kMega, kTBaseRange);
    f.SampleRate_MHz = Clamp(v.Samplerate_Hz / kMega, kSampleRateRange);
    f.Pretrigger = Clamp(v.TriggerOffset, kPretriggerRange);
    f.Oversample = int(Clamp(v.Oversampling, kOversampleRange));
    return f;
}

void TakeFields(const TScopeSetupFields& f, TScopeSetupValues& v)
{
    v.SampleTime_ns = int(RoundHalfEven(f.TBase_ms * kMega));
    v.Samplerate_Hz = std::uint32_t(RoundHalfEven(f.SampleRate_MHz * kMega));
    v.Oversampling = f.Oversample;
    v.TriggerOffset = int(std::trunc(f.Pretrigger));
}

void WriteScopeSetupSettings(const TScopeSetupValues& v)
{
    const QString betriebsart = QStringLiteral("Betriebsart");
    zv::WriteSettingInt(betriebsart, QStringLiteral("TriggerOffset"), v.TriggerOffset);
    zv::WriteSettingInt(betriebsart, QStringLiteral("Samplerate_Hz"), int(v.Samplerate_Hz));
    zv::WriteSettingInt(betriebsart, QStringLiteral("SampleTime_ns"), v.SampleTime_ns);
    zv::WriteSettingInt(betriebsart, QStringLiteral("Oversampling"), v.Oversampling);
    const QString chart = QStringLiteral("Charteinstellungen");
    // Colours are stored as the signed 32-bit integers the Windows program writes.
    const auto colour = [&](const char* key, TColorValue c) {
        zv::WriteSettingInt(chart, QString::fromLatin1(key), int(c));
    };
    colour("Farbeansteigend", v.Farbeansteigend);
    colour("Farbeabfallend", v.Farbeabfallend);
    colour("FarbeVSkala", v.FarbeVSkala);
    colour("FarbeVgSkala", v.FarbeVgSkala);
    colour("FarbeASkala", v.FarbeASkala);
    colour("FarbeWall", v.FarbeWall);
    colour("Farbescope", v.Farbescope);
    colour("FarbeCursor", v.FarbeCursor);
    zv::WriteSettingBool(chart, QStringLiteral("Schussanzeige_manuell"), v.Schussanzeige_manuell);
    zv::WriteSettingBool(chart, QStringLiteral("Schussanzeige_oc"), v.Schussanzeige_oc);
    zv::WriteSettingBool(chart, QStringLiteral("Schussanzeige_tc"), v.Schussanzeige_tc);
}

}  // namespace gx514
