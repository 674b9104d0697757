// A block record of four channels of 131072 samples: fetched from the
// in-process emulated oscilloscope over its socket, gain-corrected and
// converted to volts; and the correction and conversion on their own.

#include "Adqv7.h"
#include "EepromCipher.h"
#include "EmulatorServer.h"
#include "Qv7Device.h"
#include "SampleCorrection.h"

#include <benchmark/benchmark.h>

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
    TRig()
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
        env.Opener = std::make_shared<qv7::TSocketTransportOpener>(5000);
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

void BM_FetchCorrectConvert(benchmark::State& state)
{
    TRig rig;
    qv7::TQv7& q = rig.Instrument();
    std::vector<double> volts(Samples);
    for (auto _ : state) {
        if (!q.FetchData()) {
            state.SkipWithError("fetch failed");
            break;
        }
        for (int ch = 1; ch <= Channels; ++ch)
            qv7::WordsToVolts(q.RawBuffer(ch), volts.data(), Samples, q.RecordFullScale(ch) / 32768.0);
        benchmark::DoNotOptimize(volts.data());
    }
    SetSamplesPerSecond(state, Samples * Channels);
}
BENCHMARK(BM_FetchCorrectConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CorrectSamples(benchmark::State& state)
{
    std::vector<std::uint16_t> source(Samples);
    for (std::size_t i = 0; i < Samples; ++i)
        source[i] = static_cast<std::uint16_t>(i * 7919);
    std::vector<std::uint16_t> words(Samples);
    const qv7::TCorrection c{0x0800, 0xF666, 0x099A, 0xAF5C, 0x50A4, 12};
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), words.begin());
        qv7::TRangeFlags flags;
        qv7::CorrectSamples(words.data(), words.size(), c, flags);
        benchmark::DoNotOptimize(words.data());
        benchmark::DoNotOptimize(flags);
    }
    SetSamplesPerSecond(state, Samples);
}
BENCHMARK(BM_CorrectSamples);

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
