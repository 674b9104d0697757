// Unplug soak: a qv7-emulator process is killed (SIGKILL, as a pulled cable ends the device at
// once) at a chosen driver call during identification, block acquisition and streaming, then
// started again. Every cycle must end with the right answers, the device found again, and as
// many descriptors and threads as before it.
//
// The kill point is counted in driver calls, from either of the library's threads, so each cycle
// pulls the device at a known place: before a call reaches it, or just after it answered.
// Cycles per phase: QV7_SOAK_CYCLES (default 3; 100 for a manual soak).

#include "instrument/src/device/FrequencyTable.h"
#include "instrument/src/exports/Qv7Library.h"
#include "instrument/tests/Qv7TestSupport.h"

#include "testsupport/ChildProcess.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv7 {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto WaitLimit = std::chrono::seconds(10);

int Cycles()
{
    if (const char* v = std::getenv("QV7_SOAK_CYCLES")) {
        const int n = std::atoi(v);
        if (n > 0)
            return n;
    }
    return 3;
}

std::size_t Entries(const char* folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

struct TResources {
    std::size_t descriptors = 0;
    std::size_t threads = 0;
    bool operator==(const TResources&) const = default;
};

TResources Resources()
{
    return {Entries("/proc/self/fd"), Entries("/proc/self/task")};
}

// Waits until the condition holds or the limit passes; answers whether it holds.
template <class F>
bool WaitUntil(F condition)
{
    const auto end = Clock::now() + WaitLimit;
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The emulator process and the driver call at which it is killed.
class TUnplug {
public:
    explicit TUnplug(std::string socketPath) : socket_(std::move(socketPath)) {}
    ~TUnplug() { Kill(); }

    // Starts the emulator and waits for its READY line.
    void Plug()
    {
        std::lock_guard<std::mutex> g(lock_);
        ASSERT_FALSE(emulator_.has_value());
        emulator_.emplace(testsupport::TChildCommand{QV7_EMULATOR_PATH, {"--socket", socket_}, {}, true});
        ASSERT_EQ(emulator_->ReadLine(std::chrono::seconds(10)), "READY " + socket_);
        killed_ = false;
    }

    // SIGKILL and reaped: the device's end of the connection is closed when this returns,
    // and the runner's descriptors and thread are gone.
    void Kill()
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!emulator_)
            return;
        emulator_->Kill();
        emulator_.reset();
        killed_ = true;
    }

    // Pulls the device at the n-th call from now, before it is sent or after its answer.
    void ArmAt(std::uint64_t n, bool afterAnswer)
    {
        after_ = afterAnswer;
        target_ = calls_ + n;
    }
    void Disarm() { target_ = 0; }
    std::uint64_t Calls() const { return calls_; }
    bool Killed() const { return killed_; }

    // From the transport, on whichever thread calls.
    std::uint64_t BeforeCall()
    {
        const std::uint64_t n = ++calls_;
        if (!after_ && n == target_)
            Kill();
        return n;
    }
    void AfterCall(std::uint64_t n)
    {
        if (after_ && n == target_)
            Kill();
    }

private:
    std::string socket_;
    std::mutex lock_;
    std::optional<testsupport::TChildProcess> emulator_;
    std::atomic<bool> killed_{false};
    std::atomic<std::uint64_t> calls_{0};
    std::atomic<std::uint64_t> target_{0};
    std::atomic<bool> after_{false};
};

class TUnplugTransport final : public IUsbTransport {
public:
    TUnplugTransport(std::unique_ptr<IUsbTransport> inner, TUnplug& unplug) : inner_(std::move(inner)), unplug_(unplug)
    {
    }
    bool Call(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize,
              std::uint32_t& bytesReturned) override
    {
        const std::uint64_t n = unplug_.BeforeCall();
        const bool ok = inner_->Call(code, in, inSize, out, outSize, bytesReturned);
        unplug_.AfterCall(n);
        return ok;
    }
    bool HungUp() override { return inner_->HungUp(); }

private:
    std::unique_ptr<IUsbTransport> inner_;
    TUnplug& unplug_;
};

