// Streaming acquisition of the instrument object: the transfer-mode switch,
// the start and the stop of the streaming thread, the records it hands over,
// the data-ready event and callback, and the instrument window's handling of
// the thread's messages.

#include "device/Adqv7.h"

#include "device/FrequencyTable.h"
#include "device/SampleCorrection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace qv7 {

namespace {

// Only an eventfd may be signalled: eight bytes written to any other
// descriptor the caller named by mistake would land in a file or a socket.
bool IsEventFd(int fd)
{
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    char target[64];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    return n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == "anon_inode:[eventfd]";
}

}  // namespace

void TQv7::SetTransferMode(std::uint8_t mode)
{
    if (mode == transferMode_)
        return;
    if (transferMode_ != TransferBlock) {
        // Nothing would end a stream once the mode has left streaming.
        SetbEnableMeasurements(false);
        StopStreaming();
    }
    transferMode_ = mode;
    if (mode != TransferBlock)
        SetbEnableMeasurements(false);
    BuildFrequencyTable();
    DoSettingsChanged();
}

bool TQv7::SetDataReadyEvent(int fd)
{
    // The object signals its own duplicate, so a caller that closes its
    // descriptor cannot make it write to whatever reuses the number.
    TUniqueFd duplicate;
    if (fd >= 0) {
        if (!IsEventFd(fd))
            return false;
        duplicate.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (!duplicate)
            return false;
    }
    std::lock_guard<std::mutex> g(eventLock_);
    dataReadyEvent_ = std::move(duplicate);
    return true;
}

bool TQv7::HasDataReadyEvent() const
{
    std::lock_guard<std::mutex> g(eventLock_);
    return dataReadyEvent_.Valid();
}

TStreamRun TQv7::MakeStreamRun()
{
    TStreamRun run;
    run.Number = ++streamRuns_;
    run.RecordLength = timebase_.RecordLength;
    run.BlockBytes = streamBlockBytes_;

    BuildTriggerSettings();
    lastSettingsSentMs_ = env_.Clock->NowMs();
    clock_.Code = static_cast<std::uint8_t>((clock_.Code & 0xFE) | (timebase_.ExternalClock ? 1 : 0));
    TStreamSettings s;
    s.RecordLength = timebase_.RecordLength;
    s.ClockByte = clock_.Code;
    s.ClockCount = clock_.Count;
    s.Trigger = triggerFields_;
    s.BlockBytes = static_cast<std::uint16_t>(streamBlockBytes_);
    s.ResolutionCode = static_cast<std::uint8_t>(resolutionIndex_);
    run.Settings = EncodeStreamSettings(s);

    for (int ch = 1; ch <= Qv7ChannelCount; ++ch) {
        const TChannel& c = Channel(ch);
        const auto k = static_cast<std::size_t>(ch - 1);
        run.Calibration.push_back(
            MakeAdcCal(c.GainCorrection[static_cast<std::size_t>(c.SafeRangeIndex())], resolution_));
        run.Enabled[k] = c.Settings.Enabled;
        run.VoltsPerCount[k] = c.FullScale() / 32768.0;
        if (c.Settings.Enabled)
            recordFullScale_[k] = c.FullScale();
    }
    return run;
}

void TQv7::StartStreaming()
{
    if (frontEndsPending_)
        ProgramFrontEnds();
    // A run that ended on a failed read is over although its thread still
    // waits for the error notice; a start in the meantime must not be lost.
    if (StreamParked())
        StopStreaming();
    if (streamThread_)
        return;
    TStreamRun run = MakeStreamRun();
    activeRun_ = run.Number;
    streamThread_ = std::make_unique<TMeasureTransThreadM>(*usb_, static_cast<IStreamOwner&>(*this), env_.Priority,
                                                           env_.Clock, std::move(run));
}

void TQv7::StopStreaming()
{
    streamStop_ = true;
    activeRun_ = 0;
    if (!streamThread_)
        return;
    streamThread_->Terminate();
    streamThread_.reset();
    // The thread clears the flag when it starts, which may have been after
    // the flag was set above.
    streamStop_ = true;
}

void TQv7::StreamStarted(const TStreamRun&)
{
    streamStop_ = false;
}

void TQv7::RecordComplete(const TTransBuf& record, const TStreamRun& run)
{
    {
        const auto lock = LockRecords();
        for (std::size_t k = 0; k < Qv7ChannelCount; ++k) {
            if (!run.Enabled[k])
                continue;
            const std::vector<std::uint16_t>& words = record.Channels[k];
            const std::size_t n = std::min({words.size(), rawBuffers_[k].size(), voltBuffers_[k].size()});
            std::copy_n(words.begin(), n, rawBuffers_[k].begin());
            WordsToVolts(words.data(), voltBuffers_[k].data(), n, run.VoltsPerCount[k]);
        }
    }
    // A record that replaces one whose notice still waits is announced once:
    // the callback reads the latest record whichever notice calls it. The
    // notice goes out before the event, so that a client woken by the event
    // finds the callback waiting when it calls in, however soon that is.
    window_->PostCollapsing(WM_SCOPE_BLOCKREADY, static_cast<std::uintptr_t>(run.Number));
    std::lock_guard<std::mutex> g(eventLock_);
    if (dataReadyEvent_) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(dataReadyEvent_.Get(), &one, sizeof one);
    }
}

void TQv7::StreamFailed(const TStreamRun& run)
{
    window_->Post(WM_SCOPE_STREAMERROR, static_cast<std::uintptr_t>(run.Number));
}

void TQv7::DeviceWindowProc(std::uint32_t message, std::uintptr_t param)
{
    switch (message) {
    case WM_SCOPE_BLOCKREADY:
        // A record of a run that has been stopped since is not announced.
        if (streamStop_ || param != activeRun_)
            return;
        // Last thing here: the callback may end the instrument.
        if (const TDataReadyCallback callback = dataReadyCallback_)
            callback();
        return;
    case WM_SCOPE_STREAMERROR:
        if (param != activeRun_)
            return;
        enableMeasurements_ = false;
        StopMeasurements();
        DoSettingsChanged();
        return;
    default: return;
    }
}

}  // namespace qv7
