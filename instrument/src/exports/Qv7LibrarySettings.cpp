// The setting and trigger exports: the caller's units (volts, hertz,
// milliseconds, plain codes) turned into the instrument object's settings.

#include "exports/Qv7Library.h"

#include <cmath>

namespace qv7 {

namespace {

// The trigger level word is an offset from LevelZeroWord, and WordsPerRange words span one full
// sensitivity, so on a 2 V range word 49151 is +1 V and word 0 is just under -2 V.
constexpr double LevelZeroWord = 32767;  // the trigger level word of 0 V
constexpr double WordsPerRange = 32768;
// A caller's timeout of all ones stands for waiting forever. GetTriggerTimeOut answers -1 for it,
// which is the same 32 bits read as signed.
constexpr std::uint32_t TimeOutForeverMs = 0xFFFFFFFFu;

// Keeps the low 32 bits of a rounded value and reads them as signed, so values past the int32
// range wrap instead of saturating: 3e9 becomes -1294967296.
std::int32_t LowBits(double rounded)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(rounded)));
}

// The external clock exists only on the single-ended model of 50 MHz and more.
bool ExternalClockAvailable(const TQv7& q)
{
    return q.KindCode() == KindSingleEnded && q.ModelMaxSampleFrequency() >= 50000000.0f;
}

double TriggerLevelVolts(const TQv7& q, int ch)
{
    // Inverse of the word computed in SetTriggerLevel: the distance from the 0 V word, scaled by
    // the channel's sensitivity. For example, (49151 - 32767) * 2 / 32768 = 1 V on a 2 V range.
    return (static_cast<double>(q.GetTriggerLevelWord(ch)) - LevelZeroWord) * q.GetSensitivity(ch) / WordsPerRange;
}

}  // namespace

std::uint16_t TQv7Library::GetResolution(std::uint8_t* bits)
{
    // Answers resNoInstrument when OpenInstrument gives none. A null bits pointer is skipped, so
    // the call then only reports whether an instrument is there.
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (bits)
        *bits = static_cast<std::uint8_t>(q->Resolution());
    return resOk;
}

std::uint16_t TQv7Library::SetResolution(std::uint8_t bits)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    const auto& list = q->Resolutions();
    // Only resolutions listed by the instrument are accepted. Asking for the one in force answers
    // resOk without calling SelectResolution.
    if (std::find(list.begin(), list.end(), bits) == list.end())
        return resInvalidValue;
    if (bits == q->Resolution())
        return resOk;
    // A firmware that cannot be loaded leaves the previous resolution in force.
    return q->SelectResolution(bits) ? resOk : resInvalidValue;
}

// Instrument configurations cannot be set here: the argument is ignored, and the answer is
// resNotAvailable whenever an instrument is there.
std::uint16_t TQv7Library::SetInstrumentConfig(std::uint16_t)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::GetInstrumentConfig(std::uint16_t*)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::GetMeasureMode(std::uint8_t* mode)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (mode)
        *mode = static_cast<std::uint8_t>(q->MeasureMode());
    return resOk;
}

std::uint16_t TQv7Library::SetMeasureMode(std::uint8_t mode)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    // Channel counts are checked before the upper bound. So on a two-channel instrument mode 5
    // answers resNotAvailable, not resInvalidValue. Modes 2 and 3 need two channels, and 4 to 15
    // need four.
    if ((mode == 2 || mode == 3) && q->ChannelCount() < 2)
        return resNotAvailable;
    if (mode >= 4 && mode <= 15 && q->ChannelCount() < 4)
        return resNotAvailable;
    if (mode > static_cast<std::uint8_t>(TMeasureMode::mXY))
        return resInvalidValue;
    q->SetmMeasureMode(static_cast<TMeasureMode>(mode));
    return resOk;
}

std::int32_t TQv7Library::GetRecordLength()
{
    TQv7* q = OpenInstrument();
    // This export answers the value itself, so a missing instrument reads as a record length of 0
    // rather than an error code.
    return q ? static_cast<std::int32_t>(q->Timebase().RecordLength) : 0;
}

std::uint16_t TQv7Library::SetRecordLength(std::uint32_t samples)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (samples > q->MaxRecordLength())
        return resInvalidValue;
    q->SetlRecordLength(samples);
    return resOk;
}