class TUnplugOpener final : public ITransportOpener {
public:
    explicit TUnplugOpener(TUnplug& unplug) : inner_(2000, 2000), unplug_(unplug) {}
    std::unique_ptr<IUsbTransport> Open(const std::string& path) override
    {
        auto t = inner_.Open(path);
        return t ? std::make_unique<TUnplugTransport>(std::move(t), unplug_) : nullptr;
    }

private:
    TSocketTransportOpener inner_;
    TUnplug& unplug_;
};

class UnplugSoak : public ::testing::Test {
protected:
    UnplugSoak()
        : unplug(folder.File("qv7.sock")), lib([this](std::shared_ptr<TMessageQueue> queue) {
              TQv7Environment e = env.Env(queue);
              e.Opener = std::make_shared<TUnplugOpener>(unplug);
              return e;
          })
    {
        env.Devices->SetPaths({folder.File("qv7.sock")});
    }

    // The device removed is seen at the next call in: every export answers as without one.
    void ExpectGone(const char* where)
    {
        std::uint16_t count = 0;
        EXPECT_EQ(lib.GetNrChannels(&count), resNoInstrument) << where;
        // Room for a whole record, should the instrument still be there.
        std::vector<std::uint16_t> words(MaxRecordLengthSamples);
        EXPECT_EQ(lib.ADC_GetDataCh(1, words.data()), resNoInstrument) << where;
        EXPECT_EQ(lib.ADC_Ready(), 0) << where;
        EXPECT_EQ(lib.ADC_Start(), resNoInstrument) << where;
    }

    // After a removal the device is back: found, identified and usable again. Half of the
    // cycles end the instrument first; the others leave the removed object to InitInstrument,
    // which replaces it. An object that never opened (the device went during the search) is
    // kept: InitInstrument answers 1 without searching until ExitInstrument ends it.
    void Replug(int cycle)
    {
        unplug.Disarm();
        const bool replaced = cycle % 2 == 1 && lib.Instrument() && lib.Instrument()->DeviceRemoved();
        const bool neverOpened = cycle % 2 == 1 && lib.Instrument() && !lib.Instrument()->DeviceRemoved();
        if (!replaced && !neverOpened) {
            EXPECT_EQ(lib.ExitInstrument(), 0);
        }
        unplug.Plug();
        if (neverOpened) {
            EXPECT_EQ(lib.InitInstrument(0), resNoInstrument) << "cycle " << cycle;
            EXPECT_EQ(lib.ExitInstrument(), 0);
        }
        ASSERT_EQ(lib.InitInstrument(0), resOk) << "cycle " << cycle;
        std::uint32_t serial = 0;
        EXPECT_EQ(lib.GetSerialNumber(&serial), resOk);
    }

    // Ends a cycle with no device and no instrument.
    void Unload()
    {
        EXPECT_EQ(lib.ExitInstrument(), 0);
        unplug.Kill();
    }
    // And then with as many descriptors and threads as before the first cycle.
    void EndCycle(int cycle)
    {
        Unload();
        EXPECT_EQ(Resources(), baseline) << "cycle " << cycle << ": descriptors " << Resources().descriptors
                                         << " (before " << baseline.descriptors << "), threads " << Resources().threads
                                         << " (before " << baseline.threads << ")";
    }

    // A block record through the exports; answers the calls of each stage:
    // arming, waiting for the record, fetching it.
    struct TBlockCalls {
        std::uint64_t arm = 0, wait = 0, fetch = 0;
    };
    TBlockCalls Record(std::vector<std::uint16_t>& words, std::uint16_t (&results)[4])
    {
        TBlockCalls calls;
        std::uint64_t mark = unplug.Calls();
        lib.ADC_Start();
        calls.arm = unplug.Calls() - mark;
        mark = unplug.Calls();
        int polls = 0;
        // Ready, or the device gone (ADC_Ready answers 0 without an instrument).
        const bool settled = WaitUntil([&] {
            if (++polls == 20)
                lib.ADC_ForceTrig();
            std::uint16_t count = 0;
            return lib.ADC_Ready() == 1 || lib.GetNrChannels(&count) == resNoInstrument;
        });
        EXPECT_TRUE(settled) << "the record neither came nor did the device go away";
        calls.wait = unplug.Calls() - mark;
        mark = unplug.Calls();
        for (std::uint16_t ch = 1; ch <= 4; ++ch)
            results[ch - 1] = lib.ADC_GetDataCh(ch, words.data());
        calls.fetch = unplug.Calls() - mark;
        return calls;
    }

