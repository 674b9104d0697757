/*
 * Runs one streaming acquisition on its own thread. The constructor starts Execute, which sends
 * the encoded settings record, then reads blocks through ReadStreamRecordPart into a TTransBuf,
 * correcting every word with its channel's TAdcCal, and hands each full record to the owner.
 * Terminate and WaitFor share parkLock_ with the thread: Terminate requests the stop, and WaitFor
 * keeps aborting the streaming pipe until Execute sets readsOver_, then joins. A failed read sets
 * parked_, reports, and waits in Park for the stop.
 */
#include "device/MeasureTransThread.h"

#include "base/ByteOrder.h"
#include "device/SampleCorrection.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qv7 {

TAdcCal MakeAdcCal(std::uint16_t gainCorrection, int resolutionBits)
{
    TAdcCal k;
    // Example: correction 0 gives Gain 65536 and Upper 32767, while correction 0xFFFF gives Gain
    // 131071 and Upper 16384.
    k.Gain = 65536 + static_cast<std::int32_t>(gainCorrection);
    k.Upper = static_cast<std::int16_t>(2147483647 / k.Gain);
    k.Lower = static_cast<std::int16_t>(-k.Upper);
    // At 12 bits the mask 0xFFF0 and 0x7FFF give 0x7FF0; after the xor in ConvertStreamWord this
    // becomes the word 0xFFF0.
    k.OverRange = static_cast<std::uint16_t>(ResolutionMask(resolutionBits) & 0x7FFF);
    k.UnderRange = 0x8000;
    return k;
}

// Execute passes the configured block size, not the clamped one, so any size not listed here
// discards five blocks.
int DiscardedStreamBlocks(std::uint32_t blockBytes)
{
    switch (blockBytes) {
    case 128:
    case 256:
    case 512: return 1;
    case 32:
    case 64: return 2;
    default: return 5;
    }
}

TStreamSettingsRecord EncodeStreamSettings(const TStreamSettings& s)
{
    TStreamSettingsRecord b{};
    PutLe32(&b[0], s.RecordLength);
    b[4] = 2;
    b[5] = s.ClockByte;
    PutLe16(&b[6], s.ClockCount);
    // This fills offsets 8 to 30, and the block size follows at once at offset 31.
    PutTriggerFields(b.data(), s.Trigger);
    PutLe16(&b[31], s.BlockBytes);
    // round(log2(B)) - 3: 3 to 6 for blocks of 64 to 512 bytes.
    const double log2 = std::log2(static_cast<double>(std::max<std::uint16_t>(s.BlockBytes, 1)));
    PutLe16(&b[33], static_cast<std::uint16_t>(std::lround(log2) - 3));
    b[35] = 15;
    b[36] = s.ResolutionCode;
    return b;
}

TTransBuf::TTransBuf(std::uint32_t recordLength)
{
    // Every channel gets recordLength zero-volt words; a record length of 0 leaves the channels
    // empty.
    for (auto& c : Channels)
        c.assign(recordLength, ZeroVoltWord);
}

void TTransBuf::Clear()
{
    for (auto& c : Channels)
        std::fill(c.begin(), c.end(), ZeroVoltWord);
}

std::optional<std::uint32_t> ReadStreamRecordPart(TUsbIo& usb, TTransBuf& buf, const TAdcCalArray& cal,
                                                  std::uint32_t blockBytes, bool advance, std::uint32_t& idx)
{
    // 257 words: one block of 512 bytes and a spare word.
    std::array<std::uint16_t, MaxStreamBlockBytes / 2 + 1> block;
    block.fill(ZeroVoltWord);
    std::uint32_t n = std::min(blockBytes, MaxStreamBlockBytes);
    if (!usb.ReadPipe(PipeStreamData, block.data(), n))
        return std::nullopt;
    n = std::min(n, MaxStreamBlockBytes);

    const std::uint32_t recordLength = static_cast<std::uint32_t>(buf.Channels[0].size());
    const std::uint32_t points = n / StreamPointBytes;
    // Example: with a record of 1000 points, idx 960 and a 512-byte block of 64 points, 40 points
    // are stored; at idx 1000 or beyond, none are stored.
    const std::uint32_t stored = idx < recordLength ? std::min(points, recordLength - idx) : 0;
    const std::size_t channels = stored > 0 ? std::min<std::size_t>(cal.size(), StreamChannels) : 0;
    for (std::size_t ch = 0; ch < channels; ++ch) {
        const TAdcCal& k = cal[ch];
        std::uint16_t* out = buf.Channels[ch].data() + idx;
        // The block is little-endian words; so is every host this runs on.
        const std::uint16_t* in = block.data() + ch;
        for (std::uint32_t i = 0; i < stored; ++i)
            out[i] = ConvertStreamWord(in[StreamChannels * i], k);
    }
    if (advance)
        idx += blockBytes / StreamPointBytes;
    return n;
}

