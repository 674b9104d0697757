// Block acquisition of the instrument object: the timebase, arming with the
// settings block, the status reads, reading a record back channel by channel
// with its gain correction, the auto ranging, and the poll timer that drives
// continuous and one-shot measurements.

#include "device/Adqv7.h"

#include "device/FrequencyTable.h"
#include "device/SampleCorrection.h"
#include "usb/Qv7Commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv7 {

namespace {

constexpr std::uint8_t StatusComplete = 0x80;
constexpr std::uint8_t StatusTriggered = 0x20;
constexpr std::uint8_t StatusExternal = 0x10;
constexpr std::uint8_t StatusSources = 0x0F;
constexpr std::uint8_t PositionWrapped = 0x40;
constexpr std::uint8_t UsbFullSpeed = 1;
// Beyond the trigger time-out and the record's own duration, what a record may
// take to arrive; and the limit when the time-out means "for ever".
constexpr std::uint64_t MeasureMarginMs = 2000;
constexpr std::uint64_t MeasureForeverLimitMs = 10000;

std::uint32_t RoundUp(std::uint64_t n, std::uint32_t unit)
{
    return static_cast<std::uint32_t>((n + unit - 1) / unit * unit);
}

}  // namespace

// ---------------------------------------------------------------------------
// Timebase and record

double TQv7::OversamplingFactor() const
{
    return resolution_ >= 16 ? 256.0 : resolution_ >= 14 ? 16.0 : 1.0;
}

void TQv7::SetrSampleFreq(double f)
{
    if (f == timebase_.SampleFrequency || !(f > 0))
        return;
    if (f >= 50000000.0 && f < 100000000.0)
        f = 50000000.0;
    if (f > maxSampleFrequency_)
        f = maxSampleFrequency_;
    if (f > maxFrequency_)
        f = maxFrequency_;
    timebase_.SampleFrequency = f;
    const double clock = f * OversamplingFactor();
    double x = clock;
    clock_ = FindClockDivider(x);
    if (x != clock)
        timebase_.SampleFrequency = x / OversamplingFactor();
    if (transferMode_ != TransferBlock) {
        const std::uint32_t n = timebase_.RecordLength;
        timebase_.RecordLength = 0;  // applied again, so that it is rounded to the new block size
        SetlRecordLength(n);
    }
    DoSettingsChanged();
}

void TQv7::SetlRecordLength(std::uint32_t n)
{
    if (transferMode_ == TransferBlock) {
        n = std::clamp<std::uint32_t>(n, 1, maxRecordLength_);
    } else {
        std::uint32_t p = 512;
        TPipeInfo pipe;
        if (usb_ && usb_->GetPipeInfo(static_cast<int>(PipeStreamData), pipe))
            p = std::clamp<std::uint32_t>(pipe.MaximumPacketSize, 64, 512);
        streamBlockBytes_ = 512;
        const std::uint32_t b = p / 8;
        const auto r = static_cast<std::uint32_t>(std::ceil(std::max(timebase_.SampleFrequency, 0.0) / 25.0));
        std::uint32_t m;
        if (r >= b) {
            // Whole blocks of 512 bytes, also where the packets are smaller
            // (full speed): the streaming thread fills records block by block.
            const std::uint32_t blockPoints = streamBlockBytes_ / 8;
            m = (r + blockPoints - 1) / blockPoints * blockPoints;
        } else {
            std::uint32_t q = 8;
            while (q < r)
                q *= 2;
            m = q;
            streamBlockBytes_ = 8 * q;
        }
        n = static_cast<std::uint32_t>(
            std::min<std::uint64_t>((static_cast<std::uint64_t>(n) + m - 1) / m * m, MaxRecordLengthSamples));
        timebase_.PreSamples = 0;
        n = std::clamp<std::uint32_t>(n, std::min<std::uint32_t>(m, MaxRecordLengthSamples),
                                      static_cast<std::uint32_t>(MaxRecordLengthSamples));
    }
    if (n == timebase_.RecordLength)
        return;
    timebase_.RecordLength = n;
    if (timebase_.PreSamples > n)
        timebase_.PreSamples = n;
    DoSettingsChanged();
}

