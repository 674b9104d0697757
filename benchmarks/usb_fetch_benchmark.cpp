// The fetch of a block record of four channels of 131072 samples from the
// emulated oscilloscope, through libusb on umockdev's emulated usbfs beside
// the same fetch over the emulator's socket.
//
// The emulated usbfs costs what a host controller does not: every ioctl is a
// round trip to the testbed's thread, and every URB's buffer is copied
// through a socket. So the libusb run shows that share on its own: the time
// the testbed spent answering ioctls and serving URBs ("testbed_ms", per
// fetch), and the rest of the fetch's time ("outside_testbed_ms"), an upper
// bound of the library's and libusb's own share: it still holds umockdev's
// part of every ioctl ("ioctls" per fetch): the round trip to the testbed's
// thread and the copy of a URB's buffer back into the caller's memory after
// the answer. The CPU column is the fetching thread's own time.
//
// Runs under umockdev-wrapper, as the USB tests do.

#include "emulator/EmulatorServer.h"
#include "emulator/Qv7Device.h"
#include "instrument/src/device/Adqv7.h"
#include "instrument/src/eeprom/EepromCipher.h"
#include "instrument/src/usb/LibUsbTransport.h"
#include "instrument/src/usb/UsbTransport.h"
#include "instrument/tests/usb/UsbTestbed.h"
#include "testsupport/BenchProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Samples = qv7::MaxRecordLengthSamples;
constexpr int Channels = 4;
constexpr int TimeoutMs = 5000;

// An emulated oscilloscope on the virtual clock, reached over its socket or
// on the USB testbed, an instrument object opened on it and one complete
// record of four channels waiting in its memory.
class TRig {
public:
    explicit TRig(bool usb)
    {
        clock_ = std::make_shared<qv7::TVirtualClock>();
        qv7emu::TEepromOptions eeprom;
        qv7emu::TDeviceOptions options = qv7emu::DeviceOptionsFor(eeprom);
        options.Clock = clock_;
        for (std::size_t k = 0; k < Channels; ++k)
            options.Signals.Sine[k] = {1.0 + 0.25 * static_cast<double>(k), 1000.0 * static_cast<double>(k + 1)};
        auto device = std::make_shared<qv7emu::TQv7Device>(qv7emu::BuildEepromContent(eeprom), options);

        qv7::TQv7Environment env;
        env.Queue = std::make_shared<qv7::TMessageQueue>();
        env.Clock = clock_;
        env.FirmwareFolder = QV7_BENCH_FIRMWARE_DIR;
        env.EepromPassword = qv7::EepromPassword();
        if (usb) {
            bed_ = std::make_unique<qv7usbtest::TUsbTestbed>();
            bed_->Add(device);
            const std::vector<qv7::TUsbId> ids{{qv7usbtest::TestVendorId, qv7usbtest::TestProductId}};
            auto context = qv7::TLibUsbContext::Create();
            if (!context)
                throw std::runtime_error("libusb did not start");
            env.Devices = std::make_shared<qv7::TLibUsbDeviceLister>(context, ids);
            env.Opener = std::make_shared<qv7::TLibUsbTransportOpener>(context, ids, TimeoutMs);
        } else {
            server_ = std::make_unique<qv7emu::TEmulatorServer>(device, folder_.File("qv7.sock"));
            env.Devices = std::make_shared<qv7::TFixedDeviceLister>(std::vector<std::string>{server_->Path()});
            env.Opener = std::make_shared<qv7::TSocketTransportOpener>(TimeoutMs);
        }
        q_ = qv7::TQv7::CreateLibrary(env, "");
        if (!q_->IsOpen())
            throw std::runtime_error("the emulated instrument did not open");

        q_->SetlRecordLength(Samples);
        q_->SetlPostSamples(Samples);
        q_->SettsTriggerSource(qv7::TTrigSource::tsNoTrig);
        q_->StartBlock();
        for (int i = 0; i < 1000 && !q_->IsDataReady(); ++i)
            clock_->SleepMs(1);
        if (!q_->IsDataReady())
            throw std::runtime_error("the record did not complete");
    }
    qv7::TQv7& Instrument() { return *q_; }
    qv7usbtest::TUsbTestbed* Testbed() { return bed_.get(); }

private:
    testsupport::TTempFolder folder_;
    std::shared_ptr<qv7::TVirtualClock> clock_;
    std::unique_ptr<qv7usbtest::TUsbTestbed> bed_;
    std::unique_ptr<qv7emu::TEmulatorServer> server_;
    std::unique_ptr<qv7::TQv7> q_;  // last: it goes first, while its device still answers
};

// range(0): 0 the socket, 1 libusb on the testbed.
void BM_FetchRecord(benchmark::State& state)
{
    const bool usb = state.range(0) == 1;
    TRig rig(usb);
    qv7::TQv7& q = rig.Instrument();
    if (auto* bed = rig.Testbed())
        bed->ResetCost();
    std::chrono::nanoseconds total{0};
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        if (!q.FetchData()) {
            state.SkipWithError("fetch failed");
            break;
        }
        total += std::chrono::steady_clock::now() - started;
    }
    const auto fetches = static_cast<double>(state.iterations());
    const auto ms = [&](std::chrono::nanoseconds t) {
        return std::chrono::duration<double, std::milli>(t).count() / fetches;
    };
    if (auto* bed = rig.Testbed()) {
        const auto cost = bed->Cost();
        state.counters["testbed_ms"] = ms(cost.busy);
        state.counters["outside_testbed_ms"] = ms(total - std::min(total, cost.busy));
        state.counters["urbs"] = static_cast<double>(cost.urbs) / fetches;
        state.counters["ioctls"] = static_cast<double>(cost.ioctls) / fetches;
    }
    state.SetLabel(usb ? "libusb on the emulated usbfs" : "socket");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Samples * Channels));
}
BENCHMARK(BM_FetchRecord)->ArgName("libusb")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
