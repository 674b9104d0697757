// A block record of four channels of 131072 samples: fetched from the
// in-process emulated oscilloscope over its socket, gain-corrected and
// converted to volts; and the correction and conversion on their own. Beside
// each, the former way, in the same run: the record filled with 0 V before
// the read, its pieces asked for one at a time, each answer awaited before
// the next request, and a branch per sample in the correction.

#include "emulator/EmulatorServer.h"
#include "emulator/Qv7Device.h"
#include "instrument/src/device/Adqv7.h"
#include "instrument/src/device/SampleCorrection.h"
#include "instrument/src/eeprom/EepromCipher.h"
#include "instrument/src/exports/Qv7Library.h"
#include "instrument/src/usb/Qv7Commands.h"
#include "instrument/tests/Qv7TestSupport.h"
#include "instrument/tests/SampleCorrectionReference.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Samples = qv7::MaxRecordLengthSamples;
constexpr int Channels = 4;

// One emulated oscilloscope on a socket in a temporary folder, an instrument
// object opened on it, and one complete record armed and waiting in its memory.
class TRig {
public:
    explicit TRig(int piecesInFlight = qv7::DefaultPiecesInFlight)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv7-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        clock_ = std::make_shared<qv7::TVirtualClock>();

        qv7emu::TEepromOptions eeprom;
        eeprom.Calibration.assign(Channels, qv7emu::DefaultChannelCalibration(1));
        for (auto& c : eeprom.Calibration)
            std::fill(c.GainCorrection.begin(), c.GainCorrection.end(), 0x0800);
        qv7emu::TDeviceOptions device = qv7emu::DeviceOptionsFor(eeprom);
        device.Clock = clock_;
        for (std::size_t k = 0; k < Channels; ++k)
            device.Signals.Sine[k] = {1.0 + 0.25 * static_cast<double>(k), 1000.0 * static_cast<double>(k + 1)};
        auto dev = std::make_shared<qv7emu::TQv7Device>(qv7emu::BuildEepromContent(eeprom), device);
        server_ = std::make_unique<qv7emu::TEmulatorServer>(dev, (folder_ / "qv7.sock").string());

        qv7::TQv7Environment env;
        env.Queue = std::make_shared<qv7::TMessageQueue>();
        env.Opener = std::make_shared<qv7::TSocketTransportOpener>(5000, -1, piecesInFlight);
        env.Devices = std::make_shared<qv7::TFixedDeviceLister>(std::vector<std::string>{server_->Path()});
        env.Clock = clock_;
        env.FirmwareFolder = QV7_BENCH_FIRMWARE_DIR;
        env.EepromPassword = qv7::EepromPassword();
        q_ = qv7::TQv7::CreateLibrary(env, server_->Path());
        if (!q_->IsOpen())
            throw std::runtime_error("the emulated instrument did not open");

        q_->SetlRecordLength(Samples);
        q_->SetlPostSamples(Samples);
        q_->SettsTriggerSource(qv7::TTrigSource::tsNoTrig);
        for (int ch = 1; ch <= Channels; ++ch)
            q_->SetSensitivity(ch, 2);
        q_->StartBlock();
        for (int i = 0; i < 1000 && !q_->IsDataReady(); ++i)
            clock_->SleepMs(1);
        if (!q_->IsDataReady())
            throw std::runtime_error("the record did not complete");
    }
    ~TRig()
    {
        q_.reset();
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    qv7::TQv7& Instrument() { return *q_; }

private:
    std::filesystem::path folder_;
    std::shared_ptr<qv7::TVirtualClock> clock_;
    std::unique_ptr<qv7emu::TEmulatorServer> server_;
    std::unique_ptr<qv7::TQv7> q_;
};

void SetSamplesPerSecond(benchmark::State& state, std::size_t perIteration)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * perIteration), benchmark::Counter::kIsRate);
}

// The correction every channel of the rig gets, with its range's limits.
const qv7::TCorrection RigCorrection{0x0800, 0xF666, 0x099A, 0xAF5C, 0x50A4, 12};