void TQv7::SetlPreSamples(std::uint32_t n)
{
    // Never more than the record, so that the post samples cannot go negative.
    n = std::min(n, timebase_.RecordLength);
    if (n == timebase_.PreSamples)
        return;
    timebase_.PreSamples = n;
    DoSettingsChanged();
}

void TQv7::SetlPostSamples(std::uint32_t n)
{
    n = std::min(n, timebase_.RecordLength);
    if (n == timebase_.PostSamples())
        return;
    timebase_.PreSamples = timebase_.RecordLength - n;
    DoSettingsChanged();
}

// ---------------------------------------------------------------------------
// Arming and status

void TQv7::SendMeasurementSettings()
{
    forcedTriggerPending_ = false;
    triggeredLatch_ = false;
    clock_.Code = static_cast<std::uint8_t>((clock_.Code & 0xFE) | (timebase_.ExternalClock ? 1 : 0));
    BuildTriggerSettings();
    TBlockSettings s;
    s.PostSamples = timebase_.PostSamples();
    s.ClockCode = clock_.Code;
    s.ClockCount = clock_.Count;
    s.Trigger = triggerFields_;
    s.ResolutionIndex = static_cast<std::uint8_t>(resolutionIndex_);
    s.ResolutionBits = resolution_;
    const auto block = EncodeSettingsBlock(s);
    std::uint8_t payload[SettingsBlockBytes];
    std::copy(block.begin(), block.end(), payload);
    WriteSettingsBlock(*usb_, payload);
    lastSettingsSentMs_ = env_.Clock->NowMs();
}

void TQv7::RefreshSettleCounts()
{
    for (auto& c : channels_)
        c.SettleCount = RangeSettleCounts[static_cast<std::size_t>(c.SafeRangeIndex())];
}

void TQv7::StartBlock()
{
    if (!open_)
        return;
    for (auto& c : channels_) {
        if (!c.Settings.Enabled || !c.Settings.AutoRanging || c.AutoRangeStep == 0)
            continue;
        const int index =
            std::clamp(static_cast<int>(c.Settings.RangeIndex) + c.AutoRangeStep, 0, c.NumberOfRanges - 1);
        c.Settings.RangeIndex = static_cast<std::uint16_t>(index);
        c.SettleCount = RangeSettleCounts[static_cast<std::size_t>(index)];
        frontEndsPending_ = true;
    }
    if (frontEndsPending_) {
        RefreshSettleCounts();
        ProgramFrontEnds();
    }
    SendMeasurementSettings();
    running_ = true;
}

void TQv7::AbortBlock()
{
    WriteRegister(RegAbort, 0);
    running_ = false;
}

bool TQv7::ReadDataReady()
{
    const std::uint8_t status = ReadRegister(RegStatus);
    if (!forcedTriggerPending_ && (status & StatusTriggered))
        triggeredLatch_ = true;
    return (status & StatusComplete) != 0;
}

bool TQv7::ReadTriggerStatus(std::uint16_t& source, bool& external)
{
    const std::uint8_t status = ReadRegister(RegStatus);
    if (!(status & StatusTriggered)) {
        source = 0;
        external = false;
        return false;
    }
    source = status & StatusSources;
    external = (status & StatusExternal) != 0;
    return true;
}

std::uint16_t TQv7::GetTriggeredSource()
{
    std::uint16_t source = 0;
    bool external = false;
    if (!ReadTriggerStatus(source, external))
        return 0;
    // A trigger from the external input alone still shows as a trigger.
    return static_cast<std::uint16_t>(source | (external ? StatusExternal : 0));
}

void TQv7::ForceTrigger()
{
    if (IsTriggered())
        return;
    WriteRegister(RegForceTrigger, 128);
    forcedTriggerPending_ = true;
}