TMeasureTransThreadM::TMeasureTransThreadM(TUsbIo& usb, IStreamOwner& owner, std::shared_ptr<IThreadPriority> priority,
                                           std::shared_ptr<IClock> clock, TStreamRun run)
    : usb_(usb), owner_(owner), priority_(std::move(priority)), clock_(std::move(clock)), run_(std::move(run)),
      thread_([this](std::stop_token stop) { Execute(stop); })
{
}

TMeasureTransThreadM::~TMeasureTransThreadM()
{
    // WaitFor returns only once Execute has left its loop, which needs the stop to be requested
    // first.
    Terminate();
    WaitFor();
}

void TMeasureTransThreadM::Terminate()
{
    {
        // Under the lock, so that a thread about to wait cannot miss it.
        std::lock_guard<std::mutex> g(parkLock_);
        thread_.request_stop();
    }
    parkWake_.notify_all();
}

void TMeasureTransThreadM::WaitFor()
{
    // On the streaming thread itself a join could never return, so WaitFor returns without
    // waiting.
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id())
        return;
    std::unique_lock<std::mutex> g(parkLock_);
    while (!readsOver_) {
        // The lock is released around the abort so that Execute can take it to set readsOver_.
        g.unlock();
        usb_.AbortPipe(PipeStreamData);
        g.lock();
        // After StreamAbortRepeatMs the pipe is aborted again, which cuts short a read that began
        // after the previous abort.
        readsOverWake_.wait_for(g, std::chrono::milliseconds(StreamAbortRepeatMs), [&] { return readsOver_; });
    }
    g.unlock();
    thread_.join();
}

void TMeasureTransThreadM::Park(std::stop_token stop)
{
    std::unique_lock<std::mutex> g(parkLock_);
    // The predicate is never true, so the wait ends only when the stop is requested.
    parkWake_.wait(g, stop, [] { return false; });
}

void TMeasureTransThreadM::Execute(std::stop_token stop)
{
    owner_.StreamStarted(run_);
    TRaisedPriority raised(priority_ ? *priority_ : *SystemThreadPriority());
    // Reads are kept between one point of 8 bytes and 512 bytes, the size of the local block
    // array.
    const std::uint32_t blockBytes = std::clamp<std::uint32_t>(run_.BlockBytes, StreamPointBytes, MaxStreamBlockBytes);
    TTransBuf buf(run_.RecordLength);

    std::uint8_t settings[StreamSettingsBlockBytes];
    std::copy(run_.Settings.begin(), run_.Settings.end(), settings);
    WriteStreamSettingsBlock(usb_, settings);

    const int skip = DiscardedStreamBlocks(run_.BlockBytes);
    std::uint32_t idx = 0;
    int blocks = 0;
    bool counting = false;
    while (!stop.stop_requested()) {
        // Until counting is set, idx stays at 0.
        const auto received = ReadStreamRecordPart(usb_, buf, run_.Calibration, blockBytes, counting, idx);
        if (!received) {
            // Marked before the notice goes out: whoever sees the notice, or
            // starts again before it arrives, finds the run over.
            parked_ = true;
            owner_.StreamFailed(run_);
            Park(stop);
            break;
        }
        if (*received == 0)
            clock_->SleepMs(EmptyStreamReadPauseMs);
        // The first blocks after the start land at point 0 and are overwritten.
        if (!counting && ++blocks >= skip)
            counting = true;
        // Example: a 512-point record read in 512-byte blocks of 64 points completes after 8
        // counted reads.
        if (idx < run_.RecordLength)
            continue;
        idx = 0;
        owner_.RecordComplete(buf, run_);
        buf.FirstRecord = 0;
        // Clearing resets every word to zero volts, so gaps left by short blocks in the next
        // record read as 0 V.
        buf.Clear();
    }
    {
        std::lock_guard<std::mutex> g(parkLock_);
        // readsOver_ is set under parkLock_ so that WaitFor's predicate cannot miss it between its
        // check and its wait.
        readsOver_ = true;
    }
    readsOverWake_.notify_all();
    raised.Restore();
    // The stop command goes out only after reading has ended and the priority is back.
    StopStreamCommand(usb_);
}

}  // namespace qv7
