/*
 * Turns driver control codes into device behaviour under one mutex: Call logs each request and
 * dispatches it to the pipe table, bulk writes, bulk reads or the version request. A command-pipe
 * packet runs through Command, which may queue one answer for the next answer-pipe read. A
 * firmware download gathers firmware-pipe bytes until the start register write picks a resolution.
 * Sample and stream reads come from the acquisition model, shaped by the fault settings that tests
 * install.
 */
#include "emulator/Qv7Device.h"

#include "emulator/EmulatorByteOrder.h"
#include "emulator/EmulatorFirmware.h"
#include "emulator/Qv7DeviceProtocol.h"
#include "instrument/src/usb/DevIoCtl.h"

#include <algorithm>

namespace qv7emu {

using namespace qv7;

namespace {

TIoAnswer Fail()
{
    return {};
}

// A long-running emulator keeps only the recent traffic.
constexpr std::size_t MaxEvents = 100000;
TIoAnswer Done(std::uint32_t n = 0)
{
    return {true, n, {}};
}

}  // namespace

// Only resolutions, calibration and DAC width come from the EEPROM; clock, signals, pacing and the
// other fields keep what the caller passed.
TDeviceOptions DeviceOptionsFor(const TEepromOptions& eeprom, TDeviceOptions device)
{
    device.Resolutions.assign(eeprom.Resolutions.begin(), eeprom.Resolutions.end());
    device.Calibration = eeprom.Calibration;
    device.DacWidth = eeprom.DacWidth;
    return device;
}

// acquisition_ is built from options_, which works because options_ is declared, and so
// initialized, before it.
TQv7Device::TQv7Device(const TEepromContent& eeprom, TDeviceOptions options)
    : eeprom_(eeprom), options_(std::move(options)),
      acquisition_(options_.Clock, options_.Signals, options_.Calibration, options_.DacWidth)
{
    acquisition_.SetStreamCounter(options_.StreamCounter);
}

TIoAnswer TQv7Device::Call(std::uint32_t code, std::span<const std::uint8_t> in, std::span<const std::uint8_t> sent,
                           std::uint32_t outSize, std::vector<std::uint8_t>& spare,
                           const std::function<bool()>& streamAborted)
{
    // A unique_lock, because a paced stream read unlocks and relocks it while waiting.
    std::unique_lock<std::mutex> g(lock_);
    // A call without a pipe number names no pipe.
    const std::uint32_t pipe = in.size() >= 4 ? GetLe32(in.data()) : 0xFFFFFFFFu;
    switch (code) {
    case IOCTL_EZUSB_GET_PIPE_INFO: Log({TDeviceEvent::PipeInfo, 0, {}, outSize}); return PipeInfoAnswer(outSize);
    case IOCTL_EZUSB_RESETPIPE: Log({TDeviceEvent::ResetPipe, pipe, {}, 0}); return pipe < PipeCount ? Done() : Fail();
    case IOCTL_EZUSB_ABORTPIPE: Log({TDeviceEvent::AbortPipe, pipe, {}, 0}); return pipe < PipeCount ? Done() : Fail();
    case IOCTL_EZUSB_BULK_WRITE: return BulkWrite(pipe, sent);
    case IOCTL_EZUSB_BULK_READ:
        Log({TDeviceEvent::PipeRead, pipe, {}, outSize});
        return BulkRead(g, pipe, outSize, spare, streamAborted);
    case IOCTL_EZUSB_VENDOR_REQUEST:
        Log({TDeviceEvent::VendorRequest, 0, std::vector<std::uint8_t>(in.begin(), in.end()), outSize});
        return Vendor(in, outSize);
    default: return Fail();
    }
}

TIoAnswer TQv7Device::PipeInfoAnswer(std::uint32_t outSize) const
{
    // USBD_INTERFACE_INFORMATION (32-bit layout) with its pipe entries.
    struct TPipe {
        std::uint8_t endpoint;
        std::uint32_t type;
    };
    static constexpr TPipe pipes[PipeCount] = {{0x01, 2}, {0x02, 2}, {0x86, 2}, {0x81, 2}, {0x82, 2}, {0x84, 2}};
    // Maximum bulk packet size: 64 bytes at full speed, 512 at high speed.
    const std::uint16_t packet = options_.FullSpeed ? 64 : 512;
    std::vector<std::uint8_t> info(16 + 20 * PipeCount, 0);
    PutLe16(info.data(), static_cast<std::uint16_t>(info.size()));
    info[4] = 0xFF;  // vendor class
    PutLe32(info.data() + 12, PipeCount);
    for (std::size_t i = 0; i < PipeCount; ++i) {
        const std::size_t at = 16 + 20 * i;
        PutLe16(info.data() + at, packet);
        info[at + 2] = pipes[i].endpoint;
        PutLe32(info.data() + at + 4, pipes[i].type);
        PutLe32(info.data() + at + 8, 0x1000u + static_cast<std::uint32_t>(i));
        PutLe32(info.data() + at + 12, 0x10000);
    }
    // 16 + 20 * 6 = 136 bytes, returned whole or not at all: an outSize of 100 fails.
    if (outSize < info.size())
        return Fail();
    return {true, static_cast<std::uint32_t>(info.size()), std::move(info)};
}

TIoAnswer TQv7Device::BulkWrite(std::uint32_t pipe, std::span<const std::uint8_t> data)
{
    if (pipe == PipeCommand) {
        Log({TDeviceEvent::Command, 0, std::vector<std::uint8_t>(data.begin(), data.end()), data.size()});
        if (data.empty())
            return Fail();
        Command(data);
        // A pending vanish applies to this one write only: the flag is cleared and the answer
        // reports not ok plus Vanish.
        if (vanishing_) {
            vanishing_ = false;
            return {false, 0, {}, true};
        }
        return Done(static_cast<std::uint32_t>(data.size()));
    }
    Log({TDeviceEvent::PipeWrite, pipe, {}, data.size()});
    // Firmware bytes are only accepted between the download command and the start register write.
    if (pipe == PipeFirmware && downloading_) {
        download_.insert(download_.end(), data.begin(), data.end());
        return Done(static_cast<std::uint32_t>(data.size()));
    }
    return Fail();
}

// Returns true once the clock passes the time the points are due, or when the stream stops or
// waits are interrupted; returns false only when streamAborted reports an abort.
bool TQv7Device::WaitForStream(std::unique_lock<std::mutex>& held, std::uint32_t points,
                               const std::function<bool()>& streamAborted)
{
    // The wait lets go of the device, so that tests and the wired equipment
    // can reach it meanwhile; short steps notice a stop or an abort in between.
    constexpr std::uint64_t StepMs = 20;
    qv7::IClock& clock = acquisition_.Clock();
    while (acquisition_.Streaming() && !waitsInterrupted_) {
        const std::uint64_t due = acquisition_.StreamDueMs(points);
        const std::uint64_t now = clock.NowMs();
        if (now >= due)
            return true;
        // The lock is released for the callback and the sleep, so other threads may change the
        // device meanwhile; the loop rechecks the stream state afterwards.
        held.unlock();
        const bool aborted = streamAborted && streamAborted();
        if (!aborted)
            clock.SleepMs(static_cast<int>(std::min(due - now, StepMs)));
        held.lock();
        // The lock is held again on every return, as the caller's unique_lock expects.
        if (aborted)
            return false;
    }
    return true;
}

TIoAnswer TQv7Device::BulkRead(std::unique_lock<std::mutex>& held, std::uint32_t pipe, std::uint32_t outSize,
                               std::vector<std::uint8_t>& spare, const std::function<bool()>& streamAborted)
{
    if (pipe == PipeStreamData) {
        // Without a stream nothing arrives: the read fails at once instead of
        // waiting out its time limit.
        TBlockReadFault fault = TBlockReadFault::None;
        // A queued fault list takes priority; while it lasts, the fault counter is not
        // decremented.
        if (!streamReads_.empty()) {
            fault = streamReads_.front();
            streamReads_.pop_front();
        } else if (streamReadFault_ != TBlockReadFault::None && streamReadsBeforeFault_-- <= 0) {
            fault = streamReadFault_;
        }
        if (fault == TBlockReadFault::Fail)
            return Fail();
        // Empty succeeds with zero bytes while a stream runs and fails otherwise.
        if (fault == TBlockReadFault::Empty)
            return acquisition_.Streaming() ? Done(0) : Fail();
        const std::uint32_t asked = outSize;
        // Short and Overstated read half the request, and Overstated still reports the full
        // amount: asked 4096, 2048 bytes are delivered and 4096 are reported.
        if (fault == TBlockReadFault::Short || fault == TBlockReadFault::Overstated)
            outSize = outSize / 2;
        // The wait counts 8 bytes per point, so 2048 bytes wait for 256 points.
        if (options_.Paced && !WaitForStream(held, outSize / 8, streamAborted))
            return Fail();
        auto data = acquisition_.ReadStream(outSize, std::move(spare));
        if (!data)
            return Fail();
        const auto n = fault == TBlockReadFault::Overstated ? asked : static_cast<std::uint32_t>(data->size());
        return {true, n, std::move(*data)};
    }
    if (pipe == PipeBlockData) {
        std::uint32_t overstated = 0;
        // Same counter rule as the stream pipe, but there is no queued list, and Empty succeeds
        // whether or not anything runs.
        if (blockReadFault_ != TBlockReadFault::None && blockReadsBeforeFault_-- <= 0) {
            if (blockReadFault_ == TBlockReadFault::Fail)
                return Fail();
            if (blockReadFault_ == TBlockReadFault::Empty)
                return Done(0);
            // Taken before halving, so it keeps the full request; halving never goes below 1 byte.
            overstated = blockReadFault_ == TBlockReadFault::Overstated ? outSize : 0;
            outSize = std::max<std::uint32_t>(outSize / 2, 1);
        }
        auto data = acquisition_.ReadData(outSize, std::move(spare));
        if (!data)
            return Fail();
        const auto n = overstated ? overstated : static_cast<std::uint32_t>(data->size());
        return {true, n, std::move(*data)};
    }
    // The answer pipe gives one queued answer per command; a second read without a new answer
    // fails.
    if (pipe != PipeAnswer || !pendingAnswer_)
        return Fail();
    std::vector<std::uint8_t> answer = std::move(*pendingAnswer_);
    pendingAnswer_.reset();
    if (answer.size() > outSize)
        answer.resize(outSize);
    const auto n = static_cast<std::uint32_t>(answer.size());
    return {true, n, std::move(answer)};
}

TIoAnswer TQv7Device::Vendor(std::span<const std::uint8_t> request, std::uint32_t outSize)
{
    // Only the version request is served, with at least 10 request bytes and room for the 8-byte
    // answer, which carries the two configured versions little-endian.
    if (request.size() < 10 || request[0] != VersionRequestType || request[1] != VersionRequestCode || outSize < 8)
        return Fail();
    std::vector<std::uint8_t> answer(8, 0);
    PutLe32(answer.data(), options_.Versions[0]);
    PutLe32(answer.data() + 4, options_.Versions[1]);
    return {true, 8, std::move(answer)};
}

void TQv7Device::Command(std::span<const std::uint8_t> p)
{
    // The I2C commands are judged by their exact length.
    if (firmware_ && TI2CBus::IsBusCommand(p[0])) {
        if (auto answer = i2c_.Command(p))
            QueueAnswer(std::move(*answer));
        return;
    }
    // Other packets are zero-padded or truncated to 64 bytes, so missing fields read as 0 and the
    // fixed subspans below stay in bounds.
    std::array<std::uint8_t, 64> packet{};
    std::copy_n(p.begin(), std::min<std::size_t>(p.size(), packet.size()), packet.begin());
    const bool running = firmware_.has_value();
    switch (packet[0]) {
    case OpEepromRead: {
        const std::size_t address = GetLe16(packet.data() + 1);
        // The length is capped at 64 and the copy stops at the EEPROM's end: 10 bytes asked from
        // three before the end give 3, and a start past the end gives an empty answer.
        const std::size_t length = std::min<std::size_t>(packet[3], 64);
        std::vector<std::uint8_t> answer;
        for (std::size_t i = 0; i < length && address + i < eeprom_.size(); ++i)
            answer.push_back(eeprom_[address + i]);
        QueueAnswer(std::move(answer));
        break;
    }
    case OpReadUsbSpeed: {
        std::vector<std::uint8_t> answer(8, 0);
        answer[0] = options_.FullSpeed ? 1 : 2;
        QueueAnswer(std::move(answer));
        break;
    }
    case OpFirmwareDownload:  // the image follows on the firmware pipe
        // A download drops the running firmware and stops both acquisition and stream before
        // collecting the new image.
        firmware_.reset();
        acquisition_.Stop();
        acquisition_.StopStream();
        downloading_ = true;
        download_.clear();
        break;
    case OpWriteRegister: {
        const std::uint16_t reg = GetLe16(packet.data() + 1);
        const std::uint16_t value = GetLe16(packet.data() + 3);
        // The start value only starts firmware during a download; otherwise this is an ordinary
        // register write, which is ignored while no firmware runs.
        if (reg == RegFirmwareStartOrStatus && value == FirmwareStartValue && downloading_) {
            downloading_ = false;
            // Counts down starts: 1 vanishes at the next start, while 2 lets one start through
            // first; a vanished start leaves the device without firmware.
            if (firmwareStartsBeforeVanish_ > 0 && --firmwareStartsBeforeVanish_ == 0) {
                vanishing_ = true;
                download_.clear();
                break;
            }
            const auto bits = EmulatorFirmwareResolution(download_);
            // An image of unknown resolution, or one not in the options, leaves firmware_ empty,
            // since the download command reset it.
            if (bits && std::find(options_.Resolutions.begin(), options_.Resolutions.end(), *bits) !=
                            options_.Resolutions.end())
                firmware_ = *bits;
            download_.clear();
        } else if (running && reg < registers_.size()) {
            registers_[reg] = value;
            // The stop register stops the acquisition only with its stop value, whereas any write
            // to the abort register stops it.
            if ((reg == RegStop && value == StopValue) || reg == RegAbort)
                acquisition_.Stop();
            else if (reg == RegForceTrigger && value == ForceTriggerValue)
                acquisition_.Force();
        }
        break;
    }
    case OpReadRegister: {
        if (running) {
            std::vector<std::uint8_t> answer(8, 0);
            const std::uint16_t reg = GetLe16(packet.data() + 1);
            // The status register reads the acquisition's live status; other registers give the
            // low byte of the stored value, and out-of-range registers give 0.
            answer[0] = reg == RegFirmwareStartOrStatus
                            ? acquisition_.Status()
                            : static_cast<std::uint8_t>(reg < registers_.size() ? registers_[reg] : 0);
            QueueAnswer(std::move(answer));
        }
        break;
    }
    case OpReadPosition:  // trigger position and status
        if (running) {
            std::vector<std::uint8_t> answer(8, 0);
            std::uint32_t position = 0;
            std::uint8_t status = 0;
            acquisition_.Position(position, status);
            PutLe32(answer.data(), position);
            answer[4] = status;
            QueueAnswer(std::move(answer));
        }
        break;
    case OpMeasurementSettings:  // arms a measurement
        if (running)
            acquisition_.Arm(std::span<const std::uint8_t>(packet).subspan(1, 40), *firmware_);
        break;
    case OpStreamSettings:  // the stream starts
        if (running)
            acquisition_.StartStream(std::span<const std::uint8_t>(packet).subspan(1, 37), *firmware_);
        break;
    case OpStopStreaming: acquisition_.StopStream(); break;
    case OpSetReadPointer:
        if (running)
            acquisition_.SetReadPointer(GetLe32(packet.data() + 1));
        break;
    case OpReadSampleData:  // of one channel, on the block data pipe
        if (running)
            acquisition_.StartRead(packet[1], GetLe32(packet.data() + 2));
        break;
    case OpFrontEnd:  // device, length, data
        if (running)
            acquisition_.FrontEnd(
                packet[1], std::span<const std::uint8_t>(packet).subspan(3, std::min<std::size_t>(packet[2], 5)));
        break;
    default:
        // Commands of the acquisition firmware; nothing answers them here.
        break;
    }
}

void TQv7Device::Log(TDeviceEvent event)
{
    // At the limit the oldest half goes at once, so trimming happens once per 50000 events and the
    // log never exceeds MaxEvents.
    if (events_.size() >= MaxEvents)
        events_.erase(events_.begin(), events_.begin() + MaxEvents / 2);
    events_.push_back(std::move(event));
}

// The EEPROM, the event log and the fault settings survive; firmware, download, pending answer and
// registers are cleared.
void TQv7Device::PowerCycle()
{
    std::lock_guard<std::mutex> g(lock_);
    i2c_.PowerCycle();
    firmware_.reset();
    downloading_ = false;
    download_.clear();
    pendingAnswer_.reset();
    registers_.fill(0);
    acquisition_.Stop();
    acquisition_.StopStream();
}

bool TQv7Device::FirmwareRunning() const
{
    std::lock_guard<std::mutex> g(lock_);
    return firmware_.has_value();
}

std::optional<int> TQv7Device::FirmwareResolution() const
{
    std::lock_guard<std::mutex> g(lock_);
    return firmware_;
}

// Returns the stored value, even for the status register, whose read command reports live status
// instead.
std::uint16_t TQv7Device::Register(std::uint16_t reg) const
{
    std::lock_guard<std::mutex> g(lock_);
    return reg < registers_.size() ? registers_[reg] : 0;
}

TFrontEndState TQv7Device::FrontEnd(int ch) const
{
    std::lock_guard<std::mutex> g(lock_);
    return acquisition_.FrontEndOf(ch);
}

std::optional<TArmedSettings> TQv7Device::ArmedSettings() const
{
    std::lock_guard<std::mutex> g(lock_);
    return acquisition_.Settings();
}

double TQv7Device::SampleRate() const
{
    std::lock_guard<std::mutex> g(lock_);
    return acquisition_.SampleRate();
}

// afterReads 0 makes the very next sample-data read fault, and every later one as well.
void TQv7Device::SetBlockReadFault(TBlockReadFault fault, int afterReads)
{
    std::lock_guard<std::mutex> g(lock_);
    blockReadFault_ = fault;
    blockReadsBeforeFault_ = afterReads;
}

void TQv7Device::SetVanishAtFirmwareStart(int nth)
{
    std::lock_guard<std::mutex> g(lock_);
    firmwareStartsBeforeVanish_ = nth;
}

void TQv7Device::SetStreamReadFault(TBlockReadFault fault, int afterReads)
{
    std::lock_guard<std::mutex> g(lock_);
    streamReadFault_ = fault;
    streamReadsBeforeFault_ = afterReads;
}

void TQv7Device::SetStreamReads(std::vector<TBlockReadFault> nextReads)
{
    std::lock_guard<std::mutex> g(lock_);
    streamReads_.assign(nextReads.begin(), nextReads.end());
}

std::optional<TStreamSettingsSeen> TQv7Device::StreamSettings() const
{
    std::lock_guard<std::mutex> g(lock_);
    return acquisition_.StreamSettings();
}

bool TQv7Device::Streaming() const
{
    std::lock_guard<std::mutex> g(lock_);
    return acquisition_.Streaming();
}

std::uint64_t TQv7Device::StreamPointsSent() const
{
    std::lock_guard<std::mutex> g(lock_);
    return acquisition_.StreamPointsSent();
}

std::uint16_t TQv7Device::StreamWord(int ch, std::uint64_t n) const
{
    std::lock_guard<std::mutex> g(lock_);
    return acquisition_.StreamWord(ch, n);
}

void TQv7Device::SetSignals(const TSignalSources& signals)
{
    std::lock_guard<std::mutex> g(lock_);
    acquisition_.SetSignals(signals);
}

std::vector<TDeviceEvent> TQv7Device::Events() const
{
    std::lock_guard<std::mutex> g(lock_);
    return events_;
}

void TQv7Device::ClearEvents()
{
    std::lock_guard<std::mutex> g(lock_);
    events_.clear();
}

}  // namespace qv7emu
