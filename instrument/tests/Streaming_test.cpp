// Streaming acquisition against the emulated oscilloscope: the gain
// correction of stream words, the settings record, the blocks discarded at
// the start, short blocks, records with their event and callback, read
// errors, stops in every state, the device unplugged while it streams, and
// records never half replaced while the caller copies them.
//
// The streaming thread is real: waits here are for its event or its messages,
// with a generous limit that only a failing test reaches.

#include "instrument/src/device/Adqv7.h"
#include "instrument/src/device/FrequencyTable.h"
#include "instrument/src/device/MeasureTransThread.h"
#include "instrument/src/device/SampleCorrection.h"
#include "instrument/src/exports/Qv7Library.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace qv7 {
namespace {

using qv7test::CommandOpcodes;
using qv7test::CommandsWith;
using qv7test::TEmulated;
using qv7test::TOpenInstrument;
using qv7test::TTestEnvironment;
using TFault = qv7emu::TQv7Device::TBlockReadFault;

constexpr int WaitLimitMs = 10000;

bool WaitReadable(int fd, int ms = WaitLimitMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

// Runs the queue's messages as they arrive until done() holds.
template <typename F>
bool PumpUntil(TMessageQueue& queue, F done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
        WaitReadable(queue.EventFd(), 100);
        queue.ProcessMessages();
    }
    return done();
}

// Records raising and restoring, and on which thread.
struct TRecordingPriority final : IThreadPriority {
    std::function<void()> RaiseCurrentThread() override
    {
        ++raised;
        const auto id = std::this_thread::get_id();
        return [this, id] {
            ++restored;
            if (id != std::this_thread::get_id())
                ++restoredElsewhere;
        };
    }
    std::atomic<int> raised{0};
    std::atomic<int> restored{0};
    std::atomic<int> restoredElsewhere{0};
};

struct TEventFd {
    TEventFd() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~TEventFd() { ::close(fd); }
    // The records signalled since the last call.
    std::uint64_t Take() const
    {
        std::uint64_t n = 0;
        return ::read(fd, &n, sizeof n) == sizeof n ? n : 0;
    }
    int fd;
};

qv7emu::TDeviceOptions Counting(bool fullSpeed = false)
{
    qv7emu::TDeviceOptions d;
    d.StreamCounter = true;
    d.FullSpeed = fullSpeed;
    return d;
}

// The point number a record's words of channels 1 and 2 carry.
std::uint32_t PointOf(const std::uint16_t* ch1, const std::uint16_t* ch2, std::size_t j)
{
    return static_cast<std::uint32_t>(ch1[j]) | (static_cast<std::uint32_t>(ch2[j]) << 16);
}

// An instrument object in streaming transfer on an emulated oscilloscope.
struct TStreamingInstrument {
    explicit TStreamingInstrument(qv7emu::TDeviceOptions device = Counting(), const qv7emu::TEepromOptions& eeprom = {})
        : o(eeprom, std::move(device))
    {
        q().SetTransferMode(TransferStreaming);
    }
    // A stream ready to start at a sample frequency and record length.
    void Configure(double hz, std::uint32_t recordLength)
    {
        q().SetrSampleFreq(hz);
        q().SetlRecordLength(recordLength);
    }
    // Opens the instrument anew with a priority control the test watches.
    void UsePriority(std::shared_ptr<TRecordingPriority> priority)
    {
        o.q.reset();
        auto env = o.env.Env();
        env.Priority = std::move(priority);
        o.q = TQv7::CreateLibrary(env, o.emu.Path());
        q().SetTransferMode(TransferStreaming);
    }
    TQv7& q() { return *o.q; }
    TMessageQueue& Queue() { return *o.env.Queue; }
    qv7emu::TQv7Device& Device() { return *o.emu.Device; }
    std::size_t StreamReads() const
    {
        std::size_t n = 0;
        for (const auto& e : o.emu.Device->Events())
            n += e.Kind == qv7emu::TDeviceEvent::PipeRead && e.Pipe == 5;
        return n;
    }
    // Runs the messages until the stream has ended on its own (a read error).
    bool PumpUntilStreamEnded()
    {
        return PumpUntil(Queue(), [&] { return !TQv7TestAccess::Streaming(q()); });
    }