    qv7test::TTempFolder folder;
    qv7test::TTestEnvironment env;
    TUnplug unplug;
    TQv7Library lib;
    TResources baseline;
};

TEST_F(UnplugSoak, DuringIdentification)
{
    // Whole identifications, to learn the calls of one; the first also makes the process-wide
    // state that stays for the library's life, and does more than the later ones.
    unplug.Plug();
    ASSERT_EQ(lib.InitInstrument(0), resOk);
    EXPECT_EQ(lib.ExitInstrument(), 0);
    const std::uint64_t start = unplug.Calls();
    ASSERT_EQ(lib.InitInstrument(0), resOk);
    const std::uint64_t calls = unplug.Calls() - start;
    ASSERT_GT(calls, 4u);
    Unload();
    baseline = Resources();

    for (int cycle = 0; cycle < Cycles(); ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        // The first cycles pull the device at the first and the last call; the rest spread.
        const std::uint64_t at = cycle == 0   ? 1
                                 : cycle == 1 ? calls
                                              : 1 + (static_cast<std::uint64_t>(cycle) * 37) % calls;
        const bool afterAnswer = (cycle / 2) % 2 == 1;
        unplug.Plug();
        unplug.ArmAt(at, afterAnswer);
        const std::uint16_t r = lib.InitInstrument(0);
        EXPECT_TRUE(unplug.Killed());
        if (afterAnswer && at == calls) {
            // Every call was answered: the instrument was there for all of identification.
            EXPECT_EQ(r, resOk);
        } else {
            EXPECT_TRUE(r == resNoInstrument || r == resIdentificationError)
                << "InitInstrument answered " << r << " with the device pulled at call " << at << " of " << calls
                << (afterAnswer ? " (after its answer)" : "");
        }
        ExpectGone("after identification");
        Replug(cycle);
        EndCycle(cycle);
    }
}

TEST_F(UnplugSoak, DuringBlockAcquisition)
{
    std::vector<std::uint16_t> words(MaxRecordLengthSamples);
    std::uint16_t results[4] = {};
    unplug.Plug();
    ASSERT_EQ(lib.InitInstrument(0), resOk);
    const TBlockCalls calls = Record(words, results);
    for (const auto r : results)
        ASSERT_EQ(r, resOk);
    ASSERT_GT(calls.arm, 0u);
    ASSERT_GT(calls.fetch, 0u);
    Unload();
    baseline = Resources();

    for (int cycle = 0; cycle < Cycles(); ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        // Stages in turn: arming, waiting for the record, fetching it.
        const int stage = cycle % 3;
        const bool afterAnswer = (cycle / 3) % 2 == 1;
        const std::uint64_t spread = static_cast<std::uint64_t>(cycle / 3) * 7;
        std::uint64_t at = 1 + spread % calls.arm;
        if (stage == 1)
            at = calls.arm + 1;  // the first look at the status
        else if (stage == 2)
            at = calls.arm + 1 + spread % calls.fetch;  // counted from the fetch below
        unplug.Plug();
        ASSERT_EQ(lib.InitInstrument(0), resOk);
        if (stage == 2) {
            // The waiting stage polls as often as it takes; the fetch is armed once the record is there.
            lib.ADC_Start();
            ASSERT_TRUE(WaitUntil([&] {
                lib.ADC_ForceTrig();
                return lib.ADC_Ready() == 1;
            }));
            unplug.ArmAt(at - calls.arm, afterAnswer);
            for (std::uint16_t ch = 1; ch <= 4; ++ch)
                results[ch - 1] = lib.ADC_GetDataCh(ch, words.data());
        } else {
            unplug.ArmAt(at, afterAnswer);
            Record(words, results);
        }
        EXPECT_TRUE(unplug.Killed());
        if (stage == 2 && afterAnswer && at - calls.arm == calls.fetch) {
            // The whole record came before the device went; the next call in sees it gone.
            EXPECT_EQ(results[0], resOk);
            for (int ch = 1; ch < 4; ++ch)
                EXPECT_EQ(results[ch], resNoInstrument) << "channel " << ch + 1;
        } else {
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NE(results[ch], resOk)
                    << "channel " << ch + 1 << " read as valid, device pulled in stage " << stage << " at call " << at
                    << (afterAnswer ? " (after its answer)" : "");
        }
        ExpectGone("after the record");
        Replug(cycle);
        // And it records again.
        Record(words, results);
        for (const auto r : results)
            EXPECT_EQ(r, resOk);
        EndCycle(cycle);
    }
}

