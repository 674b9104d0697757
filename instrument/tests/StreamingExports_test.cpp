// Streaming as a caller of the exports sees it: the transfer mode, records
// arriving with the event and the callback, the callback reading the record,
// a read error, copies that never mix two records, and the device unplugged
// while it streams.

#include "instrument/src/device/FrequencyTable.h"
#include "instrument/src/exports/Qv7Library.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace qv7 {
namespace {

using qv7test::CommandsWith;
using qv7test::TLibraryOnEmulator;
using TFault = qv7emu::TQv7Device::TBlockReadFault;

constexpr int WaitLimitMs = 10000;

bool WaitReadable(int fd, int ms = WaitLimitMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

struct TEventFd {
    TEventFd() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~TEventFd() { ::close(fd); }
    std::uint64_t Take() const
    {
        std::uint64_t n = 0;
        return ::read(fd, &n, sizeof n) == sizeof n ? n : 0;
    }
    int fd;
};

qv7emu::TDeviceOptions Counting()
{
    qv7emu::TDeviceOptions d;
    d.StreamCounter = true;
    return d;
}

// Whether a copy of channels 1 and 2 is one run of consecutive points of the
// counting stream, looked at every stride points and at the end; first
// receives the first point.
bool WholeRecord(const std::vector<std::uint16_t>& ch1, const std::vector<std::uint16_t>& ch2, std::size_t length,
                 std::uint32_t& first, std::size_t stride = 1)
{
    const auto point = [&](std::size_t j) { return ch1[j] | (static_cast<std::uint32_t>(ch2[j]) << 16); };
    first = point(0);
    for (std::size_t j = stride; j < length; j += stride)
        if (point(j) != first + j)
            return false;
    return point(length - 1) == first + (length - 1);
}

// What the data-ready callback sees: it reads the record through the exports,
// as a caller's callback does.
struct TCallbackProbe {
    TQv7Library* lib = nullptr;
    int calls = 0;
    int whole = 0;
    int mixed = 0;
    std::vector<std::uint16_t> ch1 = std::vector<std::uint16_t>(MaxRecordLengthSamples);
    std::vector<std::uint16_t> ch2 = std::vector<std::uint16_t>(MaxRecordLengthSamples);
};
TCallbackProbe* g_probe = nullptr;

void ReadRecordInCallback()
{
    TCallbackProbe& p = *g_probe;
    ++p.calls;
    ASSERT_EQ(p.lib->ADC_GetData(p.ch1.data(), p.ch2.data()), resOk);
    std::uint32_t first = 0;
    if (WholeRecord(p.ch1, p.ch2, static_cast<std::size_t>(p.lib->GetRecordLength()), first))
        ++p.whole;
    else
        ++p.mixed;
}

// A library in streaming transfer at 10 kHz on a counting stream.
struct TStreamingLibrary : TLibraryOnEmulator {
    TStreamingLibrary() : TLibraryOnEmulator({}, Counting()) {}
    void Start(std::uint32_t recordLength)
    {
        Init();
        ASSERT_EQ(lib.SetTransferMode(TransferStreaming), resOk);
        std::uint32_t hz = 10000;
        ASSERT_EQ(lib.SetSampleFrequency(&hz), resOk);
        ASSERT_EQ(lib.SetRecordLength(recordLength), resOk);
        ASSERT_EQ(lib.SetDataReadyEvent(static_cast<std::uint32_t>(event.fd)), resOk);
    }
    // Calls in until the stream has ended, as a caller that keeps calling does.
    bool CallInUntilStreamEnded()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs);
        while (lib.Instrument() && TQv7TestAccess::Streaming(*lib.Instrument()) &&
               std::chrono::steady_clock::now() < end) {
            WaitReadable(lib.Queue().EventFd(), 100);
            lib.GetRecordLength();
        }
        return !lib.Instrument() || !TQv7TestAccess::Streaming(*lib.Instrument());
    }
    TEventFd event;
};