std::int32_t TQv7Library::GetPostSamples()
{
    TQv7* q = OpenInstrument();
    return q ? static_cast<std::int32_t>(q->Timebase().PostSamples()) : 0;
}

std::uint16_t TQv7Library::SetPostSamples(std::uint32_t samples)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    // Post samples are bounded by the record length in force now, so a caller growing both must
    // set the record length first. With 1000 samples, 1200 post samples are refused.
    if (samples > q->Timebase().RecordLength)
        return resInvalidValue;
    q->SetlPostSamples(samples);
    return resOk;
}

double TQv7Library::GetSampleFrequencyF()
{
    TQv7* q = OpenInstrument();
    return q ? q->Timebase().SampleFrequency : 0.0;
}

std::uint16_t TQv7Library::SetSampleFrequencyF(double* hz)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    // Neither NaN nor infinity names a frequency; they must not reach the divider search.
    if (!hz || !std::isfinite(*hz))
        return resInvalidValue;
    // The request goes to the instrument as it is. What is written back to the caller is the
    // frequency then in force in the timebase.
    q->SetrSampleFreq(*hz);
    *hz = q->Timebase().SampleFrequency;
    return resOk;
}

std::int32_t TQv7Library::GetSampleFrequency()
{
    // The frequency is rounded to whole hertz and passed through LowBits, so 2.5 Hz reads as 2.
    TQv7* q = OpenInstrument();
    // nearbyint rounds halves to even in the default rounding mode.
    return q ? LowBits(std::nearbyint(q->Timebase().SampleFrequency)) : 0;
}

std::uint16_t TQv7Library::SetSampleFrequency(std::uint32_t* hz)
{
    // Without a pointer there is nothing to set, but a missing instrument still takes precedence
    // in the answer.
    if (!hz)
        return OpenInstrument() ? resInvalidValue : resNoInstrument;
    // The integer rate goes through SetSampleFrequencyF as a double. The rate in force is rounded
    // back into *hz only on success, so a failed call leaves the caller's value unchanged.
    double f = static_cast<double>(*hz);
    const std::uint16_t result = SetSampleFrequencyF(&f);
    if (result == resOk)
        *hz = static_cast<std::uint32_t>(LowBits(std::nearbyint(f)));
    return result;
}

std::uint16_t TQv7Library::GetExternalClock(std::uint16_t* on)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    // Without the feature the answer is resNotAvailable, yet the output still reads 0.
    if (!ExternalClockAvailable(*q)) {
        if (on)
            *on = 0;
        return resNotAvailable;
    }
    if (on)
        *on = q->Timebase().ExternalClock ? 1 : 0;
    return resOk;
}

std::uint16_t TQv7Library::SetExternalClock(std::uint16_t on)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    // Without the feature the setting is forced off before answering resNotAvailable, whatever the
    // caller asked for.
    if (!ExternalClockAvailable(*q)) {
        q->SetbExternalClock(false);
        return resNotAvailable;
    }
    q->SetbExternalClock(on == 1);
    return on <= 1 ? resOk : resInvalidValue;
}

std::uint16_t TQv7Library::GetSensitivity(std::uint8_t ch, double* range)
{
    TQv7* q = nullptr;
    // The channel exports rely on ChannelTests for both the instrument pointer and the channel
    // check; q is used only after it answers resOk.
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    const double r = q->GetSensitivity(ch);
    if (range)
        *range = r;
    // voltFactor_ caches volts per sample word, indexed from 0 for channel 1. A 4 V range gives
    // 4/32768, about 122 µV per word. Reading the sensitivity refreshes the factor just as setting
    // it does.
    voltFactor_[ch - 1u] = r / 32768.0;
    return resOk;
}

std::uint16_t TQv7Library::SetSensitivity(std::uint8_t ch, double* range)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    if (!range || !std::isfinite(*range))
        return resInvalidValue;
    // The range written back and used for the factor is the one the instrument holds after the
    // call, not the request.
    q->SetSensitivity(ch, *range);
    *range = q->GetSensitivity(ch);
    voltFactor_[ch - 1u] = *range / 32768.0;
    return resOk;
}

std::uint16_t TQv7Library::GetAutoRanging(std::uint8_t ch, std::uint8_t* on)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    if (on)
        *on = q->GetAutoRanging(ch) ? 1 : 0;
    return resOk;
}