    TOpenInstrument o;
};

// ---------------------------------------------------------------------------
// The pieces.

TEST(StreamConversion, GainCorrectionOfStreamWords)
{
    const struct {
        std::uint16_t word, gain;
        int bits;
        std::uint16_t expected;
    } cases[] = {
        {0xFFFF, 1000, 16, 0xFFFF},  // v = 32767 beyond U = 32275: full scale of the resolution
        {0xFFFF, 1000, 14, 0xFFFC}, {0xFFFF, 1000, 12, 0xFFF0}, {0xFE14, 1000, 12, 0xFFF0},  // v = 32276, just beyond U
        {0xFE13, 1000, 12, 0xFFFF},  // v = 32275 = U scales to 32767, unmasked
        {0x0000, 1000, 12, 0x0000},  // under the lower limit
        {0x01EC, 1000, 12, 0x0000},  // v = -32276
        {0x01ED, 1000, 12, 0x0000},  // v = -32275 scales to -32768
        {0x9000, 655, 12, 0x9028},   // 4096 * 66191 / 65536 = 4136.9
        {0x7000, 655, 12, 0x6FD7},   // the high half rounds towards minus infinity
        {0x8000, 655, 12, 0x8000},   // 0 V stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertStreamWord(c.word, MakeAdcCal(c.gain, c.bits)), c.expected)
            << std::hex << c.word << " gain " << std::dec << c.gain << " at " << c.bits;

    const TAdcCal k = MakeAdcCal(1000, 14);
    EXPECT_EQ(k.Gain, 66536);
    EXPECT_EQ(k.Upper, 32275);
    EXPECT_EQ(k.Lower, -32275);
    EXPECT_EQ(k.OverRange, 0x7FFC);
    EXPECT_EQ(k.UnderRange, 0x8000);
    // Unit gain leaves every word as it is.
    const TAdcCal unit = MakeAdcCal(0, 12);
    for (std::uint32_t w = 0; w <= 0xFFFF; ++w)
        ASSERT_EQ(ConvertStreamWord(static_cast<std::uint16_t>(w), unit), w);
}

TEST(StreamConversion, DiscardedBlocksByBlockSize)
{
    const struct {
        std::uint32_t bytes;
        int discarded;
    } cases[] = {{512, 1}, {256, 1}, {128, 1}, {64, 2}, {32, 2}, {16, 5}, {100, 5}, {1024, 5}, {0, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(DiscardedStreamBlocks(c.bytes), c.discarded) << c.bytes;
}

// ReadStreamRecordPart straight on the channel: where a block lands, what a
// short block leaves, and that a record that is not a whole number of blocks
// is never written past.
TEST(StreamConversion, BlockPlacementShortBlocksAndTheRecordEnd)
{
    const struct {
        const char* what;
        std::uint32_t recordLength, blockBytes, idx;
        bool advance;
        TFault fault;
        std::uint32_t stored, idxAfter;
    } cases[] = {
        {"whole block", 128, 512, 64, true, TFault::None, 64, 128},
        {"discarded block stays at 0", 128, 512, 0, false, TFault::None, 64, 0},
        {"short block advances by the block", 128, 512, 0, true, TFault::Short, 32, 64},
        {"empty block", 128, 256, 32, true, TFault::Empty, 0, 64},
        {"last block cut at the record end", 100, 512, 64, true, TFault::None, 36, 128},
        {"index already beyond the record", 100, 512, 128, true, TFault::None, 0, 192},
    };
    TOpenInstrument o({}, Counting());
    std::uint8_t settings[StreamSettingsBlockBytes] = {};
    WriteStreamSettingsBlock(TQv7TestAccess::Usb(*o.q), settings);
    const TAdcCalArray cal(4, MakeAdcCal(0, 12));
    std::uint64_t point = 0;  // the emulator's next point
    for (const auto& c : cases) {
        TTransBuf buf(c.recordLength);
        o.emu.Device->SetStreamReads({c.fault});
        std::uint32_t idx = c.idx;
        ASSERT_TRUE(ReadStreamRecordPart(TQv7TestAccess::Usb(*o.q), buf, cal, c.blockBytes, c.advance, idx)) << c.what;
        EXPECT_EQ(idx, c.idxAfter) << c.what;
        for (std::uint32_t j = 0; j < c.recordLength; ++j) {
            const bool filled = j >= c.idx && j < c.idx + c.stored;
            const auto n = point + (j - c.idx);
            ASSERT_EQ(buf.Channels[0][j], filled ? static_cast<std::uint16_t>(n) : ZeroVoltWord) << c.what << " " << j;
            ASSERT_EQ(buf.Channels[3][j], filled ? static_cast<std::uint16_t>(~(n >> 16)) : ZeroVoltWord) << c.what;
        }
        point = o.emu.Device->StreamPointsSent();
    }
    // A failed read reports it and changes nothing.
    TTransBuf buf(64);
    o.emu.Device->SetStreamReads({TFault::Fail});
    std::uint32_t idx = 0;
    EXPECT_FALSE(ReadStreamRecordPart(TQv7TestAccess::Usb(*o.q), buf, cal, 512, true, idx));
    EXPECT_EQ(idx, 0u);
    EXPECT_TRUE(std::all_of(buf.Channels[0].begin(), buf.Channels[0].end(), [](auto w) { return w == ZeroVoltWord; }));
}

TEST(StreamPriority, SystemPriorityIsPutBack)
{
    // On a thread of its own, so that the test runner's priority is never touched.
    std::thread([] {
        int policy = 0;
        sched_param param{};
        ASSERT_EQ(::pthread_getschedparam(::pthread_self(), &policy, &param), 0);
        const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
        const int nice = ::getpriority(PRIO_PROCESS, tid);
        {
            TSystemThreadPriority priority;
            TRaisedPriority raised(priority);
            int during = 0;
            sched_param duringParam{};
            ASSERT_EQ(::pthread_getschedparam(::pthread_self(), &during, &duringParam), 0);
            // Raised where permitted, and never lowered; never real-time,
            // also where the process may use it: a thread of the library
            // that keeps its CPU must not starve the client's threads.
            EXPECT_EQ(during, policy);
            EXPECT_EQ(duringParam.sched_priority, param.sched_priority);
            EXPECT_LE(::getpriority(PRIO_PROCESS, tid), nice);
        }
        int after = 0;
        sched_param afterParam{};
        ASSERT_EQ(::pthread_getschedparam(::pthread_self(), &after, &afterParam), 0);
        EXPECT_EQ(after, policy);
        EXPECT_EQ(afterParam.sched_priority, param.sched_priority);
        EXPECT_EQ(::getpriority(PRIO_PROCESS, tid), nice);
    }).join();
}

// ---------------------------------------------------------------------------
// The instrument object.

TEST(Streaming, SettingsRecordGoldenBytes)
{
    TStreamingInstrument s;
    TQv7& q = s.q();
    ASSERT_TRUE(q.SelectResolution(14));
    q.SetbExternalClock(true);
    // The trigger of the block settings test, so that bytes 8 to 30 read the same.
    q.SetTriggerMode(2, 1);
    q.SetTriggerLevelWord(2, 0x9000);
    q.SetTriggerHysteresisWord(2, 0x100);
    q.SettsTriggerSource(TTrigSource::tsOr);
    q.SetTriggerMode(0, 0);
    s.Configure(500, 1000);
    ASSERT_EQ(q.Timebase().RecordLength, 1024u);
    ASSERT_EQ(TQv7TestAccess::StreamBlockBytes(q), 256u);
    const TClockSetting clock = TQv7TestAccess::ClockSetting(q);
    s.Device().ClearEvents();

    q.SetbEnableMeasurements(true);
    ASSERT_TRUE(PumpUntil(s.Queue(), [&] { return s.StreamReads() > 0; }));
    q.SetbEnableMeasurements(false);

    const auto packets = CommandsWith(s.Device(), 0x11);
    ASSERT_EQ(packets.size(), 1u);
    std::vector<std::uint8_t> expected = {0x11,
                                          0x00,
                                          0x04,
                                          0x00,
                                          0x00,
                                          0x02,                                       // record length 1024, 2
                                          static_cast<std::uint8_t>(clock.Code | 1),  // divider code, external clock
                                          static_cast<std::uint8_t>(clock.Count),
                                          static_cast<std::uint8_t>(clock.Count >> 8),
                                          0x00,
                                          0x60,
                                          0x00,
                                          0x80,
                                          0x00,
                                          0x91,
                                          0x00,
                                          0x90,  // trigger words, channels 1 and 2
                                          0x00,
                                          0x60,
                                          0x00,
                                          0x80,
                                          0x00,
                                          0x60,
                                          0x00,
                                          0x80,  // channels 3 and 4
                                          0x00,
                                          0x23,
                                          0x01,
                                          0x02,
                                          0x01,
                                          0x01,
                                          0x02,  // AND, OR, kinds, external
                                          0x00,
                                          0x01,
                                          0x05,
                                          0x00,  // block of 256 bytes, log2(256) - 3
                                          0x0F,
                                          0x01};  // 15, resolution code of 14 bits
    expected.resize(64, 0);
    EXPECT_EQ(packets[0], expected);
    const auto seen = s.Device().StreamSettings();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->RecordLength, 1024u);
    EXPECT_EQ(seen->BlockBytes, 256u);
    EXPECT_EQ(seen->BlockCode, 5u);
    // Pipe 5 is reset just before the settings, the stop command ends the run.
    const auto events = s.Device().Events();
    const auto settings = std::find_if(events.begin(), events.end(), [](const auto& e) {
        return e.Kind == qv7emu::TDeviceEvent::Command && e.Bytes[0] == 0x11;
    });
    ASSERT_NE(settings, events.begin());
    EXPECT_EQ(std::prev(settings)->Kind, qv7emu::TDeviceEvent::ResetPipe);
    EXPECT_EQ(std::prev(settings)->Pipe, 5u);
    const auto stops = CommandsWith(s.Device(), 0x15);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0], (std::vector<std::uint8_t>{0x15, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(s.Device().Streaming());
}

// The first record after the discarded blocks, caught by letting the read
// after it fail: which points it holds tells how many blocks went before it.
TEST(Streaming, DiscardedBlocksAndTheFirstRecord)
{
    const struct {
        double hz;
        std::uint32_t blockBytes;
        int discarded;
    } cases[] = {{200, 64, 2}, {300, 128, 1}, {500, 256, 1}, {1000, 512, 1}};
    for (const auto& c : cases) {
        TStreamingInstrument s;
        s.Configure(c.hz, 128);
        ASSERT_EQ(TQv7TestAccess::StreamBlockBytes(s.q()), c.blockBytes) << c.hz;
        ASSERT_EQ(s.q().Timebase().RecordLength, 128u);
        const std::uint32_t points = c.blockBytes / 8;
        const std::size_t good = static_cast<std::size_t>(c.discarded) + 128 / points;
        std::vector<TFault> reads(good, TFault::None);
        reads.push_back(TFault::Fail);
        s.Device().SetStreamReads(reads);
        s.Device().ClearEvents();

        s.q().SetbEnableMeasurements(true);
        ASSERT_TRUE(s.PumpUntilStreamEnded()) << c.hz;
        EXPECT_EQ(s.StreamReads(), good + 1) << c.hz;
        const std::uint32_t first = static_cast<std::uint32_t>(c.discarded) * points;
        const auto lock = s.q().LockRecords();
        for (std::uint32_t j = 0; j < 128; ++j) {
            ASSERT_EQ(PointOf(s.q().RawBuffer(1), s.q().RawBuffer(2), j), first + j) << c.hz << " point " << j;
            ASSERT_EQ(s.q().RawBuffer(3)[j], static_cast<std::uint16_t>(~(first + j))) << c.hz;
            ASSERT_EQ(s.q().RawBuffer(4)[j], 0xFFFF) << c.hz;
            ASSERT_EQ(TQv7TestAccess::VoltBuffer(s.q(), 1)[j], (static_cast<int>(first + j) - 32768) * (80.0 / 32768))
                << c.hz;
        }
    }
}

TEST(Streaming, ShortBlockLeavesZeroVoltsAndTheRecordGoesOn)
{
    TStreamingInstrument s;
    s.Configure(2000, 128);  // blocks of 64 points
    // One discarded block, one whole, one half; then the read after fails.
    s.Device().SetStreamReads({TFault::None, TFault::None, TFault::Short, TFault::Fail});
    s.q().SetbEnableMeasurements(true);
    ASSERT_TRUE(s.PumpUntilStreamEnded());
    const auto lock = s.q().LockRecords();
    for (std::uint32_t j = 0; j < 128; ++j) {
        const std::uint16_t* ch1 = s.q().RawBuffer(1);
        if (j < 96)
            ASSERT_EQ(ch1[j], 64 + j) << j;
        else
            ASSERT_EQ(ch1[j], ZeroVoltWord) << j;  // never delivered
    }
}

// An instrument with nothing to send answers reads with no data. The thread,
// raised above the client's threads, must not ask again at once: every empty
// read is followed by a pause before the next one.
TEST(Streaming, EmptyReadsArePausedBetween)
{
    TStreamingInstrument s;
    s.Configure(1000, 64);
    s.Device().SetStreamReadFault(TFault::Empty);
    const int sleepsBefore = s.o.env.Clock->SleepCount();
    const std::uint64_t sleptBefore = s.o.env.Clock->TotalSleptMs();
    s.q().SetbEnableMeasurements(true);
    ASSERT_TRUE(PumpUntil(s.Queue(), [&] { return s.StreamReads() >= 20; }));
    s.q().SetbEnableMeasurements(false);
    const auto reads = static_cast<int>(s.StreamReads());
    // The last read may have ended the run before its pause.
    EXPECT_GE(s.o.env.Clock->SleepCount() - sleepsBefore, reads - 1);
    EXPECT_GE(s.o.env.Clock->TotalSleptMs() - sleptBefore,
              static_cast<std::uint64_t>(reads - 1) * EmptyStreamReadPauseMs);
}

TEST(Streaming, DisabledChannelsKeepTheirBuffers)
{
    TStreamingInstrument s;
    s.Configure(1000, 64);
    s.q().SetmMeasureMode(TMeasureMode::mCh13);
    std::fill_n(s.q().RawBuffer(2), 64, 7);
    std::fill_n(s.q().RawBuffer(4), 64, 7);
    s.Device().SetStreamReads({TFault::None, TFault::None, TFault::Fail});
    s.q().SetbEnableMeasurements(true);
    ASSERT_TRUE(s.PumpUntilStreamEnded());
    const auto lock = s.q().LockRecords();
    EXPECT_EQ(s.q().RawBuffer(1)[5], 64 + 5);
    EXPECT_EQ(s.q().RawBuffer(3)[5], static_cast<std::uint16_t>(~(64u + 5)));
    EXPECT_EQ(s.q().RawBuffer(2)[5], 7);
    EXPECT_EQ(s.q().RawBuffer(4)[5], 7);
}

// Gain correction and volts of a real input: a constant on each channel
// through a calibrated gain, as in a block record.
TEST(Streaming, ConstantInputsInWordsAndVolts)
{
    qv7emu::TEepromOptions eeprom;
    eeprom.Calibration.assign(4, qv7emu::DefaultChannelCalibration(1));
    for (std::size_t ch = 0; ch < 4; ++ch)
        for (std::size_t i = 0; i < qv7emu::kCalibrationSlots; ++i)
            eeprom.Calibration[ch].GainCorrection[i] = static_cast<std::uint16_t>(0x0400 * (ch + 1) + 37 * i);
    qv7emu::TDeviceOptions device;
    device.Signals.Dc = {1.2345, -0.5, 17.0, -60.2};
    const double ranges[4] = {2, 0.8, 20, 80};
    TStreamingInstrument s(device, eeprom);
    for (int ch = 1; ch <= 4; ++ch)
        s.q().SetSensitivity(ch, ranges[ch - 1]);
    s.Configure(10000, 448);
    s.Device().SetStreamReads(std::vector<TFault>(1 + 7, TFault::None));
    s.Device().SetStreamReadFault(TFault::Fail);
    s.q().SetbEnableMeasurements(true);
    ASSERT_TRUE(s.PumpUntilStreamEnded());
    // The front ends were programmed for the new ranges before the stream started.
    for (int ch = 1; ch <= 4; ++ch)
        EXPECT_EQ(qv7::VoltageRanges[static_cast<std::size_t>(s.Device().FrontEnd(ch).RangeIndex)], ranges[ch - 1]);
    const auto lock = s.q().LockRecords();
    for (int ch = 1; ch <= 4; ++ch) {
        const double step = ranges[ch - 1] / 2048;  // 12 bits
        for (std::size_t j = 0; j < 448; j += 41) {
            EXPECT_NEAR(TQv7TestAccess::VoltBuffer(s.q(), ch)[j], device.Signals.Dc[static_cast<std::size_t>(ch - 1)],
                        1.01 * step)
                << ch;
            EXPECT_DOUBLE_EQ(TQv7TestAccess::VoltBuffer(s.q(), ch)[j],
                             (s.q().RawBuffer(ch)[j] - 32768) * ranges[ch - 1] / 32768);
        }
    }
}

void CountCall();
std::atomic<int> g_calls{0};
void CountCall()
{
    ++g_calls;
}

TEST(Streaming, EventPerRecordAndCallbackOnTheOwningThread)
{
    TStreamingInstrument s;
    s.Configure(10000, 448);
    TEventFd event;
    ASSERT_TRUE(s.q().SetDataReadyEvent(event.fd));
    s.q().SetDataReadyCallback(&CountCall);
    g_calls = 0;
    s.q().SetbEnableMeasurements(true);
    ASSERT_TRUE(WaitReadable(event.fd));
    // Nothing calls back until the owning thread runs its messages; by the
    // time the event comes, the notice waits there.
    EXPECT_EQ(g_calls, 0);
    s.Queue().ProcessMessages();
    EXPECT_GE(g_calls, 1);
    ASSERT_TRUE(PumpUntil(s.Queue(), [] { return g_calls >= 3; }));

    // Without a callback the event still comes.
    s.q().SetDataReadyCallback(nullptr);
    s.Queue().ProcessMessages();
    const int calls = g_calls;
    event.Take();
    ASSERT_TRUE(WaitReadable(event.fd));
    s.Queue().ProcessMessages();
    EXPECT_EQ(g_calls, calls);

    // Records completed before a stop and still queued call nobody.
    s.q().SetDataReadyCallback(&CountCall);
    event.Take();
    ASSERT_TRUE(WaitReadable(event.fd));
    s.q().SetbEnableMeasurements(false);
    s.Queue().ProcessMessages();
    EXPECT_EQ(g_calls, calls);
    event.Take();
    EXPECT_FALSE(WaitReadable(event.fd, 20));  // and no more records
}

TEST(Streaming, EventRefusesOtherDescriptorsAndKeepsItsOwnCopy)
{
    TStreamingInstrument s;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_FALSE(s.q().SetDataReadyEvent(pipeFds[1]));
    EXPECT_FALSE(s.q().SetDataReadyEvent(987654));
    EXPECT_FALSE(TQv7TestAccess::HasDataReadyEvent(s.q()));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);

    // The caller may close its descriptor: the object signals its own.
    TEventFd event;
    const int duplicateOf = ::dup(event.fd);
    ASSERT_TRUE(s.q().SetDataReadyEvent(duplicateOf));
    ::close(duplicateOf);
    s.Configure(10000, 64);
    s.q().SetbEnableMeasurements(true);
    EXPECT_TRUE(WaitReadable(event.fd));
    s.q().SetbEnableMeasurements(false);
    EXPECT_TRUE(s.q().SetDataReadyEvent(-1));
    EXPECT_FALSE(TQv7TestAccess::HasDataReadyEvent(s.q()));
}

TEST(Streaming, ReadErrorEndsTheRunAndPutsThePriorityBack)
{
    auto priority = std::make_shared<TRecordingPriority>();
    TStreamingInstrument s;
    s.UsePriority(priority);
    s.Configure(10000, 64);
    TEventFd event;
    ASSERT_TRUE(s.q().SetDataReadyEvent(event.fd));
    s.q().SetbEnableMeasurements(true);
    ASSERT_TRUE(WaitReadable(event.fd));
    s.Device().SetStreamReadFault(TFault::Fail);
    ASSERT_TRUE(s.PumpUntilStreamEnded());
    EXPECT_FALSE(TQv7TestAccess::EnableMeasurements(s.q()));
    EXPECT_FALSE(s.Device().Streaming());  // 0x15 was sent
    EXPECT_EQ(priority->raised, 1);
    EXPECT_EQ(priority->restored, 1);
    EXPECT_EQ(priority->restoredElsewhere, 0);

    // The caller starts again.
    s.Device().SetStreamReadFault(TFault::None);
    event.Take();
    s.q().SetbEnableMeasurements(true);
    EXPECT_TRUE(WaitReadable(event.fd));
    EXPECT_EQ(CommandsWith(s.Device(), 0x11).size(), 2u);
    s.q().SetbEnableMeasurements(false);
    EXPECT_EQ(priority->restored, 2);
}

TEST(Streaming, StopWhileParkedAfterAReadError)
{
    auto priority = std::make_shared<TRecordingPriority>();
    TStreamingInstrument s;
    s.UsePriority(priority);
    s.Configure(10000, 64);
    s.Device().SetStreamReadFault(TFault::Fail);
    s.q().SetbEnableMeasurements(true);
    // The error notice is queued; the owning thread has not run it.
    ASSERT_TRUE(WaitReadable(s.Queue().EventFd()));
    ASSERT_TRUE(TQv7TestAccess::StreamParked(s.q()));
    s.q().SetbEnableMeasurements(false);
    EXPECT_FALSE(TQv7TestAccess::Streaming(s.q()));
    EXPECT_EQ(CommandsWith(s.Device(), 0x15).size(), 1u);
    EXPECT_EQ(priority->restored, 1);
    // The late notice changes nothing any more.
    s.Queue().ProcessMessages();
    EXPECT_FALSE(TQv7TestAccess::EnableMeasurements(s.q()));
}

TEST(Streaming, StartAfterAReadErrorIsNotSwallowedByTheParkedRun)
{
    TStreamingInstrument s;
    s.Configure(10000, 64);
    s.Device().SetStreamReads({TFault::Fail});
    s.q().SetbEnableMeasurements(true);
    ASSERT_TRUE(WaitReadable(s.Queue().EventFd()));
    ASSERT_TRUE(TQv7TestAccess::StreamParked(s.q()));
    // Still enabled, as the notice has not run: starting again starts a new run.
    TEventFd event;
    ASSERT_TRUE(s.q().SetDataReadyEvent(event.fd));
    s.q().SetbEnableMeasurements(true);
    EXPECT_TRUE(WaitReadable(event.fd));
    EXPECT_EQ(CommandsWith(s.Device(), 0x11).size(), 2u);
    // The notice of the old run does not stop the new one.
    s.Queue().ProcessMessages();
    EXPECT_TRUE(TQv7TestAccess::EnableMeasurements(s.q()));
    EXPECT_TRUE(TQv7TestAccess::Streaming(s.q()));
    EXPECT_FALSE(TQv7TestAccess::StreamParked(s.q()));
    s.q().SetbEnableMeasurements(false);
}

TEST(Streaming, StopDoesNotWaitForAReadThatNeverEnds)
{
    qv7emu::TDeviceOptions device = Counting();
    TStreamingInstrument s(device);
    // A device that stops answering: a call gives up after 100 ms.
    TTestEnvironment quick({s.o.emu.Path()}, 100);
    s.o.q.reset();
    s.o.q = TQv7::CreateLibrary(quick.Env(), s.o.emu.Path());
    ASSERT_TRUE(s.q().IsOpen());
    s.q().SetTransferMode(TransferStreaming);
    s.Configure(10000, 64);
    TEventFd event;
    ASSERT_TRUE(s.q().SetDataReadyEvent(event.fd));
    s.q().SetbEnableMeasurements(true);
    ASSERT_TRUE(WaitReadable(event.fd));
    s.o.emu.Server->SetSilent(true);
    const auto start = std::chrono::steady_clock::now();
    s.q().SetbEnableMeasurements(false);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(TQv7TestAccess::Streaming(s.q()));
    EXPECT_LT(took, std::chrono::seconds(2));
}

// Time that only the test moves: sleeping on it lets a moment of real time
// pass, not its own.
class THandClock final : public IClock {
public:
    void SleepMs(int) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    std::uint64_t NowMs() override { return now_; }
    void Advance(std::uint64_t ms) { now_ += ms; }

private:
    std::atomic<std::uint64_t> now_{0};
};

// A slow stream's block takes longer to sample than any transfer may take: its
// read waits for it however long, records keep coming whole and in order, and
// every way of stopping aborts the read at once and leaves the device in use.
TEST(Streaming, SlowStreamWaitsForItsBlocksAndStopsAtOnce)
{
    enum class TStop { Measurements, TransferMode, Free };
    const struct {
        double hz;
        TStop stop;
    } cases[] = {{2, TStop::Measurements}, {0.5, TStop::TransferMode}, {0.5, TStop::Free}};
    // Short, so that a held block soon outlasts it; long enough for every
    // other call on a loaded machine.
    constexpr int TransferLimitMs = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        auto deviceClock = std::make_shared<THandClock>();
        qv7emu::TDeviceOptions device = Counting();
        device.Clock = deviceClock;
        TEmulated emu({}, device);
        TTestEnvironment env({emu.Path()}, TransferLimitMs);
        auto q = TQv7::CreateLibrary(env.Env(), emu.Path());
        ASSERT_TRUE(q->IsOpen());
        q->SetTransferMode(TransferStreaming);
        q->SetrSampleFreq(c.hz);
        q->SetlRecordLength(8);
        ASSERT_EQ(q->Timebase().RecordLength, 8u);
        const std::uint32_t blockPoints = TQv7TestAccess::StreamBlockBytes(*q) / 8;
        ASSERT_EQ(blockPoints, 8u);
        const auto blockMs =
            static_cast<std::uint64_t>(std::ceil(blockPoints * 1000.0 / q->Timebase().SampleFrequency));
        ASSERT_GE(blockMs, 4000u);
        const auto streamReads = [&] {
            std::size_t n = 0;
            for (const auto& e : emu.Device->Events())
                n += e.Kind == qv7emu::TDeviceEvent::PipeRead && e.Pipe == PipeStreamData;
            return n;
        };
        const auto readWaits = [&](std::size_t reads) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs);
            while (streamReads() < reads && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return streamReads() == reads;
        };
        TEventFd event;
        ASSERT_TRUE(q->SetDataReadyEvent(event.fd));
        q->SetbEnableMeasurements(true);
        ASSERT_TRUE(readWaits(1));
        // The limit is real time: only real time shows a read outlasting it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * TransferLimitMs));
        ASSERT_TRUE(TQv7TestAccess::Usb(*q).Alive()) << "a read waiting for its block was taken for a dead device";

        const int discarded = DiscardedStreamBlocks(blockPoints * 8);
        std::uint32_t expectedFirst = static_cast<std::uint32_t>(discarded) * blockPoints;
        for (int record = 0; record < 3; ++record) {
            for (int block = 0; block < (record == 0 ? discarded + 1 : 1); ++block)
                deviceClock->Advance(blockMs);
            ASSERT_TRUE(WaitReadable(event.fd)) << "record " << record;
            ASSERT_EQ(event.Take(), 1u);
            const auto lock = q->LockRecords();
            for (std::uint32_t j = 0; j < 8; ++j)
                ASSERT_EQ(PointOf(q->RawBuffer(1), q->RawBuffer(2), j), expectedFirst + j) << "record " << record;
            expectedFirst += 8;
        }
        // The next block's read waits; the stop must not wait for its block.
        ASSERT_TRUE(readWaits(static_cast<std::size_t>(discarded) + 4));
        const auto start = std::chrono::steady_clock::now();
        switch (c.stop) {
        case TStop::Measurements: q->SetbEnableMeasurements(false); break;
        case TStop::TransferMode: q->SetTransferMode(TransferBlock); break;
        case TStop::Free: q.reset(); break;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        // The device heard the stop: the connection outlived the long read.
        EXPECT_FALSE(emu.Device->Streaming());
        if (q) {
            EXPECT_FALSE(TQv7TestAccess::Streaming(*q));
            EXPECT_TRUE(TQv7TestAccess::Usb(*q).Alive());
            TQv7TestAccess::WriteRegister(*q, 40, 0x5A);
            EXPECT_EQ(TQv7TestAccess::ReadRegister(*q, 40), 0x5A);
        }
    }
}

TEST(Streaming, CommandsGetThroughWhileTheStreamRunsAndAnswersStayApart)
{
    TStreamingInstrument s;
    s.Configure(10000, 64);
    TEventFd event;
    ASSERT_TRUE(s.q().SetDataReadyEvent(event.fd));
    s.q().SetbEnableMeasurements(true);
    ASSERT_TRUE(WaitReadable(event.fd));
    const auto readsBefore = s.StreamReads();
    for (int i = 1; i <= 200; ++i) {
        TQv7TestAccess::WriteRegister(s.q(), 40, static_cast<std::uint16_t>(i));
        ASSERT_EQ(TQv7TestAccess::ReadRegister(s.q(), 40), static_cast<std::uint8_t>(i)) << i;
    }
    // The stream went on in between.
    EXPECT_GT(s.StreamReads(), readsBefore);
    EXPECT_TRUE(TQv7TestAccess::Streaming(s.q()));
    EXPECT_FALSE(TQv7TestAccess::StreamParked(s.q()));
    s.q().SetbEnableMeasurements(false);
}

TEST(Streaming, RecordLengthIsWholeBlocksAtEitherSpeed)
{
    const struct {
        bool fullSpeed;
        double hz;
        std::uint32_t asked;
    } cases[] = {{true, 10000, 400},  {true, 10000, 1},      {true, 3000, 1000}, {true, 1000, 100},    {true, 100, 10},
                 {false, 10000, 400}, {false, 5000, 131072}, {false, 200, 9},    {true, 10000, 131072}};
    for (const auto& c : cases) {
        TStreamingInstrument s(Counting(c.fullSpeed));
        s.Configure(c.hz, c.asked);
        const std::uint32_t rl = s.q().Timebase().RecordLength;
        const std::uint32_t points = TQv7TestAccess::StreamBlockBytes(s.q()) / 8;
        EXPECT_EQ(rl % points, 0u) << c.fullSpeed << " " << c.hz << " " << c.asked;
        EXPECT_GE(rl, std::min<std::uint32_t>(c.asked, 131072)) << c.hz;
        EXPECT_LE(rl, 131072u);
        EXPECT_EQ(s.q().Timebase().PreSamples, 0u);
    }
    // At full speed a record of whole blocks is streamed and published.
    TStreamingInstrument s(Counting(true));
    s.Configure(10000, 400);
    EXPECT_EQ(s.q().Timebase().RecordLength, 448u);
    s.Device().SetStreamReads(std::vector<TFault>(1 + 7, TFault::None));
    s.Device().SetStreamReadFault(TFault::Fail);
    s.q().SetbEnableMeasurements(true);
    ASSERT_TRUE(s.PumpUntilStreamEnded());
    const auto lock = s.q().LockRecords();
    EXPECT_EQ(s.q().RawBuffer(1)[447], 64 + 447);
}

TEST(Streaming, TransferModeSwitchEndsTheStream)
{
    TStreamingInstrument s;
    EXPECT_EQ(s.q().MaxFrequency(), 10000.0);
    EXPECT_LE(s.q().Timebase().SampleFrequency, 10000.0);
    s.Configure(10000, 64);
    TEventFd event;
    ASSERT_TRUE(s.q().SetDataReadyEvent(event.fd));
    s.q().SetbEnableMeasurements(true);
    ASSERT_TRUE(WaitReadable(event.fd));
    s.q().SetTransferMode(TransferBlock);
    EXPECT_FALSE(TQv7TestAccess::Streaming(s.q()));
    EXPECT_FALSE(TQv7TestAccess::EnableMeasurements(s.q()));
    EXPECT_FALSE(s.Device().Streaming());
    EXPECT_EQ(s.q().MaxFrequency(), 50000000.0);
    // Block measurements work again, and start no stream.
    s.q().SetbEnableMeasurements(true);
    EXPECT_TRUE(TQv7TestAccess::PollTimerEnabled(s.q()));
    EXPECT_FALSE(TQv7TestAccess::Streaming(s.q()));
    s.q().SetbEnableMeasurements(false);
    // Into streaming: whatever ran stops.
    s.q().SetbEnableMeasurements(true);
    s.q().SetTransferMode(TransferStreaming);
    EXPECT_FALSE(TQv7TestAccess::EnableMeasurements(s.q()));
    EXPECT_FALSE(TQv7TestAccess::PollTimerEnabled(s.q()));
}

TEST(Streaming, FreeingTheObjectEndsTheStream)
{
    TStreamingInstrument s;
    s.Configure(10000, 64);
    TEventFd event;
    ASSERT_TRUE(s.q().SetDataReadyEvent(event.fd));
    s.q().SetbEnableMeasurements(true);
    ASSERT_TRUE(WaitReadable(event.fd));
    s.o.q.reset();
    EXPECT_FALSE(s.Device().Streaming());
    // Nothing is left to run.
    s.Queue().ProcessMessages();
}

}  // namespace
}  // namespace qv7