TEST(StreamingExports, TransferModeAndItsLimits)
{
    TStreamingLibrary t;
    std::uint32_t mode = 7;
    EXPECT_EQ(t.lib.GetTransferMode(&mode), resNoInstrument);
    EXPECT_EQ(mode, 7u);
    t.Init();
    ASSERT_EQ(t.lib.SetPostSamples(100), resOk);
    EXPECT_EQ(t.lib.SetTransferMode(TransferStreaming), resOk);
    EXPECT_EQ(t.lib.GetTransferMode(&mode), resOk);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(t.lib.GetMaxSampleFrequency(), 10000);
    EXPECT_EQ(t.lib.GetSampleFrequency(), 10000);
    // The record length of 512 becomes whole 40 ms worth of 64-point blocks
    // (448 points), twice; no pre-samples.
    EXPECT_EQ(t.lib.GetRecordLength(), 896);
    EXPECT_EQ(t.lib.GetPostSamples(), 896);
    EXPECT_EQ(t.lib.SetTransferMode(2), resInvalidValue);
    EXPECT_EQ(t.lib.GetTransferMode(&mode), resOk);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(t.lib.SetTransferMode(TransferBlock), resOk);
    EXPECT_EQ(t.lib.GetMaxSampleFrequency(), 50000000);
}

TEST(StreamingExports, RecordsArriveWithEventAndCallback)
{
    TStreamingLibrary t;
    t.Start(448);
    TCallbackProbe probe;
    probe.lib = &t.lib;
    g_probe = &probe;
    ASSERT_EQ(t.lib.SetDataReadyCallback(&ReadRecordInCallback), resOk);
    ASSERT_EQ(t.lib.ADC_Start(), resOk);
    EXPECT_TRUE(t.lib.DataRead());
    ASSERT_TRUE(WaitReadable(t.event.fd));
    EXPECT_GE(t.event.Take(), 1u);
    // The callback runs when the caller's thread calls in, once per record.
    for (int i = 0; i < 1000 && probe.calls < 5; ++i) {
        WaitReadable(t.event.fd, 100);
        t.event.Take();
        t.lib.GetRecordLength();
    }
    EXPECT_GE(probe.calls, 5);
    EXPECT_EQ(probe.whole, probe.calls);
    EXPECT_EQ(probe.mixed, 0);

    ASSERT_EQ(t.lib.ADC_Abort(), resOk);
    EXPECT_FALSE(TQv7TestAccess::Streaming(*t.lib.Instrument()));
    EXPECT_FALSE(TQv7TestAccess::EnableMeasurements(*t.lib.Instrument()));
    EXPECT_FALSE(t.emu.Device->Streaming());
    const int calls = probe.calls;
    t.lib.GetRecordLength();
    EXPECT_EQ(probe.calls, calls);
    // What stays in the buffers is the last record, whole.
    std::vector<std::uint16_t> ch1(448), ch2(448);
    ASSERT_EQ(t.lib.GetMeasurementRaw(ch1.data(), ch2.data()), resOk);
    std::uint32_t first = 0;
    EXPECT_TRUE(WholeRecord(ch1, ch2, 448, first));
    EXPECT_EQ((first - 64) % 448, 0u);  // after the one discarded block, record by record
    g_probe = nullptr;
}

TEST(StreamingExports, ReadErrorStopsTheRecordsUntilTheCallerStartsAgain)
{
    TStreamingLibrary t;
    t.Start(448);
    ASSERT_EQ(t.lib.DoMeasure(-1), resOk);
    ASSERT_TRUE(WaitReadable(t.event.fd));
    t.emu.Device->SetStreamReadFault(TFault::Fail);
    ASSERT_TRUE(t.CallInUntilStreamEnded());
    // No code reaches the caller; the measurements are off and the stream is stopped.
    EXPECT_FALSE(TQv7TestAccess::EnableMeasurements(*t.lib.Instrument()));
    EXPECT_EQ(CommandsWith(*t.emu.Device, 0x15).size(), 1u);
    t.event.Take();
    EXPECT_FALSE(WaitReadable(t.event.fd, 20));

    t.emu.Device->SetStreamReadFault(TFault::None);
    ASSERT_EQ(t.lib.ADC_Start(), resOk);
    EXPECT_TRUE(WaitReadable(t.event.fd));
    EXPECT_EQ(CommandsWith(*t.emu.Device, 0x11).size(), 2u);
    ASSERT_EQ(t.lib.DoMeasure(0), resOk);
}

