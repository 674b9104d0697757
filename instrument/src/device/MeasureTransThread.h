#pragma once
// Streaming acquisition: after the streaming settings command the instrument
// sends the samples of all four channels continuously on the streaming pipe,
// one point of four 16-bit offset-binary words (channels 1 to 4) after the
// other. A thread of the library reads them block by block, corrects their
// gain, collects them into records of the record length and hands each
// completed record to the instrument object, which publishes it.

#include "base/Clock.h"
#include "device/SettingsBlock.h"
#include "device/ThreadPriority.h"
#include "usb/DevChange.h"
#include "usb/EzUsb.h"
#include "usb/Qv7Commands.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace qv7 {

// Messages of the instrument window, posted by the streaming thread.
constexpr std::uint32_t WM_SCOPE_BLOCKREADY = WM_USER + 13;
constexpr std::uint32_t WM_SCOPE_STREAMERROR = WM_USER + 16;

constexpr int StreamChannels = 4;
constexpr std::uint32_t StreamPointBytes = 8;
// The largest block the thread reads at once.
constexpr std::uint32_t MaxStreamBlockBytes = 512;

// The gain correction of one channel in integer form.
struct TAdcCal {
    std::int32_t Gain = 65536;   // 65536 + the channel's gain-correction word
    std::int16_t Upper = 32767;  // 2147483647 div Gain: beyond it the product overflows
    std::int16_t Lower = -32767;
    std::uint16_t OverRange = 0x7FF0;  // the full-scale code of the resolution and 0x7FFF
    std::uint16_t UnderRange = 0x8000;
};
using TAdcCalArray = std::vector<TAdcCal>;

TAdcCal MakeAdcCal(std::uint16_t gainCorrection, int resolutionBits);

// One stream word corrected: the word is taken as v = word xor 0x8000 (signed);
// beyond the limits it becomes the over- or under-range output, else the high
// half of Gain * v; the result goes back to offset binary.
inline std::uint16_t ConvertStreamWord(std::uint16_t word, const TAdcCal& k)
{
    const std::int32_t v = static_cast<std::int16_t>(word ^ 0x8000u);
    std::uint16_t r;
    if (v > k.Upper)
        r = k.OverRange;
    else if (v < k.Lower)
        r = k.UnderRange;
    else
        r = static_cast<std::uint16_t>((k.Gain * v) >> 16);
    return static_cast<std::uint16_t>(r ^ 0x8000u);
}

// How long the streaming thread waits after a read that brought nothing.
constexpr int EmptyStreamReadPauseMs = 1;
// How often a stop aborts the streaming pipe again while the thread has not
// yet seen it: a read begun just after an abort is cut short by the next one.
constexpr int StreamAbortRepeatMs = 20;

// How many blocks at the start of a run are discarded: the instrument's
// first blocks after the settings command are not yet of the new settings.
int DiscardedStreamBlocks(std::uint32_t blockBytes);

// The 37-byte record of the streaming settings command.
struct TStreamSettings {
    std::uint32_t RecordLength = 0;
    std::uint8_t ClockByte = 0;  // divider code, bit 0 the external clock
    std::uint16_t ClockCount = 0;
    TTriggerFields Trigger;
    std::uint16_t BlockBytes = 512;
    std::uint8_t ResolutionCode = 0;
};
using TStreamSettingsRecord = std::array<std::uint8_t, StreamSettingsBlockBytes>;
TStreamSettingsRecord EncodeStreamSettings(const TStreamSettings& s);

// The record being assembled. Between records every word is 0x8000.
struct TTransBuf {
    explicit TTransBuf(std::uint32_t recordLength);
    void Clear();

    std::uint8_t Reserved = 0;
    std::uint8_t FirstRecord = 1;  // until the first record has been passed on
    std::array<std::vector<std::uint16_t>, StreamChannels> Channels;
};

// Reads one block of up to blockBytes from the streaming pipe into the record
// at point idx and corrects the points it brought; with advance, idx moves on
// by the points asked for (a short block leaves the rest of its points as
// they were). Points beyond the record are dropped, so a block size that does
// not divide the record length cannot write past it. Answers the bytes the
// read brought; none when the read failed.
std::optional<std::uint32_t> ReadStreamRecordPart(TUsbIo& usb, TTransBuf& buf, const TAdcCalArray& cal,
                                                  std::uint32_t blockBytes, bool advance, std::uint32_t& idx);

// Everything a run needs of the instrument's settings, taken on the owning
// thread before the run starts; the thread reads nothing else of them.
struct TStreamRun {
    std::uint64_t Number = 0;  // tells the messages of one run from those of another
    std::uint32_t RecordLength = 0;
    std::uint32_t BlockBytes = 512;
    TAdcCalArray Calibration;  // channels 1 to 4
    // The channels that take part in the records, and their volts per count.
    std::array<bool, StreamChannels> Enabled{};
    std::array<double, StreamChannels> VoltsPerCount{};
    TStreamSettingsRecord Settings{};
};

// Where the thread hands its records and its failure; called on the thread.
class IStreamOwner {
public:
    virtual ~IStreamOwner() = default;
    virtual void StreamStarted(const TStreamRun& run) = 0;
    virtual void RecordComplete(const TTransBuf& record, const TStreamRun& run) = 0;
    virtual void StreamFailed(const TStreamRun& run) = 0;
};

// The streaming thread of one run. It sends the settings, reads until it is
// asked to end, and ends by putting its priority back and sending the stop
// command. After a failed read it reports and waits to be ended. After a read
// that brought nothing it sleeps a moment on the clock before the next one:
// with its priority raised, asking again at once would keep a CPU busy for
// as long as the instrument has nothing to send.
class TMeasureTransThreadM {
public:
    TMeasureTransThreadM(TUsbIo& usb, IStreamOwner& owner, std::shared_ptr<IThreadPriority> priority,
                         std::shared_ptr<IClock> clock, TStreamRun run);
    // Ends the thread and waits for it.
    ~TMeasureTransThreadM();
    TMeasureTransThreadM(const TMeasureTransThreadM&) = delete;
    TMeasureTransThreadM& operator=(const TMeasureTransThreadM&) = delete;

    // Asks the thread to end, also when it waits after a failed read.
    void Terminate();
    // Waits for the thread to end after Terminate. A read of a slow stream
    // waits as long as its block takes to sample: it is cut short by aborting
    // the streaming pipe.
    void WaitFor();
    // The run ended on a failed read; the thread only waits to be ended.
    bool Parked() const { return parked_; }
    const TStreamRun& Run() const { return run_; }

private:
    void Execute(std::stop_token stop);
    void Park(std::stop_token stop);

    TUsbIo& usb_;
    IStreamOwner& owner_;
    std::shared_ptr<IThreadPriority> priority_;
    std::shared_ptr<IClock> clock_;
    const TStreamRun run_;
    std::atomic<bool> parked_{false};
    std::mutex parkLock_;
    std::condition_variable_any parkWake_;
    bool readsOver_ = false;  // under parkLock_: the thread reads no more
    std::condition_variable readsOverWake_;
    std::jthread thread_;  // last: it starts once everything above exists
};

}  // namespace qv7