std::uint16_t TQv7Library::SetAutoRanging(std::uint8_t ch, std::uint8_t on)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    if (on > 1)
        return resInvalidValue;
    q->SetAutoRanging(ch, on == 1);
    return resOk;
}

std::uint16_t TQv7Library::GetCoupling(std::uint8_t ch, std::uint8_t* coupling)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    // Only CouplingCodeOne reads as 1; any other stored code reads as 0. Setting 0 stores
    // DefaultCouplingCode.
    if (coupling)
        *coupling = q->GetCouplingCode(ch) == CouplingCodeOne ? 1 : 0;
    return resOk;
}

std::uint16_t TQv7Library::SetCoupling(std::uint8_t ch, std::uint8_t coupling)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    if (coupling > 1)
        return resInvalidValue;
    q->SetCouplingCode(ch, coupling == 1 ? CouplingCodeOne : DefaultCouplingCode);
    return resOk;
}

// No DC level control exists here: the channel and value are ignored.
std::uint16_t TQv7Library::GetDcLevel(std::uint8_t, double*)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::SetDcLevel(std::uint8_t, double)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::GetTriggerSource(std::uint8_t* source)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (source)
        *source = static_cast<std::uint8_t>(q->Trigger().Source);
    return resOk;
}

std::uint16_t TQv7Library::SetTriggerSource(std::uint8_t source)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    // Codes past tsGenNew are malformed and give resInvalidValue. Codes within the enum range but
    // absent on this hardware give resNotAvailable.
    if (source > static_cast<std::uint8_t>(TTrigSource::tsGenNew))
        return resInvalidValue;
    const auto s = static_cast<TTrigSource>(source);
    bool available = false;
    switch (s) {
    case TTrigSource::tsCh1: available = true; break;
    // Channel 2 is also offered when the instrument configuration reads 2, whatever the channel
    // count.
    case TTrigSource::tsCh2: available = q->ChannelCount() >= 2 || q->GetInstrumentConfig() == 2; break;
    case TTrigSource::tsCh3: available = q->ChannelCount() > 2; break;
    case TTrigSource::tsCh4: available = q->ChannelCount() > 3; break;
    case TTrigSource::tsExternal:  // the external trigger input and the AND/OR combination are present
    case TTrigSource::tsAnd:
    case TTrigSource::tsOr:
    case TTrigSource::tsNoTrig: available = true; break;
    default: available = false; break;  // analog external, XOR, never, PXI, generator sources
    }
    if (!available)
        return resNotAvailable;
    q->SettsTriggerSource(s);
    return resOk;
}

std::uint16_t TQv7Library::GetTriggerMode(std::uint8_t* mode)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    const auto source = static_cast<int>(q->Trigger().Source);
    // Sources at or past tsNoTrig in enum order have no mode: the answer is resOk and *mode is
    // left untouched.
    if (source >= static_cast<int>(TTrigSource::tsNoTrig))
        return resOk;
    const bool external = source == static_cast<int>(TTrigSource::tsExternal);
    // The external source reads the mode of input 0, which is valid as 0 or 1. Any channel source
    // reads channel 1's mode, valid from 0 to 6. A stored value outside that range answers
    // resInvalidValue without writing.
    const std::uint8_t m = q->GetTriggerMode(external ? 0 : 1);
    if (m > (external ? 1 : 6))
        return resInvalidValue;
    if (mode)
        *mode = m;
    return resOk;
}

std::uint16_t TQv7Library::SetTriggerMode(std::uint8_t mode)
{
    if (!OpenInstrument())
        return resNoInstrument;
    std::uint16_t result = resOk;
    // Each channel is set in turn and the last failing code is kept, so one refusal does not stop
    // the rest. Input 0 is set only for modes 0 and 1, and its answer is not reported.
    for (std::uint8_t ch = 1; ch <= Qv7ChannelCount; ++ch)
        if (const std::uint16_t r = SetTriggerModeCh(ch, mode); r != resOk)
            result = r;
    if (mode <= 1)
        SetTriggerModeCh(0, mode);
    return result;
}