// The caller copies records as fast as it can while the stream replaces them
// as fast as the device sends: every copy is one record, both channels of it.
// Records of the longest length make each replacement take long enough for
// copies to run into it; a sparse look at each copy keeps the copies dense.
TEST(StreamingExports, CopiesNeverMixTwoRecords)
{
    TStreamingLibrary t;
    t.Start(MaxRecordLengthSamples);
    const auto length = static_cast<std::size_t>(t.lib.GetRecordLength());
    ASSERT_EQ(length, MaxRecordLengthSamples);
    ASSERT_EQ(t.lib.ADC_Start(), resOk);
    ASSERT_TRUE(WaitReadable(t.event.fd));
    std::vector<std::uint16_t> ch1(length), ch2(length);
    std::vector<double> v1(length), v2(length);
    const double step = t.lib.VoltFactor(1);
    // Raw words, then volts, each over several records.
    for (const bool volts : {false, true}) {
        int distinct = 0, mixed = 0;
        std::uint32_t last = 0xFFFFFFFF;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs);
        while (distinct < 4 && std::chrono::steady_clock::now() < end) {
            if (volts) {
                ASSERT_EQ(t.lib.ADC_GetDataVolt(v1.data(), v2.data()), resOk);
                for (std::size_t j = 0; j < length; ++j) {
                    ch1[j] = static_cast<std::uint16_t>(std::lround(v1[j] / step + 32768));
                    ch2[j] = static_cast<std::uint16_t>(std::lround(v2[j] / step + 32768));
                }
            } else {
                ASSERT_EQ(t.lib.ADC_GetData(ch1.data(), ch2.data()), resOk);
            }
            std::uint32_t first = 0;
            if (!WholeRecord(ch1, ch2, length, first, 61))
                ++mixed;
            else if (first != last)
                ++distinct;
            last = first;
        }
        EXPECT_EQ(mixed, 0) << (volts ? "volts" : "words");
        EXPECT_GE(distinct, 4) << (volts ? "volts" : "words");
    }
    ASSERT_EQ(t.lib.ADC_Abort(), resOk);
}

TQv7Library* g_exitingLibrary = nullptr;
int g_exitCalls = 0;
void ExitInCallback()
{
    ++g_exitCalls;
    g_exitingLibrary->ExitInstrument();
}

// A callback may end the instrument whose notice called it.
TEST(StreamingExports, CallbackThatEndsTheInstrument)
{
    TStreamingLibrary t;
    t.Start(448);
    g_exitingLibrary = &t.lib;
    g_exitCalls = 0;
    ASSERT_EQ(t.lib.SetDataReadyCallback(&ExitInCallback), resOk);
    ASSERT_EQ(t.lib.ADC_Start(), resOk);
    // The notice follows the event; the caller calls in until it has run.
    for (int i = 0; i < 100 && g_exitCalls == 0; ++i) {
        WaitReadable(t.lib.Queue().EventFd(), 100);
        t.lib.GetRecordLength();
    }
    EXPECT_EQ(g_exitCalls, 1);  // the notices after it went with the instrument
    EXPECT_EQ(t.lib.Instrument(), nullptr);
    EXPECT_FALSE(t.emu.Device->Streaming());
    // And the instrument can be started again.
    t.Init();
    EXPECT_EQ(t.lib.GetRecordLength(), 512);
    g_exitingLibrary = nullptr;
}

// The first call waits until the next record's notice is queued behind the
// pump that runs it; the second ends the instrument.
void ExitOnSecondCall()
{
    if (!g_exitingLibrary)
        return;  // a notice run after the test gave the library up
    if (++g_exitCalls == 1) {
        WaitReadable(g_exitingLibrary->Queue().EventFd());
        return;
    }
    g_exitingLibrary->ExitInstrument();
}

