/*
 * Models the acquisition hardware of an emulated oscilloscope from the host's commands. FrontEnd
 * records each channel's range, coupling and offset DAC. Arm decodes the measurement settings and
 * marks sample 0, after which samples accumulate with elapsed time at the clock frequency divided
 * by the oversampling factor. Status, Position and Force each run Update first, which scans the
 * input signals for the trigger condition. ReadData serves a channel's circular sample memory,
 * filled lazily by Memory with the same word conversion as SampleWord, while StartStream and
 * ReadStream produce a separate continuous four-channel stream.
 */
#include "emulator/EmulatedAcquisition.h"

#include "emulator/EmulatorByteOrder.h"
#include "instrument/src/device/Channels.h"
#include "instrument/src/device/ClockDivider.h"

#include <algorithm>
#include <cmath>

namespace qv7emu {

namespace {

constexpr std::uint64_t kMemorySamples = kSampleMemoryBytes / 2;
constexpr std::uint64_t kMaxTriggerScan = 1u << 24;

// The factor is 256 at 16 bits or more, 16 at 14 or 15 bits, and 1 below that. For example, 14
// bits from a 50 MHz clock give 3.125 MHz.
double Oversampling(int bits)
{
    return bits >= 16 ? 256.0 : bits >= 14 ? 16.0 : 1.0;
}

}  // namespace

TEmulatedAcquisition::TEmulatedAcquisition(std::shared_ptr<qv7::IClock> clock, TSignalSources signals,
                                           std::vector<TChannelCalibration> calibration, std::uint8_t dacWidth)
    : clock_(std::move(clock)), signals_(signals), calibration_(std::move(calibration)), dacWidth_(dacWidth)
{
    if (!clock_)
        clock_ = qv7::SystemClock();
}

void TEmulatedAcquisition::FrontEnd(std::uint8_t device, std::span<const std::uint8_t> data)
{
    // Any front-end command drops the computed memories, because range and DAC shape every stored
    // word.
    ForgetMemories();
    const auto rangeDevice = std::find(qv7::FrontEndRangeDevices.begin(), qv7::FrontEndRangeDevices.end(), device);
    if (rangeDevice != qv7::FrontEndRangeDevices.end()) {
        if (data.empty())
            return;
        auto& fe = frontEnds_[static_cast<std::size_t>(rangeDevice - qv7::FrontEndRangeDevices.begin())];
        const std::uint8_t b = data[0];
        // The coupling bit is masked off before the lookup, and the table position becomes the
        // index into qv7::VoltageRanges.
        const auto r = std::find(qv7::FrontEndRangeBytes.begin(), qv7::FrontEndRangeBytes.end(),
                                 static_cast<std::uint8_t>(b & ~qv7::CouplingOneRangeBit));
        if (r == qv7::FrontEndRangeBytes.end())
            return;  // a switch position this front end does not have
        fe.RangeIndex = static_cast<int>(r - qv7::FrontEndRangeBytes.begin());
        fe.CouplingOne = (b & qv7::CouplingOneRangeBit) != 0;
        return;
    }
    if (data.size() < 2)
        return;
    // DAC words arrive least significant bit first.
    const std::uint16_t w = qv7::ReverseWordBits(GetLe16(data.data()));
    if (device == qv7::DacDeviceOneWord) {
        // In the single-word form, bits 8-9 pick the front end and the low byte is the DAC value.
        frontEnds_[(w >> 8) & 3].Dac = static_cast<std::uint16_t>(w & 0xFF);
        return;
    }
    if (device != qv7::DacDeviceChannels12 && device != qv7::DacDeviceChannels34)
        return;
    // Paired devices send three words per value: bit 8 picks the pair's second channel, and bits
    // 9-15 give the word's role. A high byte of 0x12 arrives as 0x13 in the second word and is
    // kept as 0x12; a third word carrying 0x34 then completes 0x1234.
    const std::size_t k = (device == qv7::DacDeviceChannels12 ? 0 : 2) + ((w & 0x100) ? 1 : 0);
    switch (w & 0xFE00) {
    case 0x0400:  // second word: high byte + 1
        pendingDacHigh_[k] = ((w & 0xFF) - 1) & 0xFF;
        break;
    case 0x0200:  // third word: low byte; the value is complete
        frontEnds_[k].Dac = static_cast<std::uint16_t>((pendingDacHigh_[k] << 8) | (w & 0xFF));
        break;
    default:  // first word: high byte - 1, redundant
        break;
    }
}

void TEmulatedAcquisition::Arm(std::span<const std::uint8_t> b, int resolutionBits)
{
    // Fewer than 40 bytes leave the previous settings untouched. A successful Arm clears all
    // trigger progress, and the arm time becomes sample 0.
    if (b.size() < 40)
        return;
    TArmedSettings s;
    s.PostSamples = GetLe32(b.data());
    s.ClockCode = b[5];
    s.ClockCount = GetLe16(b.data() + 6);
    for (std::size_t i = 0; i < 8; ++i)
        s.TriggerWords[i] = GetLe16(b.data() + 8 + 2 * i);
    s.AndSource = b[24];
    s.OrSource = b[25];
    for (std::size_t i = 0; i < 4; ++i)
        s.Kinds[i] = b[26 + i];
    s.External = b[30];
    s.ResolutionIndex = b[33];
    settings_ = s;
    resolutionBits_ = resolutionBits;
    // Bit 0 of the clock code is cleared before the frequency lookup.
    sampleRate_ = qv7::ClockFrequency({static_cast<std::uint8_t>(s.ClockCode & 0xFE), s.ClockCount}) /
                  Oversampling(resolutionBits);
    armMs_ = clock_->NowMs();
    triggerIndex_.reset();
    triggerSources_ = 0;
    stopped_ = false;
    scanned_ = 0;
    below_.fill(false);
    above_.fill(false);
    fired_.fill(false);
    ForgetMemories();
}

void TEmulatedAcquisition::SetSignals(const TSignalSources& signals)
{
    signals_ = signals;
    ForgetMemories();
}

std::uint64_t TEmulatedAcquisition::SamplesNow() const
{
    // The !(x > 0) test also rejects a NaN rate. For example, 2.5 ms at 1 MHz gives 2500 samples.
    if (!settings_ || !(sampleRate_ > 0))
        return 0;
    const double elapsed = static_cast<double>(clock_->NowMs() - armMs_) / 1000.0;
    return static_cast<std::uint64_t>(std::floor(elapsed * sampleRate_));
}

std::uint64_t TEmulatedAcquisition::SamplesWritten() const
{
    if (!settings_)
        return 0;
    // Sample 0 exists at the instant of arming. After a trigger, writing stops PostSamples later,
    // so a trigger at 100 with 50 post samples allows at most 151 samples.
    std::uint64_t n = SamplesNow() + 1;
    if (triggerIndex_)
        n = std::min<std::uint64_t>(n, *triggerIndex_ + settings_->PostSamples + 1);
    return n;
}

void TEmulatedAcquisition::Trigger(std::uint64_t n, std::uint8_t sources)
{
    triggerIndex_ = n;
    triggerSources_ = sources;
}

void TEmulatedAcquisition::Update()
{
    if (!settings_ || triggerIndex_ || stopped_ || !(sampleRate_ > 0))
        return;
    const TArmedSettings& s = *settings_;
    // Bits 0-3 are channels and bit 4 is the external input. Bit 7 of the OR source, or no source
    // at all, triggers at once at sample 0 with no source bits.
    const std::uint8_t any = (s.OrSource | s.AndSource) & 0x1F;
    if ((s.OrSource & 0x80) || any == 0) {
        Trigger(0, 0);
        return;
    }
    const std::uint64_t now = SamplesNow();
    const double armSeconds = static_cast<double>(armMs_) / 1000.0;

    std::optional<std::uint64_t> external;
    if (any & 0x10) {
        if (const auto pulse = signals_.NextExternalPulse(armSeconds)) {
            // The pulse becomes the first sample at or after it; the epsilon keeps a pulse exactly
            // on a sample time from moving to the next one. A pulse the clock has not reached yet
            // is ignored for now.
            const auto n = static_cast<std::uint64_t>(std::ceil((*pulse - armSeconds) * sampleRate_ - 1e-9));
            if (n <= now)
                external = n;
        }
    }
    const bool externalOr = (s.OrSource & 0x10) != 0;
    const bool externalAnd = (s.AndSource & 0x10) != 0;

    // The scan reaches two periods of the slowest sine plus 2 samples, capped at 2^24, or only 2
    // samples without a sine; 1 MHz with a 1 kHz sine gives 2002. Samples past this horizon are
    // never scanned, so channel conditions can only fire inside it.
    const double slowest = signals_.SlowestSineHz();
    const std::uint64_t horizon =
        slowest > 0 ? static_cast<std::uint64_t>(std::min(2.0 * sampleRate_ / slowest + 2, double(kMaxTriggerScan)))
                    : 2;
    const std::uint64_t last = std::min(now, horizon);
    const std::uint8_t channels = (s.OrSource | s.AndSource) & 0x0F;
    for (std::uint64_t n = scanned_; n <= last && channels; ++n) {
        if (external && externalOr && n >= *external) {
            Trigger(*external, 0x10);
            return;
        }
        for (int c = 0; c < 4; ++c) {
            if (!(channels & (1 << c)) || fired_[static_cast<std::size_t>(c)])
                continue;
            const auto k = static_cast<std::size_t>(c);
            // The two trigger words bound a hysteresis band. Kind bit 0 or 2 enables the rising
            // test, and bit 1 or 2 the falling one.
            const int w1 = s.TriggerWords[2 * k], w2 = s.TriggerWords[2 * k + 1];
            const int lo = std::min(w1, w2), hi = std::max(w1, w2);
            const std::uint8_t kind = s.Kinds[k];
            const bool rising = (kind & 0x05) != 0, falling = (kind & 0x06) != 0;
            const double v = signals_.Volts(c + 1, armSeconds + static_cast<double>(n) / sampleRate_);
            const double range = qv7::VoltageRanges[static_cast<std::size_t>(frontEnds_[k].RangeIndex)];
            // This uses the same scale as Word, without quantising or gain correction.
            const int word =
                std::clamp(static_cast<int>(std::lround(v / range * 32768 + DacOffsetWords(c + 1))) + 32768, 0, 65535);
            bool fire = false;
            // A rising trigger needs the word first below the band, then at or above its top;
            // falling is the mirror image. The flags persist across calls until the next Arm.
            if (rising) {
                if (word < lo)
                    below_[k] = true;
                else if (below_[k] && word >= hi)
                    fire = true;
            }
            if (falling) {
                if (word > hi)
                    above_[k] = true;
                else if (above_[k] && word <= lo)
                    fire = true;
            }
            if (!fire)
                continue;
            // A channel fires once per arming. An OR channel triggers at once with its own bit,
            // while an AND channel only counts towards the condition below.
            fired_[k] = true;
            if (s.OrSource & (1 << c)) {
                Trigger(n, static_cast<std::uint8_t>(1 << c));
                return;
            }
        }
        const std::uint8_t andChannels = s.AndSource & 0x0F;
        if (andChannels) {
            // AND needs every listed channel to have fired at some sample so far, plus the
            // external pulse when bit 4 is in the AND set. The trigger then reports all AND
            // channel bits.
            bool all = !externalAnd || (external && n >= *external);
            for (int c = 0; c < 4; ++c)
                if ((andChannels & (1 << c)) && !fired_[static_cast<std::size_t>(c)])
                    all = false;
            if (all) {
                Trigger(n, andChannels);
                return;
            }
        }
    }
    // The scan resumes here on the next call. An external OR pulse is also taken when no channel
    // is scanned.
    scanned_ = std::max(scanned_, last + 1);
    if (external && externalOr)
        Trigger(*external, 0x10);
}

void TEmulatedAcquisition::Force()
{
    // A real trigger found by Update takes precedence; only otherwise does Force trigger at the
    // current sample with no source bits.
    Update();
    if (settings_ && !triggerIndex_ && !stopped_) {
        Trigger(SamplesNow(), 0);
    }
}

void TEmulatedAcquisition::Stop()
{
    stopped_ = true;
    readPending_ = false;
}

std::uint8_t TEmulatedAcquisition::Status()
{
    Update();
    if (!settings_ || stopped_ || !triggerIndex_)
        return 0;
    // Bit 5 and the source bits are set once the trigger sample is reached. Bit 7 is set once
    // PostSamples more have passed, for example from sample 150 for a trigger at 100 with 50 post
    // samples.
    const std::uint64_t now = SamplesNow();
    std::uint8_t status = 0;
    if (*triggerIndex_ <= now)
        status |= static_cast<std::uint8_t>(0x20 | triggerSources_);
    if (now >= *triggerIndex_ + settings_->PostSamples)
        status |= 0x80;
    return status;
}

void TEmulatedAcquisition::Position(std::uint32_t& position, std::uint8_t& status)
{
    Update();
    // The position is the trigger sample's byte address in the circular memory. Status bit 6 means
    // the memory has been filled completely at least once.
    position = triggerIndex_ ? static_cast<std::uint32_t>((2 * *triggerIndex_) % kSampleMemoryBytes) : 0;
    status = SamplesWritten() >= kMemorySamples ? 0x40 : 0;
}

void TEmulatedAcquisition::StartRead(int channel, std::uint32_t bytes)
{
    // The read continues from the current read pointer. A channel outside 1-4 or a zero length
    // leaves nothing pending.
    readChannel_ = channel;
    readRemaining_ = bytes;
    readPending_ = channel >= 1 && channel <= 4 && bytes > 0;
}

int TEmulatedAcquisition::GainCorrection(int ch) const
{
    const auto k = static_cast<std::size_t>(ch - 1);
    // The current range's entry is at range index + CalibrationEntryOffset; a missing table or
    // entry means no correction.
    const auto e = static_cast<std::size_t>(frontEnds_[k].RangeIndex + qv7::CalibrationEntryOffset);
    return k < calibration_.size() && e < calibration_[k].GainCorrection.size() ? calibration_[k].GainCorrection[e] : 0;
}

// The offset is the difference between the host's DAC value and the calibrated one for this range,
// mid-scale when none is stored. Byte-wide, 0x90 against 0x80 gives 16 * 256 = 4096 words. With no
// DAC written yet, the offset is 0.
int TEmulatedAcquisition::DacOffsetWords(int ch) const
{
    const auto k = static_cast<std::size_t>(ch - 1);
    if (!frontEnds_[k].Dac)
        return 0;
    const auto e = static_cast<std::size_t>(frontEnds_[k].RangeIndex + qv7::CalibrationEntryOffset);
    const int mid = dacWidth_ == 2 ? 0x8000 : 0x80;
    const int calibrated = k < calibration_.size() && e < calibration_[k].Dac.size() ? calibration_[k].Dac[e] : mid;
    // The DAC spans the input range: a byte-wide step is 256 words.
    return (static_cast<int>(*frontEnds_[k].Dac) - calibrated) * (dacWidth_ == 2 ? 1 : 256);
}

std::uint16_t TEmulatedAcquisition::SampleWord(int ch, std::uint64_t n) const
{
    if (!(sampleRate_ > 0))
        return 32768;
    return WordAt(ch, static_cast<double>(armMs_) / 1000.0 + static_cast<double>(n) / sampleRate_, resolutionBits_);
}

TEmulatedAcquisition::TWordScale TEmulatedAcquisition::WordScale(int ch, int resolutionBits) const
{
    const auto k = static_cast<std::size_t>(ch - 1);
    const int bits = std::clamp(resolutionBits, 1, 16);
    TWordScale w;
    w.Range = qv7::VoltageRanges[static_cast<std::size_t>(frontEnds_[k].RangeIndex)];
    // The quantisation step is 2^(16 - bits), for example 16 at 12 bits.
    w.Step = std::int64_t{1} << (16 - bits);
    w.DacOffset = DacOffsetWords(ch);
    w.Gain = 65536 + GainCorrection(ch);
    return w;
}

std::uint16_t TEmulatedAcquisition::Word(const TWordScale& w, double volts)
{
    const double scaled = volts / w.Range * 32768 + w.DacOffset;
    const std::int64_t q =
        std::clamp<std::int64_t>(std::llround(scaled / static_cast<double>(w.Step)), -32768 / w.Step, 32767 / w.Step);
    const std::int64_t ideal = q * w.Step;
    // The host scales by (65536 + g) / 65536 and keeps the high half; the word
    // sent is the smallest that scales back to the ideal one.
    const std::int64_t g = w.Gain;
    const std::int64_t num = ideal * 65536;
    // This rounds num / g up for both signs. For example, with half range, no DAC, 16 bits and a
    // correction of 655: ideal is 16384, g is 66191, and raw is 16222, since 16222 * 66191 / 65536
    // keeps 16384 while 16221 gives 16383.
    const std::int64_t raw = num >= 0 ? (num + g - 1) / g : -((-num) / g);
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(raw, -32768, 32767) + 32768);
}