void TQv7::ReadTriggerPosition(std::uint32_t& position, bool& wrapped)
{
    std::uint32_t p = 0;
    std::uint8_t status = 0;
    ReadPositionRegister(p, status);
    position = p;
    wrapped = (status & PositionWrapped) != 0;
}

namespace {

TShortPacket PointerPacket(std::uint32_t address)
{
    return MakeShortPacket(CmdSetReadPointer,
                           {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                            static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24)});
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading a record

int TQv7::ReadMeasurementData(int ch, std::uint32_t startAddress, std::uint16_t* buffer, std::int64_t byteCount)
{
    if (!usb_ || !usb_->IsOpen())
        return 0;
    const TShortPacket pointer = PointerPacket(startAddress);
    if (byteCount <= 0) {
        usb_->WritePipe(PipeCommand, pointer.data(), static_cast<std::uint32_t>(pointer.size()));
        return 0;
    }
    const std::uint32_t count = RoundUp(static_cast<std::uint64_t>(byteCount), usbSpeed_ == UsbFullSpeed ? 64 : 512);
    const TShortPacket p = MakeShortPacket(
        CmdReadSampleData,
        {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
         static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)});

    const bool eightBits = resolution_ == 8;
    // What the destination holds: the record and its reserve, never more.
    const std::size_t capacity = eightBits ? RawBufferWords() : RawBufferWords() * 2;
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
    // Words land where they belong, the pieces queued on the pipe together
    // behind the two commands that ask for them: the device hears all of it
    // at once instead of answering each command before the next.
    if (!eightBits && count <= capacity) {
        const TUsbIo::TPipeWrite commands[] = {
            {PipeCommand, pointer.data(), static_cast<std::uint32_t>(pointer.size())},
            {PipeCommand, p.data(), static_cast<std::uint32_t>(p.size())}};
        return usb_->ReadPipePieces(PipeBlockData, bytes, count, SamplePieceBytes, commands);
    }
    usb_->WritePipe(PipeCommand, pointer.data(), static_cast<std::uint32_t>(pointer.size()));
    usb_->WritePipe(PipeCommand, p.data(), static_cast<std::uint32_t>(p.size()));
    // Bytes to be widened, and a count that could run past the record's
    // reserve, go through the receive area one piece at a time.
    std::uint32_t received = 0;
    while (received < count) {
        std::uint32_t n = std::min<std::uint32_t>(SamplePieceBytes, count - received);
        const std::size_t room = received < capacity ? capacity - received : 0;
        if (!usb_->ReadPipe(PipeBlockData, receiveArea_.data(), n))
            return 0;
        // A piece that brings nothing would never end the loop.
        if (n == 0)
            return 0;
        const std::size_t take = std::min<std::size_t>(n, room);
        if (eightBits)
            for (std::size_t i = 0; i < take; ++i)
                buffer[received + i] = static_cast<std::uint16_t>(receiveArea_[i] << 8);
        else
            std::memcpy(bytes + received, receiveArea_.data(), take);
        received += n;
    }
    return 1;
}

int TQv7::ReadChannel(int ch, std::uint32_t startAddress, std::uint16_t* buffer, std::uint32_t gap)
{
    TChannel& c = Channel(ch);
    const auto range = static_cast<std::size_t>(c.SafeRangeIndex());
    TCorrection k;
    k.Gain = c.GainCorrection[range];
    k.OverloadUpper = c.Thresholds.OverloadUpper[range];
    k.OverloadLower = c.Thresholds.OverloadLower[range];
    k.SmallerRangeUpper = c.Thresholds.SmallerRangeUpper[range];
    k.SmallerRangeLower = c.Thresholds.SmallerRangeLower[range];
    k.ResolutionBits = resolution_;
    TRangeFlags flags;
    c.Overload = false;
    c.UnderRange = true;

    const std::int64_t bytes =
        resolution_ == 8 ? timebase_.RecordLength : 2 * static_cast<std::int64_t>(timebase_.RecordLength);
    const int result = ReadMeasurementData(ch, startAddress, buffer, bytes);
    if (result != 1)
        return result;
    if (gap > 0)
        std::fill(buffer, buffer + std::min<std::size_t>(gap + 1, timebase_.RecordLength), ZeroVoltWord);
    if (gap < timebase_.RecordLength)
        CorrectSamples(buffer + gap, timebase_.RecordLength - gap, k, flags);
    c.Overload = flags.Overload;
    c.UnderRange = flags.UnderRange;
    return 1;
}

