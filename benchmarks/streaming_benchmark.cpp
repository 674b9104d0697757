// The streaming path: the in-process emulated oscilloscope serves its stream
// blocks as fast as they are asked for; the library's streaming thread reads,
// corrects and publishes records; the caller waits on the data-ready event,
// and its callback copies every channel through the read exports.
//
// Reported: the stream's throughput in MB/s (4 channels x 16 bits per point;
// 4 channels at the top streaming rate of 10 kHz need 0.08 MB/s), records per
// second, and three counts. "lost": records the thread completed but never
// announced (must be 0). "torn": copies that mix two records (must be 0).
// "overtaken": records replaced by the next one before the callback copied
// them; the library keeps one record per channel, so a caller that is slower
// than an unthrottled stream sees these, a caller at the instrument's rate
// does not. A lost or torn record fails the benchmark.

#include "emulator/EmulatorServer.h"
#include "emulator/Qv7Device.h"
#include "instrument/src/device/FrequencyTable.h"
#include "instrument/src/eeprom/EepromCipher.h"
#include "instrument/src/exports/Qv7Library.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int DiscardedPoints = 64;  // one block of 512 bytes at the start of a run

class TStreamRig;
TStreamRig* g_rig = nullptr;

// A library on an emulated oscilloscope whose stream carries point numbers,
// streaming at 10 kHz settings with records of a given length.
class TStreamRig {
public:
    explicit TStreamRig(std::uint32_t recordLength)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv7-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        qv7emu::TEepromOptions eeprom;
        qv7emu::TDeviceOptions device = qv7emu::DeviceOptionsFor(eeprom);
        device.StreamCounter = true;
        // The library's throughput, not the sample clock's.
        device.Paced = false;
        device_ = std::make_shared<qv7emu::TQv7Device>(qv7emu::BuildEepromContent(eeprom), device);
        server_ = std::make_unique<qv7emu::TEmulatorServer>(device_, (folder_ / "qv7.sock").string());
        const std::string path = server_->Path();
        lib_ = std::make_unique<qv7::TQv7Library>([path](std::shared_ptr<qv7::TMessageQueue> queue) {
            qv7::TQv7Environment env;
            env.Queue = std::move(queue);
            env.Opener = std::make_shared<qv7::TSocketTransportOpener>(5000);
            env.Devices = std::make_shared<qv7::TFixedDeviceLister>(std::vector<std::string>{path});
            env.Clock = std::make_shared<qv7::TVirtualClock>();
            env.Priority = qv7::SystemThreadPriority();
            env.FirmwareFolder = QV7_BENCH_FIRMWARE_DIR;
            env.EepromPassword = qv7::EepromPassword();
            return env;
        });
        event_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::uint32_t hz = 10000;
        if (lib_->InitInstrument(0) != resOk || lib_->SetTransferMode(qv7::TransferStreaming) != resOk ||
            lib_->SetSampleFrequency(&hz) != resOk || lib_->SetRecordLength(recordLength) != resOk ||
            lib_->SetDataReadyEvent(static_cast<std::uint32_t>(event_)) != resOk ||
            lib_->SetDataReadyCallback(&OnRecord) != resOk)
            throw std::runtime_error("the emulated instrument did not take the streaming settings");
        length_ = static_cast<std::size_t>(lib_->GetRecordLength());
        for (auto& c : copy_)
            c.assign(length_, 0);
        g_rig = this;
    }
    ~TStreamRig()
    {
        g_rig = nullptr;
        lib_->ExitInstrument();
        lib_.reset();
        server_.reset();
        ::close(event_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    qv7::TQv7Library& Lib() { return *lib_; }
    qv7emu::TQv7Device& Device() { return *device_; }
    int Event() const { return event_; }
    std::size_t Length() const { return length_; }
    std::uint64_t TakeEvents()
    {
        std::uint64_t n = 0;
        return ::read(event_, &n, sizeof n) == sizeof n ? n : 0;
    }

    std::uint64_t callbacks = 0;
    std::uint64_t torn = 0;
    std::uint64_t overtaken = 0;

private:
    static void OnRecord() { g_rig->CopyRecord(); }

    // Channels 1 and 2 carry the point number's low and high halves, 3 and 4
    // their complements; a whole record counts up by one point at a time.
    void CopyRecord()
    {
        ++callbacks;
        lib_->ADC_GetData(copy_[0].data(), copy_[1].data());
        lib_->ADC_GetDataCh(3, copy_[2].data());
        lib_->ADC_GetDataCh(4, copy_[3].data());
        const auto point = [&](std::size_t j) { return copy_[0][j] | (static_cast<std::uint32_t>(copy_[1][j]) << 16); };
        const std::uint32_t first = point(0);
        bool whole = (first - DiscardedPoints) % length_ == 0;
        for (std::size_t j = 1; j < length_ && whole; ++j)
            whole = point(j) == first + j &&
                    static_cast<std::uint16_t>(~copy_[2][j]) == static_cast<std::uint16_t>(~copy_[2][0] + j);
        if (!whole)
            ++torn;
        else if (last_ != ~0u && first != last_ + length_)
            ++overtaken;
        last_ = first;
    }

    std::filesystem::path folder_;
    std::shared_ptr<qv7emu::TQv7Device> device_;
    std::unique_ptr<qv7emu::TEmulatorServer> server_;
    std::unique_ptr<qv7::TQv7Library> lib_;
    int event_ = -1;
    std::size_t length_ = 0;
    std::array<std::vector<std::uint16_t>, 4> copy_;
    std::uint32_t last_ = ~0u;
};

void BM_StreamRecords(benchmark::State& state)
{
    TStreamRig rig(static_cast<std::uint32_t>(state.range(0)));
    qv7::TQv7Library& lib = rig.Lib();
    std::uint64_t announced = 0;
    if (lib.ADC_Start() != resOk) {
        state.SkipWithError("the stream did not start");
        return;
    }
    const std::uint64_t pointsBefore = rig.Device().StreamPointsSent();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pollfd p{rig.Event(), POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) {
            state.SkipWithError("no record within 5 s");
            break;
        }
        announced += rig.TakeEvents();
        std::uint32_t mode = 0;
        lib.GetTransferMode(&mode);  // the callbacks run when the caller calls in
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t pointsDuring = rig.Device().StreamPointsSent() - pointsBefore;
    lib.ADC_Abort();
    announced += rig.TakeEvents();
    const std::uint64_t points = rig.Device().StreamPointsSent();
    const std::uint64_t completed = points > DiscardedPoints ? (points - DiscardedPoints) / rig.Length() : 0;
    const std::uint64_t lost = completed - std::min(completed, announced);

    state.counters["MB/s"] = static_cast<double>(pointsDuring) * 8 / 1e6 / seconds;
    state.counters["records/s"] = static_cast<double>(completed) / seconds;
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["torn"] = static_cast<double>(rig.torn);
    state.counters["overtaken"] = static_cast<double>(rig.overtaken);
    state.counters["callbacks"] = static_cast<double>(rig.callbacks);
    if (lost != 0 || rig.torn != 0 || announced > completed)
        state.SkipWithError("records were lost or torn");
}
// 448 points: the record of 40 ms at 10 kHz; then longer records.
BENCHMARK(BM_StreamRecords)->Arg(448)->Arg(4480)->Arg(131072)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