// StartMeasurement pumps the queue after its measurement; a callback run
// there that ends the instrument leaves it nothing to use.
TEST(StreamingExports, CallbackEndsTheInstrumentDuringStartMeasurement)
{
    TStreamingLibrary t;
    t.Start(448);
    g_exitingLibrary = &t.lib;
    g_exitCalls = 0;
    ASSERT_EQ(t.lib.SetDataReadyCallback(&ExitOnSecondCall), resOk);
    ASSERT_EQ(t.lib.ADC_Start(), resOk);
    ASSERT_TRUE(WaitReadable(t.event.fd));
    // The event may be set before its notice reaches the queue; the entry's
    // pump must find the notice there.
    ASSERT_TRUE(WaitReadable(t.lib.Queue().EventFd()));
    // Its entry runs the first notice, the end of the measurement the second.
    EXPECT_EQ(t.lib.StartMeasurement(), resNoInstrument);
    EXPECT_EQ(g_exitCalls, 2);
    EXPECT_EQ(t.lib.Instrument(), nullptr);
    g_exitingLibrary = nullptr;
}

// Unplugging while the stream runs: nothing hangs or crashes, every export
// answers as without an instrument, and the device is found again.
TEST(StreamingExports, UnpluggedWhileStreaming)
{
    TStreamingLibrary t;
    for (int round = 0; round < 3; ++round) {
        t.Start(448);
        t.event.Take();
        ASSERT_EQ(t.lib.ADC_Start(), resOk);
        ASSERT_TRUE(WaitReadable(t.event.fd));
        t.emu.Server->DropConnection();
        ASSERT_TRUE(t.CallInUntilStreamEnded());
        std::vector<std::uint16_t> words(448);
        std::uint32_t mode = 7;
        EXPECT_EQ(t.lib.GetTransferMode(&mode), resNoInstrument);
        EXPECT_EQ(t.lib.ADC_GetDataCh(1, words.data()), resNoInstrument);
        EXPECT_EQ(t.lib.ADC_Start(), resNoInstrument);
        EXPECT_EQ(t.lib.SetTransferMode(TransferBlock), resNoInstrument);
        EXPECT_EQ(t.lib.SetDataReadyCallback(nullptr), resNoInstrument);
        EXPECT_EQ(t.lib.GetRecordLength(), 0);
        EXPECT_FALSE(t.lib.Instrument()->IsOpen());
        EXPECT_FALSE(TQv7TestAccess::Streaming(*t.lib.Instrument()));
        EXPECT_EQ(t.lib.ExitInstrument(), 0);
    }
}

// A clock that stands still: a paced stream read on it never gets its points.
class TStoppedClock final : public IClock {
public:
    void SleepMs(int) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    std::uint64_t NowMs() override { return 0; }
};

// At a slow sample clock one paced read takes long; stopping the emulator must
// not wait for it.
TEST(StreamingExports, StoppingTheEmulatorEndsAPacedReadThatWaits)
{
    qv7test::TTestEnvironment env;
    qv7emu::TDeviceOptions device;
    device.Clock = std::make_shared<TStoppedClock>();
    qv7test::TEmulated emu({}, device);
    env.Devices->SetPaths({emu.Path()});
    TQv7Library lib([&](std::shared_ptr<TMessageQueue> queue) { return env.Env(queue); });
    ASSERT_EQ(lib.InitInstrument(0), resOk);
    ASSERT_EQ(lib.SetTransferMode(TransferStreaming), resOk);
    std::uint32_t hz = 10000;
    ASSERT_EQ(lib.SetSampleFrequency(&hz), resOk);
    ASSERT_EQ(lib.ADC_Start(), resOk);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs);
    auto streamReads = [&] {
        int n = 0;
        for (const auto& e : emu.Device->Events())
            n += e.Kind == qv7emu::TDeviceEvent::PipeRead && e.Pipe == PipeStreamData;
        return n;
    };
    while (streamReads() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_EQ(streamReads(), 1);

    auto stop = std::async(std::launch::async, [&] { emu.Server->Stop(); });
    const bool stopped = stop.wait_for(std::chrono::milliseconds(WaitLimitMs)) == std::future_status::ready;
    if (!stopped)
        emu.Device->PowerCycle();  // ends the stream, and with it the wait
    EXPECT_TRUE(stopped) << "the server waited for the paced read";
}

}  // namespace
}  // namespace qv7