void TQv7::FillRecord(int ch, std::uint16_t value)
{
    std::fill_n(RawBuffer(ch), timebase_.RecordLength, value);
}

void TQv7::AutoRangeStep()
{
    for (auto& c : channels_) {
        if (!c.Settings.Enabled || !c.Settings.AutoRanging)
            continue;
        if (c.Overload) {
            const int index = std::min(static_cast<int>(c.Settings.RangeIndex) + 1, c.NumberOfRanges - 1);
            if (index != c.Settings.RangeIndex) {
                c.Settings.RangeIndex = static_cast<std::uint16_t>(index);
                frontEndsPending_ = true;
            }
        } else if (c.UnderRange && c.Settings.RangeIndex > 0) {
            --c.Settings.RangeIndex;
            frontEndsPending_ = true;
        }
    }
}

int TQv7::ReadAllChannels()
{
    // A stream may be publishing into the same buffers.
    const auto lock = LockRecords();
    for (auto& c : channels_)
        if (c.Settings.Enabled)
            c.AutoRangeStep = 0;
    std::uint32_t position = 0;
    bool wrapped = false;
    ReadTriggerPosition(position, wrapped);
    position %= SampleMemoryBytes;
    // Each channel's read overwrites its whole record, and a read that fails
    // clears every channel below: no fill is needed before.
    for (int ch = 1; ch <= Qv7ChannelCount; ++ch)
        if (Channel(ch).Settings.Enabled)
            recordFullScale_[static_cast<std::size_t>(ch - 1)] = Channel(ch).FullScale();

    const std::uint64_t pre = timebase_.PreSamples;
    std::uint64_t start;
    std::uint32_t gap = 0;
    if (2 * pre <= position) {
        start = position - 2 * pre + 2;
    } else {
        start = SampleMemoryBytes + position - 2 * pre + 2;
        if (!wrapped)
            gap = static_cast<std::uint32_t>(pre - 1 - position / 2);
    }
    // The record may begin exactly at the end of the memory, which is its start.
    start %= SampleMemoryBytes;

    for (int ch = 1; ch <= Qv7ChannelCount; ++ch) {
        if (!Channel(ch).Settings.Enabled)
            continue;
        if (ReadChannel(ch, static_cast<std::uint32_t>(start), RawBuffer(ch), gap) == 1 ||
            ReadChannel(ch, static_cast<std::uint32_t>(start), RawBuffer(ch), gap) == 1)
            continue;
        // What a failed read left behind is no record, and the channels read
        // before it must not pass for one with the others at 0 V: every
        // enabled channel is cleared.
        for (int k = 1; k <= Qv7ChannelCount; ++k) {
            if (!Channel(k).Settings.Enabled)
                continue;
            FillRecord(k, ZeroVoltWord);
            Channel(k).Overload = false;
            Channel(k).UnderRange = false;
        }
        return 0;
    }
    AutoRangeStep();
    return 1;
}

bool TQv7::FetchData()
{
    if (!open_)
        return false;
    // A record that could not be read has not been read: the measurement
    // stays running until it is read, aborted or armed again.
    if (ReadAllChannels() != 1)
        return false;
    running_ = false;
    return true;
}

double TQv7::RecordFullScale(int ch) const
{
    return ValidChannel(ch) ? recordFullScale_[static_cast<std::size_t>(ch - 1)] : 80.0;
}

// ---------------------------------------------------------------------------
// Measurements driven by the poll timer

