// The channels of the instrument object: ranges, coupling, trigger values,
// the programming of the analogue front ends, the trigger fields of the
// settings block and the instrument-wide acquisition settings.

#include "device/Adqv7.h"

#include "base/ByteOrder.h"
#include "base/Qv7Errors.h"
#include "device/FrequencyTable.h"
#include "usb/Qv7Commands.h"

#include <algorithm>
#include <cmath>

namespace qv7 {

// Resets all Qv7ChannelCount channels whatever channelCount says; loading without gains leaves
// GainCorrection at the zeros of the fresh TChannel.
void TQv7::InitChannelTables(int channelCount)
{
    (void)channelCount;  // every channel has its buffers from the construction
    for (int ch = 1; ch <= Qv7ChannelCount; ++ch) {
        TChannel& c = Channel(ch);
        c = TChannel{};
        c.Settings.Enabled = false;
        c.Settings.CouplingCode = DefaultCouplingCode;
        LoadChannelRangeData(ch, false);
        c.Settings.RangeIndex = DefaultRangeIndex;
        c.Settings.TriggerLevelWord = 0x8000;
        c.Settings.TriggerHysteresisWord = 8192;
        c.AutoRangeStep = 1;
        c.SettleCount = 3;
    }
}

// Restores the fixed voltage tables and an identity calibration index, so range i uses calibration
// entry i + 3. VoltsPerCount divides full scale by 32768, so 80 V gives about 2.44 mV per count.
// Without withGains, GainCorrection keeps its values.
void TQv7::LoadChannelRangeData(int ch, bool withGains)
{
    TChannel& c = Channel(ch);
    c.NumberOfRanges = VoltageRangeCount;
    c.Ranges = VoltageRanges;
    c.Thresholds = VoltageThresholds;
    for (int i = 0; i < VoltageRangeCount; ++i) {
        const auto r = static_cast<std::size_t>(i);
        c.CalibrationIndex[r] = static_cast<std::uint16_t>(i);
        c.VoltsPerCount[r] = c.Ranges[r] / 32768.0;
        if (withGains) {
            // A table shorter than the EEPROM promises leaves the range uncorrected.
            const std::size_t e = static_cast<std::size_t>(c.CalibrationIndex[r] + CalibrationEntryOffset);
            const auto& tables = calibration_.GainCorrection;
            const std::size_t k = static_cast<std::size_t>(ch - 1);
            c.GainCorrection[r] = k < tables.size() && e < tables[k].size() ? tables[k][e] : 0;
        }
    }
}

void TQv7::LoadGainCorrections()
{
    for (int ch = 1; ch <= Qv7ChannelCount; ++ch)
        LoadChannelRangeData(ch, true);
}

double TQv7::GetSensitivity(int ch) const
{
    // An invalid channel reports 80 V, the full scale of the default range.
    return ValidChannel(ch) ? Channel(ch).FullScale() : 80.0;
}

void TQv7::SetSensitivity(int ch, double volts)
{
    if (!ValidChannel(ch))
        return;
    TChannel& c = Channel(ch);
    if (volts == c.FullScale())
        return;
    // Beyond the ranges the nearest one is the outermost; inside them the
    // distances are exact enough to compare. Far beyond, |volts - r| would
    // round to the same value for every range and pick the first.
    const auto first = c.Ranges.begin();
    const auto last = first + std::clamp<std::ptrdiff_t>(c.NumberOfRanges, 1, VoltageRangeCount);
    const auto [lowest, highest] = std::minmax_element(first, last);
    volts = std::clamp(volts, *lowest, *highest);
    // Ties keep the lower index because the comparison is strict, and a zero range is skipped. For
    // example, 3 V is 1 V from both 2 V and 4 V and selects index 3 (2 V), while 1000 V is clamped
    // to 80 V and selects index 8.
    int best = 0;
    double d = std::fabs(volts - c.Ranges[0]);
    for (int i = 0; i < c.NumberOfRanges; ++i) {
        const double r = c.Ranges[static_cast<std::size_t>(i)];
        if (std::fabs(volts - r) < d && r != 0) {
            best = i;
            d = std::fabs(volts - r);
        }
    }
    // A manual range change resets the auto-range step and takes the settle count for the new
    // index; frontEndsPending_ stays set until ProgramFrontEnds runs.
    c.Settings.RangeIndex = static_cast<std::uint16_t>(best);
    c.AutoRangeStep = 0;
    c.SettleCount = RangeSettleCounts[static_cast<std::size_t>(best)];
    frontEndsPending_ = true;
    DoSettingsChanged();
}

std::uint32_t TQv7::GetCouplingCode(int ch) const
{
    return ValidChannel(ch) ? Channel(ch).Settings.CouplingCode : DefaultCouplingCode;
}

void TQv7::SetCouplingCode(int ch, std::uint32_t code)
{
    if (!ValidChannel(ch) || Channel(ch).Settings.CouplingCode == code)
        return;
    TChannel& c = Channel(ch);
    c.Settings.CouplingCode = code;
    // Reloads the tables with gains for the new coupling; a range index that no longer fits moves
    // to the last range through SetSensitivity.
    LoadChannelRangeData(ch, true);
    if (c.Settings.RangeIndex >= c.NumberOfRanges)
        SetSensitivity(ch, c.Ranges[static_cast<std::size_t>(c.NumberOfRanges - 1)]);
    frontEndsPending_ = true;
    DoSettingsChanged();
}

bool TQv7::GetAutoRanging(int ch) const
{
    return ValidChannel(ch) && Channel(ch).Settings.AutoRanging;
}

void TQv7::SetAutoRanging(int ch, bool on)
{
    if (!ValidChannel(ch) || Channel(ch).Settings.AutoRanging == on)
        return;
    Channel(ch).Settings.AutoRanging = on;
    DoSettingsChanged();
}

std::uint32_t TQv7::GetTriggerLevelWord(int ch) const
{
    return ValidChannel(ch) ? Channel(ch).Settings.TriggerLevelWord : 0;
}

void TQv7::SetTriggerLevelWord(int ch, std::uint32_t word)
{
    if (!ValidChannel(ch) || Channel(ch).Settings.TriggerLevelWord == word)
        return;
    Channel(ch).Settings.TriggerLevelWord = word;
    DoSettingsChanged();
}

std::uint32_t TQv7::GetTriggerHysteresisWord(int ch) const
{
    return ValidChannel(ch) ? Channel(ch).Settings.TriggerHysteresisWord : 0;
}

void TQv7::SetTriggerHysteresisWord(int ch, std::uint32_t word)
{
    if (!ValidChannel(ch) || Channel(ch).Settings.TriggerHysteresisWord == word)
        return;
    Channel(ch).Settings.TriggerHysteresisWord = word;
    DoSettingsChanged();
}

std::uint8_t TQv7::GetTriggerMode(int ch) const
{
    // Channel 0 stands for the external trigger; any other invalid channel reads mode 0.
    if (ch == 0)
        return trigger_.ExternalMode;
    return ValidChannel(ch) ? Channel(ch).Settings.TriggerMode : 0;
}

void TQv7::SetTriggerMode(int ch, std::uint8_t mode)
{
    std::uint8_t* stored = nullptr;
    // The external trigger accepts only modes 0 and 1; a larger mode, or any mode for an invalid
    // channel, is ignored without a settings change.
    if (ch == 0) {
        if (mode > 1)
            return;
        stored = &trigger_.ExternalMode;
    } else if (ValidChannel(ch)) {
        stored = &Channel(ch).Settings.TriggerMode;
    }
    if (!stored || *stored == mode)
        return;
    *stored = mode;
    DoSettingsChanged();
}

void TQv7::SettsTriggerSource(TTrigSource source)
{
    if (source == trigger_.Source)
        return;
    trigger_.Source = source;
    const auto setMasks = [this](std::uint64_t andMask, std::uint64_t orMask) {
        trigger_.AndMask = andMask;
        trigger_.OrMask = orMask;
    };
    // Bits 0 to 3 of a mask stand for channels 1 to 4: tsAnd puts channels 1 and 2 in the AND
    // mask, tsOr the same two in the OR mask. A source outside these cases is stored but keeps the
    // previous masks.
    switch (source) {
    case TTrigSource::tsCh1: setMasks(0, 1); break;
    case TTrigSource::tsCh2: setMasks(0, 2); break;
    case TTrigSource::tsCh3: setMasks(0, 4); break;
    case TTrigSource::tsCh4: setMasks(0, 8); break;
    case TTrigSource::tsExternal: setMasks(0, ExternalSourceBit); break;
    case TTrigSource::tsAnd: setMasks(3, 0); break;
    case TTrigSource::tsOr: setMasks(0, 3); break;
    case TTrigSource::tsNoTrig: setMasks(0, 0); break;
    default: break;
    }
    DoSettingsChanged();
}

namespace {

std::uint64_t KeepSourceBits(std::uint64_t mask)
{
    return mask & (0x0Full | ExternalSourceBit);
}

// The source byte of the settings block for a mask.
std::uint8_t SourceByte(std::uint64_t mask)
{
    // A mask with no bit in its lowest or highest byte gives 0; otherwise the channel bits stay in
    // bits 0-3 and the external bit becomes 0x10, so channels 1 and 2 give 0x03.
    if ((mask & 0xFF000000000000FFull) == 0)
        return 0;
    return static_cast<std::uint8_t>((mask & 0x0F) | ((mask & ExternalSourceBit) ? 0x10 : 0));
}

}  // namespace

void TQv7::SetOrSourceMask(std::uint64_t mask)
{
    // Only the four channel bits and the external bit take part in the comparison; the stored
    // source stays as it was.
    mask = KeepSourceBits(mask);
    if (mask != trigger_.OrMask) {
        trigger_.OrMask = mask;
        DoSettingsChanged();
    }
}

void TQv7::SetrTrigTimeOut(double seconds)
{
    // Only the upper bound is enforced; a timeout of exactly 0 later sets bit 0x80 of the OR
    // source byte.
    seconds = std::min(seconds, MaxTrigTimeOutSeconds);
    if (seconds == trigger_.TimeOut)
        return;
    trigger_.TimeOut = seconds;
    DoSettingsChanged();
}

void TQv7::SetmMeasureMode(TMeasureMode mode)
{
    if (mode == measureMode_)
        return;
    measureMode_ = mode;
    // When the low seven bits of the mode are 15 or below they are the channel mask, so 5 enables
    // channels 1 and 3. mXY enables channels 1 and 2, and other modes keep the previous mask;
    // channels beyond channelCount_ keep their Enabled flag.
    const int k = static_cast<int>(mode) & 0x7F;
    if (k <= 15)
        channelMask_ = static_cast<std::uint8_t>(k);
    else if (mode == TMeasureMode::mXY)
        channelMask_ = 3;
    for (int ch = 1; ch <= channelCount_ && ch <= Qv7ChannelCount; ++ch)
        Channel(ch).Settings.Enabled = (channelMask_ >> (ch - 1)) & 1;
    DoSettingsChanged();
}

void TQv7::SetamAcquisitionMode(TAcquisitionMode mode)
{
    if (mode == acquisitionMode_)
        return;
    // No settings change is reported for the acquisition mode.
    acquisitionMode_ = mode;
}

void TQv7::SetbExternalClock(bool on)
{
    if (on == timebase_.ExternalClock)
        return;
    timebase_.ExternalClock = on;
    // The settings go out at once only while measurements are enabled on an open device in block
    // transfer; otherwise the flag is only stored.
    if (enableMeasurements_ && open_ && transferMode_ == TransferBlock)
        SendMeasurementSettings();
}

int TQv7::GetResolutionValue(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < resolutions_.size()
               ? resolutions_[static_cast<std::size_t>(index)]
               : 0;
}

bool TQv7::SelectResolution(int bits)
{
    // An empty list leaves nothing to choose: the current resolution stays.
    if (resolutions_.empty())
        return true;
    // bits 0 takes the first entry and bits above the last entry takes the last; otherwise the
    // first entry not below bits is taken, so with {12, 14, 16} a request of 13 selects 14.
    std::size_t index = 0;
    if (bits != 0) {
        if (bits > resolutions_.back())
            index = resolutions_.size() - 1;
        else
            while (index + 1 < resolutions_.size() && resolutions_[index] < bits)
                ++index;
    }
    const int chosen = resolutions_[index];
    if (chosen == resolution_)
        return true;

    const int previous = resolution_;
    const int previousIndex = resolutionIndex_;
    const bool wasEnabled = enableMeasurements_;
    // Measurements stop before the firmware changes and restart only if they were running and the
    // enable flag is still set.
    StopMeasurements();
    resolution_ = chosen;
    resolutionIndex_ = static_cast<int>(index);
    bool loaded = true;
    // A closed device only records the new resolution and reports success.
    if (open_) {
        try {
            loaded = LoadFirmwareFor(resolution_);
        } catch (const std::exception&) {
            loaded = false;
        }
        if (!loaded) {
            // The device has lost its firmware with the failed download; the
            // previous one goes back so that it stays usable.
            resolution_ = previous;
            resolutionIndex_ = previousIndex;
            try {
                LoadFirmwareFor(resolution_);
            } catch (const std::exception&) {
            }
        }
    }
    // The frequency table is rebuilt in every case, the fallback included; the result tells
    // whether the requested firmware loaded.
    BuildFrequencyTable();
    if (wasEnabled && enableMeasurements_)
        StartMeasurements();
    DoSettingsChanged();
    return loaded;
}

void TQv7::ProgramChannelRange(int ch)
{
    if (!ValidChannel(ch))
        return;
    const TChannel& c = Channel(ch);
    // With the 80 V range (index 8) and coupling code 1, 0x08 | 0x40 = 0x48 goes to the channel's
    // range switch, and then the code waits RangeSettleMs.
    std::uint8_t b = FrontEndRangeBytes[static_cast<std::size_t>(c.SafeRangeIndex())];
    if (c.Settings.CouplingCode == CouplingCodeOne)
        b |= CouplingOneRangeBit;
    WriteFrontEnd(FrontEndRangeDevices[static_cast<std::size_t>(ch - 1)], 1, &b);
    env_.Clock->SleepMs(RangeSettleMs);
}

namespace {

void SendDacWord(TUsbIo* usb, std::uint8_t device, std::uint16_t word)
{
    // The word is bit-reversed before PutLe16 stores it, so 0x0001 is stored as 0x8000.
    const std::uint16_t r = ReverseWordBits(word);
    std::uint8_t data[2];
    PutLe16(data, r);
    WriteFrontEnd(usb, device, 2, data);
}

}  // namespace

void TQv7::WriteDacWord(int ch, std::uint16_t value)
{
    // The channel number minus one fills the high byte and the calibration byte the low byte, so
    // channel 3 with 0x80 sends 0x0280 before reversal.
    SendDacWord(usb_.get(), DacDeviceOneWord, static_cast<std::uint16_t>(value | ((ch - 1) << 8)));
}

void TQv7::WriteDacWords(int ch, std::uint16_t value)
{
    // The three words carry the high byte minus one (never below 0), the high byte plus one within
    // eight bits, and the low byte. For example, channel 1 with 0x8000 sends 0x007F, 0x0481 and
    // 0x0200 to device 0xF7.
    const auto& sel = (ch % 2 == 1) ? DacSelectorsOdd : DacSelectorsEven;
    const std::uint8_t device = ch <= 2 ? DacDeviceChannels12 : DacDeviceChannels34;
    const unsigned h = value >> 8;
    const unsigned l = value & 0xFF;
    SendDacWord(usb_.get(), device, static_cast<std::uint16_t>(((std::max(h, 1u) - 1) & 0xFF) | sel[0]));
    SendDacWord(usb_.get(), device, static_cast<std::uint16_t>(((h + 1) & 0xFF) | sel[1]));
    SendDacWord(usb_.get(), device, static_cast<std::uint16_t>(l | sel[2]));
}

void TQv7::ProgramChannelDac(int ch)
{
    if (!ValidChannel(ch))
        return;
    const TChannel& c = Channel(ch);
    // While the index table is the identity, range index 8 reads entry 11.
    const std::size_t e = static_cast<std::size_t>(c.CalibrationIndex[static_cast<std::size_t>(c.SafeRangeIndex())] +
                                                   CalibrationEntryOffset);
    const std::size_t k = static_cast<std::size_t>(ch - 1);
    // A channel without a calibration entry gets the middle of the DAC.
    if (calibration_.DacWidth == 2) {
        const auto& t = calibration_.WordDac;
        WriteDacWords(ch, k < t.size() && e < t[k].size() ? t[k][e] : 0x8000);
    } else {
        const auto& t = calibration_.ByteDac;
        WriteDacWord(ch, k < t.size() && e < t[k].size() ? t[k][e] : 0x80);
    }
}

void TQv7::ProgramFrontEnds()
{
    // Each channel gets its DAC before its range switch; one FrontEndsSettleMs wait follows all
    // channels before the pending flag is cleared.
    for (int ch = 1; ch <= channelCount_ && ch <= Qv7ChannelCount; ++ch) {
        ProgramChannelDac(ch);
        ProgramChannelRange(ch);
    }
    env_.Clock->SleepMs(FrontEndsSettleMs);
    frontEndsPending_ = false;
}

void TQv7::ResetFrontEnds()
{
    if (!open_)
        return;
    // Programs the hardware right away, and only on an open device; 80 V selects the default range
    // index 8.
    for (int ch = 1; ch <= channelCount_ && ch <= Qv7ChannelCount; ++ch) {
        SetSensitivity(ch, 80.0);
        SetCouplingCode(ch, DefaultCouplingCode);
        ProgramChannelDac(ch);
        ProgramChannelRange(ch);
    }
}

void TQv7::ComputeTriggerWords(int ch)
{
    if (!ValidChannel(ch))
        return;
    TChannel& c = Channel(ch);
    const std::int64_t l = c.Settings.TriggerLevelWord;
    const std::int64_t h = c.Settings.TriggerHysteresisWord;
    std::int64_t w1 = 0, w2 = 0;
    // Modes 0, 3, 8, 9 and 10 put the hysteresis below the level, and mode 1 puts it above. Mode 2
    // swaps the pair so the level comes first; any other mode leaves both words 0. The defaults
    // 0x8000 and 8192 in mode 0 give 24576 and 32768.
    switch (c.Settings.TriggerMode) {
    case 0:
    case 3:
    case 8:
    case 9:
    case 10:
        w1 = l - h;
        w2 = l;
        break;
    case 1:
        w1 = l + h;
        w2 = l;
        break;
    case 2:
        w1 = l;
        w2 = l - h;
        break;
    default: break;
    }
    // Signed 64-bit arithmetic lets a result leave the 16-bit span before clamping, so 1000 - 8192
    // becomes 0 instead of wrapping.
    c.TriggerWord1 = static_cast<std::uint32_t>(ClampValue<std::int64_t>(w1, 0, 65535));
    c.TriggerWord2 = static_cast<std::uint32_t>(ClampValue<std::int64_t>(w2, 0, 65535));
}

std::uint8_t TQv7::BuildTriggerSettings()
{
    TTriggerFields f;
    // All four channels are filled whether enabled or not, two words each in channel order; a mode
    // beyond the table takes kind byte 0x01.
    for (int ch = 1; ch <= Qv7ChannelCount; ++ch) {
        ComputeTriggerWords(ch);
        const TChannel& c = Channel(ch);
        const auto k = static_cast<std::size_t>(ch - 1);
        f.Words[2 * k] = static_cast<std::uint16_t>(c.TriggerWord1);
        f.Words[2 * k + 1] = static_cast<std::uint16_t>(c.TriggerWord2);
        f.Kinds[k] = c.Settings.TriggerMode < TriggerKindBytes.size() ? TriggerKindBytes[c.Settings.TriggerMode] : 0x01;
    }
    f.AndSource = SourceByte(trigger_.AndMask);
    // Bit 0x20 is always set in the OR source byte, and 0x80 is added for a zero timeout. The
    // external byte, 3 for external mode 1 and 2 otherwise, is also the return value.
    f.OrSource = static_cast<std::uint8_t>(SourceByte(trigger_.OrMask) | 0x20 | (trigger_.TimeOut == 0.0 ? 0x80 : 0));
    f.External = trigger_.ExternalMode == 1 ? 3 : 2;
    triggerFields_ = f;
    return f.External;
}

bool TQv7::IsTriggered()
{
    // Once bit 0x20 of the status register is seen, the result stays latched without further
    // reads; while a forced trigger is pending the register is not read.
    if (!triggeredLatch_ && !forcedTriggerPending_ && (ReadRegister(RegStatus) & 0x20))
        triggeredLatch_ = true;
    return triggeredLatch_;
}

void TQv7::DoSettingsChanged()
{
    // Outside a measurement nothing is recorded.
    if (measuring_)
        settingsChangedWhileMeasuring_ = true;
}

void TQv7::DoMeasurementReady()
{
    measurementComplete_ = true;
}

void TQv7::DoTriggered() {}

}  // namespace qv7