std::uint16_t TEmulatedAcquisition::WordAt(int ch, double seconds, int resolutionBits) const
{
    return Word(WordScale(ch, resolutionBits), signals_.Volts(ch, seconds));
}

void TEmulatedAcquisition::StartStream(std::span<const std::uint8_t> b, int resolutionBits)
{
    if (b.size() < 37)
        return;
    TStreamSettingsSeen s;
    s.RecordLength = GetLe32(b.data());
    s.ClockByte = b[5];
    s.ClockCount = GetLe16(b.data() + 6);
    s.BlockBytes = GetLe16(b.data() + 31);
    s.BlockCode = GetLe16(b.data() + 33);
    s.ResolutionCode = b[36];
    streamSettings_ = s;
    streamBits_ = resolutionBits;
    streamRate_ = qv7::ClockFrequency({static_cast<std::uint8_t>(s.ClockByte & 0xFE), s.ClockCount}) /
                  Oversampling(resolutionBits);
    streamPoints_ = 0;
    streamStartMs_ = clock_->NowMs();
    streaming_ = true;
}

std::uint64_t TEmulatedAcquisition::StreamDueMs(std::uint32_t points) const
{
    if (!(streamRate_ > 0))
        return streamStartMs_;
    // The result is the clock time by which the requested points exist; with 1000 already produced
    // at 1 MHz, 1000 more are due 2 ms after the start.
    const double ms = std::ceil(static_cast<double>(streamPoints_ + points) * 1000.0 / streamRate_);
    return streamStartMs_ + static_cast<std::uint64_t>(std::min(ms, 1e15));
}