std::uint16_t TQv7Library::GetTriggerModeCh(std::uint8_t ch, std::uint8_t* mode)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    // Index 0 is accepted alongside the channels; it is the input GetTriggerMode reads for the
    // external source.
    if (ch > Qv7ChannelCount)
        return resInvalidChannel;
    const std::uint8_t m = q->GetTriggerMode(ch);
    if (m > 6)
        return resInvalidValue;
    if (mode)
        *mode = m;
    return resOk;
}

std::uint16_t TQv7Library::SetTriggerModeCh(std::uint8_t ch, std::uint8_t mode)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    if (ch > Qv7ChannelCount)
        return resInvalidChannel;
    // Codes above 11 give resInvalidValue and codes 4 to 11 give resNotAvailable, so only 0 to 3
    // reach the instrument.
    if (mode > 11)
        return resInvalidValue;
    if (mode >= 4)
        return resNotAvailable;  // trigger modes 4 to 11 are not on this instrument
    // The external input takes modes 0 and 1 only; 2 and 3 leave it as it is.
    q->SetTriggerMode(ch, mode);
    return resOk;
}

std::uint16_t TQv7Library::GetTriggerLevel(std::uint8_t ch, double* level)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    if (level)
        *level = TriggerLevelVolts(*q, ch);
    return resOk;
}

std::uint16_t TQv7Library::SetTriggerLevel(std::uint8_t ch, double level)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    const double r = q->GetSensitivity(ch);
    // The bound is the channel's current sensitivity, so a range change should come before the
    // level it must admit.
    if (!std::isfinite(level) || level < -r || level > r)
        return resInvalidValue;
    // With a 2 V range, 1 V gives 16384 + 32767 = 49151 and +2 V gives 65535. -2 V gives -1, which
    // the clamp raises to 0.
    const double w = std::nearbyint(level / r * WordsPerRange) + LevelZeroWord;
    q->SetTriggerLevelWord(ch, static_cast<std::uint32_t>(std::clamp(w, 0.0, 65535.0)));
    return resOk;
}

std::uint16_t TQv7Library::GetTriggerHys(std::uint8_t ch, double* hysteresis)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    if (hysteresis)
        *hysteresis = q->GetSensitivity(ch) * q->GetTriggerHysteresisWord(ch) / WordsPerRange;
    return resOk;
}

std::uint16_t TQv7Library::SetTriggerHys(std::uint8_t ch, double h)
{
    TQv7* q = nullptr;
    if (const std::uint16_t r = ChannelTests(q, ch); r != resOk)
        return r;
    // A hysteresis is a width: a negative one would wrap into a huge word.
    if (!std::isfinite(h) || h < 0)
        return resInvalidValue;
    const double r = q->GetSensitivity(ch);
    const double level = TriggerLevelVolts(*q, ch);
    // Mode 0 needs the level minus h to stay at or above -range. Mode 1 needs the level plus h at
    // or below +range. Modes 2 and 3 are not checked, and any other mode read from the instrument
    // refuses the call.
    switch (q->GetTriggerMode(1)) {
    case 0:
        if (level - h < -r)
            return resInvalidValue;
        break;
    case 1:
        if (level + h > r)
            return resInvalidValue;
        break;
    case 2:
    case 3: break;
    default: return resInvalidValue;
    }
    // With a 2 V range, h = 0.1 V gives round(1638.4) = 1638. Wider values are capped at 65535.
    const double w = std::min(std::nearbyint(h / r * WordsPerRange), 65535.0);
    q->SetTriggerHysteresisWord(ch, static_cast<std::uint32_t>(w));
    return resOk;
}

std::int32_t TQv7Library::GetTriggerTimeOut()
{
    TQv7* q = OpenInstrument();
    if (!q)
        return 1;
    const double t = q->Trigger().TimeOut;
    if (t == TrigTimeOutForever)
        return -1;
    // Seconds become milliseconds, so 2.5 s reads as 2500.
    return LowBits(std::nearbyint(t * 1000));
}

std::uint16_t TQv7Library::SetTriggerTimeOut(std::uint32_t milliseconds)
{
    TQv7* q = OpenInstrument();
    if (!q)
        return resNoInstrument;
    // Milliseconds become seconds, so 1500 gives 1.5 s.
    q->SetrTrigTimeOut(milliseconds == TimeOutForeverMs ? TrigTimeOutForever : milliseconds / 1000.0);
    return resOk;
}

}  // namespace qv7