TEST_F(UnplugSoak, DuringStreaming)
{
    const int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(event, 0);
    struct TClose {
        int fd;
        ~TClose() { ::close(fd); }
    } closeEvent{event};
    const auto startStream = [&] {
        ASSERT_EQ(lib.SetTransferMode(TransferStreaming), resOk);
        std::uint32_t hz = 10000;
        ASSERT_EQ(lib.SetSampleFrequency(&hz), resOk);
        ASSERT_EQ(lib.SetRecordLength(448), resOk);
        ASSERT_EQ(lib.SetDataReadyEvent(static_cast<std::uint32_t>(event)), resOk);
        std::uint64_t records = 0;
        while (::read(event, &records, sizeof records) == sizeof records) {
        }
        lib.ADC_Start();
    };
    // Calls in until the stream has ended, as a caller that keeps calling does.
    const auto streamEnded = [&] {
        return WaitUntil([&] {
            lib.GetRecordLength();
            return !lib.Instrument() || !TQv7TestAccess::Streaming(*lib.Instrument());
        });
    };
    const auto recordsArrive = [&] {
        std::uint64_t total = 0;
        return WaitUntil([&] {
            std::uint64_t n = 0;
            if (::read(event, &n, sizeof n) == sizeof n)
                total += n;
            lib.GetRecordLength();
            return total >= 3;
        });
    };

    unplug.Plug();
    ASSERT_EQ(lib.InitInstrument(0), resOk);
    const std::uint64_t start = unplug.Calls();
    startStream();
    ASSERT_TRUE(recordsArrive());
    const std::uint64_t calls = unplug.Calls() - start;
    EXPECT_EQ(lib.ADC_Abort(), resOk);
    ASSERT_TRUE(streamEnded());
    Unload();
    baseline = Resources();

    for (int cycle = 0; cycle < Cycles(); ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        // From the start commands into the running stream, on either thread's call.
        const std::uint64_t at = 1 + (static_cast<std::uint64_t>(cycle) * 11) % calls;
        const bool afterAnswer = (cycle / 2) % 2 == 1;
        unplug.Plug();
        ASSERT_EQ(lib.InitInstrument(0), resOk);
        unplug.ArmAt(at, afterAnswer);
        startStream();
        ASSERT_TRUE(WaitUntil([&] {
            lib.GetRecordLength();
            return unplug.Killed();
        }));
        EXPECT_TRUE(streamEnded()) << "the stream outlived its device, pulled at call " << at;
        std::uint32_t mode = 7;
        EXPECT_EQ(lib.GetTransferMode(&mode), resNoInstrument);
        ExpectGone("after the stream");
        Replug(cycle);
        startStream();
        EXPECT_TRUE(recordsArrive());
        EXPECT_EQ(lib.ADC_Abort(), resOk);
        EXPECT_TRUE(streamEnded());
        EndCycle(cycle);
    }
}

}  // namespace
}  // namespace qv7