std::uint16_t TEmulatedAcquisition::StreamWord(int ch, std::uint64_t n) const
{
    // In counter mode the words are the point index's halves and their complements: 0x00012345
    // gives 0x2345, 0x0001, 0xDCBA and 0xFFFE.
    if (streamCounter_) {
        const auto low = static_cast<std::uint16_t>(n);
        const auto high = static_cast<std::uint16_t>(n >> 16);
        switch (ch) {
        case 1: return low;
        case 2: return high;
        case 3: return static_cast<std::uint16_t>(~low);
        default: return static_cast<std::uint16_t>(~high);
        }
    }
    if (!(streamRate_ > 0))
        return 32768;
    // Stream time counts from zero, not from the stream's start.
    return WordAt(ch, static_cast<double>(n) / streamRate_, streamBits_);
}

std::optional<std::vector<std::uint8_t>> TEmulatedAcquisition::ReadStream(std::uint32_t maxBytes,
                                                                          std::vector<std::uint8_t> reuse)
{
    if (!streaming_)
        return std::nullopt;
    // Each point is four little-endian 16-bit words, channel 1 first. Bytes beyond the last whole
    // point go unused, so 20 bytes give 2 points.
    const std::uint32_t points = maxBytes / 8;
    std::vector<std::uint8_t> out = std::move(reuse);
    out.resize(static_cast<std::size_t>(points) * 8);
    for (std::uint32_t i = 0; i < points; ++i, ++streamPoints_)
        for (int ch = 1; ch <= 4; ++ch) {
            const std::uint16_t w = StreamWord(ch, streamPoints_);
            const std::size_t at = static_cast<std::size_t>(i) * 8 + static_cast<std::size_t>(ch - 1) * 2;
            out[at] = static_cast<std::uint8_t>(w);
            out[at + 1] = static_cast<std::uint8_t>(w >> 8);
        }
    return out;
}