void TQv7::SetbEnableMeasurements(bool on)
{
    if (on == enableMeasurements_) {
        // A stream that ended on a failed read counts as running until its
        // notice is handled; a start in between must not be lost.
        if (on && StreamParked())
            StartStreaming();
        return;
    }
    enableMeasurements_ = on;
    if (on)
        StartMeasurements();
    else
        StopMeasurements();
}

void TQv7::StartMeasurements()
{
    if (transferMode_ != TransferBlock) {
        StartStreaming();
        return;
    }
    measuring_ = false;
    reading_ = false;
    if (pollTimer_ && !pollTimer_->Enabled())
        pollTimer_->SetEnabled(true);
}

void TQv7::StopMeasurements()
{
    if (transferMode_ == TransferBlock) {
        measuring_ = false;
        reading_ = false;
        WriteRegister(RegStop, 255);
    }
    // In either mode: no stream outlives the measurements.
    StopStreaming();
    if (pollTimer_)
        pollTimer_->SetEnabled(false);
}

void TQv7::TimerTick()
{
    pollTimer_->SetEnabled(false);
    if (acquisitionMode_ == TAcquisitionMode::amHold)
        measuring_ = false;
    else
        PollMeasurement();
    if (open_ && transferMode_ == TransferBlock) {
        if (acquisitionMode_ == TAcquisitionMode::amHold)
            SetbEnableMeasurements(false);
        else
            pollTimer_->SetEnabled(enableMeasurements_);
    }
}

void TQv7::PollMeasurement()
{
    if (!open_)
        return;
    if (frontEndsPending_) {
        if (measuring_ && !reading_)
            measuring_ = false;
        RefreshSettleCounts();
        ProgramFrontEnds();
        settingsChangedWhileMeasuring_ = true;
    }
    if (settingsChangedWhileMeasuring_) {
        measuring_ = false;
        settingsChangedWhileMeasuring_ = false;
    }
    if (!reading_ && !measuring_) {
        measuring_ = true;
        SendMeasurementSettings();
    }
    DoTriggered();

    const double t = trigger_.TimeOut;
    if (t >= 0 && t < MaxTrigTimeOutSeconds && measuring_ && !reading_) {
        const std::uint64_t elapsed = env_.Clock->NowMs() - lastSettingsSentMs_;
        if (elapsed >= static_cast<std::uint64_t>(std::llround(t * 1000)))
            ForceTrigger();
    }

    if (open_ && measuring_ && ReadDataReady()) {
        measuring_ = false;
        reading_ = true;
        ReadAllChannels();
        if (acquisitionMode_ == TAcquisitionMode::amOneShot)
            SetamAcquisitionMode(TAcquisitionMode::amHold);
        DoMeasurementReady();
        measurementComplete_ = true;
        reading_ = false;
    }
}

std::uint64_t TQv7::MeasureBlockingLimitMs() const
{
    const double t = trigger_.TimeOut;
    std::uint64_t limit = t >= 0 && t < MaxTrigTimeOutSeconds ? static_cast<std::uint64_t>(std::llround(t * 1000))
                                                              : MeasureForeverLimitMs;
    if (timebase_.SampleFrequency > 0)
        limit +=
            static_cast<std::uint64_t>(std::ceil(2.0 * timebase_.RecordLength / timebase_.SampleFrequency * 1000.0));
    return limit + MeasureMarginMs;
}

bool TQv7::MeasureBlocking()
{
    measurementComplete_ = false;
    const std::uint64_t start = env_.Clock->NowMs();
    const std::uint64_t limit = MeasureBlockingLimitMs();
    // A device that has gone away answers nothing any more: stop at once
    // instead of polling it until the time limit.
    while (open_ && usb_ && usb_->Alive()) {
        PollMeasurement();
        if (measurementComplete_)
            return open_;
        if (env_.Clock->NowMs() - start > limit) {
            // Nothing more is expected of this arming.
            measuring_ = false;
            WriteRegister(RegAbort, 0);
            return false;
        }
        // A short pause keeps the loop from flooding the device with status reads.
        env_.Clock->SleepMs(1);
    }
    return false;
}

}  // namespace qv7