// The fetch as it was, on the same instrument and wire: the trigger position,
// every record filled with 0 V, then per channel the read pointer, the data
// read command and its pieces one request at a time, and the correction.
bool FetchFormer(qv7::TQv7& q)
{
    using namespace qv7;
    std::uint32_t position = 0;
    bool wrapped = false;
    TQv7TestAccess::ReadTriggerPosition(q, position, wrapped);
    const std::uint32_t start = (position % SampleMemoryBytes + 2) % SampleMemoryBytes;  // no pre-samples
    for (int ch = 1; ch <= Channels; ++ch)
        std::fill_n(q.RawBuffer(ch), Samples, ZeroVoltWord);
    TUsbIo& usb = TQv7TestAccess::Usb(q);
    const auto count = static_cast<std::uint32_t>(2 * Samples);  // a multiple of 512 already
    for (int ch = 1; ch <= Channels; ++ch) {
        const TShortPacket pointer =
            MakeShortPacket(CmdSetReadPointer, {static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(start >> 8),
                                                static_cast<std::uint8_t>(start >> 16), 0});
        usb.WritePipe(PipeCommand, pointer.data(), static_cast<std::uint32_t>(pointer.size()));
        const TShortPacket read = MakeShortPacket(
            CmdReadSampleData, {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(count),
                                static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count >> 16), 0});
        usb.WritePipe(PipeCommand, read.data(), static_cast<std::uint32_t>(read.size()));
        auto* bytes = reinterpret_cast<std::uint8_t*>(q.RawBuffer(ch));
        for (std::uint32_t received = 0; received < count;) {
            std::uint32_t n = std::min<std::uint32_t>(SamplePieceBytes, count - received);
            if (!usb.ReadPipe(PipeBlockData, bytes + received, n) || n == 0)
                return false;
            received += n;
        }
        TRangeFlags flags;
        qv7::CorrectSamplesOneByOne(q.RawBuffer(ch), Samples, RigCorrection, flags);
        benchmark::DoNotOptimize(flags);
    }
    return true;
}

// range(0): 0 the former fetch, 1 the library's.
void BM_FetchCorrectConvert(benchmark::State& state)
{
    const bool former = state.range(0) == 0;
    TRig rig;
    qv7::TQv7& q = rig.Instrument();
    std::vector<double> volts(Samples);
    for (auto _ : state) {
        if (!(former ? FetchFormer(q) : q.FetchData())) {
            state.SkipWithError("fetch failed");
            break;
        }
        for (int ch = 1; ch <= Channels; ++ch)
            qv7::WordsToVolts(q.RawBuffer(ch), volts.data(), Samples, q.RecordFullScale(ch) / 32768.0);
        benchmark::DoNotOptimize(volts.data());
    }
    state.SetLabel(former ? "former: one piece at a time, fill, branches" : "library");
    SetSamplesPerSecond(state, Samples * Channels);
}
BENCHMARK(BM_FetchCorrectConvert)->ArgName("library")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library's fetch with range(0) piece requests on the wire at a time.
void BM_FetchPiecesInFlight(benchmark::State& state)
{
    TRig rig(static_cast<int>(state.range(0)));
    qv7::TQv7& q = rig.Instrument();
    for (auto _ : state)
        if (!q.FetchData()) {
            state.SkipWithError("fetch failed");
            break;
        }
    SetSamplesPerSecond(state, Samples * Channels);
}
BENCHMARK(BM_FetchPiecesInFlight)
    ->ArgName("in_flight")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// range(0): 0 the former correction, 1 the library's.
void BM_CorrectSamples(benchmark::State& state)
{
    const bool former = state.range(0) == 0;
    std::vector<std::uint16_t> source(Samples);
    for (std::size_t i = 0; i < Samples; ++i)
        source[i] = static_cast<std::uint16_t>(i * 7919);
    std::vector<std::uint16_t> words(Samples);
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), words.begin());
        qv7::TRangeFlags flags;
        if (former)
            qv7::CorrectSamplesOneByOne(words.data(), words.size(), RigCorrection, flags);
        else
            qv7::CorrectSamples(words.data(), words.size(), RigCorrection, flags);
        benchmark::DoNotOptimize(words.data());
        benchmark::DoNotOptimize(flags);
    }
    SetSamplesPerSecond(state, Samples);
}
BENCHMARK(BM_CorrectSamples)->ArgName("library")->Arg(0)->Arg(1);

// InitInstrument and ExitInstrument through the library against an emulated
// oscilloscope, with the real clock: the pauses the identification makes
// (each firmware download ends with 100 ms) count.
void BM_InitInstrument(benchmark::State& state)
{
    qv7test::TEmulated emu;
    const std::vector<std::string> devices{emu.Path()};
    qv7::TQv7Library lib([&](std::shared_ptr<qv7::TMessageQueue> queue) {
        qv7::TQv7Environment env;
        env.Queue = std::move(queue);
        env.Opener = std::make_shared<qv7::TSocketTransportOpener>(5000);
        env.Devices = std::make_shared<qv7::TFixedDeviceLister>(devices);
        env.FirmwareFolder = QV7_BENCH_FIRMWARE_DIR;
        env.EepromPassword = qv7::EepromPassword();
        return env;
    });
    for (auto _ : state) {
        if (lib.InitInstrument(0) != resOk) {
            state.SkipWithError("InitInstrument failed");
            break;
        }
        lib.ExitInstrument();
    }
}
BENCHMARK(BM_InitInstrument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

void BM_WordsToVolts(benchmark::State& state)
{
    std::vector<std::uint16_t> words(Samples, 40000);
    std::vector<double> volts(Samples);
    for (auto _ : state) {
        qv7::WordsToVolts(words.data(), volts.data(), Samples, 2.0 / 32768);
        benchmark::DoNotOptimize(volts.data());
    }
    SetSamplesPerSecond(state, Samples);
}
BENCHMARK(BM_WordsToVolts);

}  // namespace

BENCHMARK_MAIN();