const std::vector<std::uint8_t>& TEmulatedAcquisition::Memory(int ch, std::uint64_t written)
{
    const auto k = static_cast<std::size_t>(ch - 1);
    // Sample n sits at byte 2 * (n mod memory samples). Only samples added since the last call are
    // computed.
    std::vector<std::uint8_t>& memory = memories_[k];
    memory.resize(kSampleMemoryBytes);
    std::uint64_t& computed = computed_[k];
    // Fewer samples than before: a trigger found late cut the record short,
    // and the memory shows what that record left there.
    if (written < computed)
        computed = 0;
    // Only the most recent memory-full of samples survives, so older ones are skipped.
    const std::uint64_t from = std::max(computed, written > kMemorySamples ? written - kMemorySamples : 0);
    // As SampleWord, with what is the same for every sample worked out once.
    const TWordScale scale = WordScale(ch, resolutionBits_);
    const double armSeconds = static_cast<double>(armMs_) / 1000.0;
    for (std::uint64_t n = from; n < written; ++n) {
        const std::uint16_t word =
            sampleRate_ > 0 ? Word(scale, signals_.Volts(ch, armSeconds + static_cast<double>(n) / sampleRate_))
                            : std::uint16_t{32768};
        const std::size_t at = static_cast<std::size_t>(2 * (n % kMemorySamples));
        memory[at] = static_cast<std::uint8_t>(word);
        memory[at + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    computed = written;
    return memory;
}

std::optional<std::vector<std::uint8_t>> TEmulatedAcquisition::ReadData(std::uint32_t maxBytes,
                                                                        std::vector<std::uint8_t> reuse)
{
    if (!readPending_)
        return std::nullopt;
    const std::uint32_t n = std::min(maxBytes, readRemaining_);
    std::vector<std::uint8_t> out = std::move(reuse);
    out.resize(n);
    const std::uint64_t written = SamplesWritten();
    const std::vector<std::uint8_t>& memory = Memory(readChannel_, written);
    // Addresses this measurement has not reached read 0.
    const std::uint64_t reached = std::min<std::uint64_t>(2 * written, kSampleMemoryBytes);
    for (std::uint32_t i = 0; i < n;) {
        const std::uint32_t run = std::min(n - i, kSampleMemoryBytes - readPointer_);
        const std::uint32_t valid =
            readPointer_ < reached ? static_cast<std::uint32_t>(std::min<std::uint64_t>(run, reached - readPointer_))
                                   : 0;
        std::copy_n(memory.begin() + readPointer_, valid, out.begin() + i);
        std::fill_n(out.begin() + i + valid, run - valid, std::uint8_t{0});
        i += run;
        readPointer_ = (readPointer_ + run) % kSampleMemoryBytes;
    }
    // The read stops being pending once its whole byte count has been served.
    readRemaining_ -= n;
    if (readRemaining_ == 0)
        readPending_ = false;
    return out;
}

}  // namespace qv7emu
