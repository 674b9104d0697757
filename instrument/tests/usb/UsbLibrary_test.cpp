// libqv7.so on emulated oscilloscopes behind libusb: the devices QV7_USB_IDS
// lists are found, identified, given their firmware and read, and a device
// that goes away, cannot be opened or stops answering is reported as the
// library reports a removed or absent instrument, without a hang. A device
// that stops answering costs one transfer limit, not one per transfer; a slow
// stream's reads wait for their blocks.

#include "instrument/tests/libusb/CapturedLog.h"
#include "instrument/tests/usb/Qv7Api.h"
#include "instrument/tests/usb/UsbTestbed.h"

#include "emulator/EepromImageBuilder.h"
#include "emulator/Qv7Device.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace qv7usbtest {
namespace {

constexpr std::uint8_t CommandOut = 0x01;
constexpr std::uint8_t BlockDataIn = 0x82;
constexpr std::uint8_t StreamDataIn = 0x84;
constexpr std::size_t FullRecord = 131072;

std::shared_ptr<qv7emu::TQv7Device> NewDevice(std::uint32_t serial = 10001, qv7emu::TDeviceOptions options = {})
{
    qv7emu::TEepromOptions eeprom;
    eeprom.SerialNumber = serial;
    return std::make_shared<qv7emu::TQv7Device>(qv7emu::BuildEepromContent(eeprom),
                                                qv7emu::DeviceOptionsFor(eeprom, std::move(options)));
}

// The form QV7_USB_IDS takes: "vvvv:pppp".
std::string Ids(std::uint16_t vendor, std::uint16_t product)
{
    char text[10];
    std::snprintf(text, sizeof text, "%04x:%04x", vendor, product);
    return text;
}

qv7emu::TDeviceOptions CountingStream()
{
    qv7emu::TDeviceOptions d;
    d.StreamCounter = true;
    d.Paced = false;
    return d;
}

// The device's sample clock, scale times as fast as real time: a slow
// stream's blocks still take longer than the transfer limit, and the test
// takes a second or two instead of a minute.
class TFastClock final : public qv7::IClock {
public:
    explicit TFastClock(double scale) : scale_(scale) {}
    void SleepMs(int ms) override
    {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms / scale_));
    }
    std::uint64_t NowMs() override
    {
        const std::chrono::duration<double, std::milli> real = std::chrono::steady_clock::now() - start_;
        return static_cast<std::uint64_t>(real.count() * scale_);
    }

private:
    const double scale_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A counting stream delivered at the sample rate of the device's clock.
qv7emu::TDeviceOptions PacedCountingStream(std::shared_ptr<qv7::IClock> clock)
{
    qv7emu::TDeviceOptions d = CountingStream();
    d.Paced = true;
    d.Clock = std::move(clock);
    return d;
}

// Milliseconds the call takes.
double TimeMs(const std::function<void()>& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The data-ready callback has no argument: the test that streams points it here.
std::atomic<int> dataReadyCalls{0};
void OnDataReady()
{
    ++dataReadyCalls;
}

// Ends the program when the call it guards has not returned in time: a hang
// shows as what it is, not as the test's time-out.
class TWatchdog {
public:
    explicit TWatchdog(const char* what, int timeoutMs = 10000)
        : thread_([=, this] {
              std::unique_lock g(lock_);
              if (!done_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return returned_; })) {
                  std::fprintf(stderr, "%s did not return\n", what);
                  std::abort();
              }
          })
    {
    }
    ~TWatchdog()
    {
        {
            std::lock_guard g(lock_);
            returned_ = true;
        }
        done_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    bool returned_ = false;
    std::jthread thread_;  // last: it uses the members above
};

class UsbLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("QV7_DEVICES");
        ::unsetenv("QV7_FIRMWARE_DIR");
        ::setenv("QV7_USB_IDS", Ids(TestVendorId, TestProductId).c_str(), 1);
        ::setenv("QV7_TRANSFER_TIMEOUT_MS", "3000", 1);
        dataReadyCalls = 0;
    }
    void TearDown() override
    {
        // A later test must find the library empty, whatever this one left.
        api.ExitInstrument();
    }

    // On this thread, which so becomes the one the library's notices run on.
    TQv7Result Init()
    {
        TWatchdog watchdog("InitInstrument");
        return api.InitInstrument(0);
    }
    // One block record of the present length, armed and forced.
    void Record()
    {
        ASSERT_EQ(api.ADC_Start(), resOk);
        ASSERT_EQ(api.ADC_ForceTrig(), resOk);
        ASSERT_TRUE(WaitUntil([&] { return api.ADC_Ready() == 1; }, 5000));
    }
    std::uint32_t Serial()
    {
        std::uint32_t serial = 0;
        EXPECT_EQ(api.GetSerialNumber(&serial), resOk);
        return serial;
    }
    // Starts streaming records of length points with the callback.
    void Stream(std::uint32_t length)
    {
        ASSERT_EQ(api.SetTransferMode(1), resOk);
        ASSERT_EQ(api.SetRecordLength(length), resOk);
        ASSERT_EQ(api.SetDataReadyCallback(&OnDataReady), resOk);
        ASSERT_EQ(api.DoMeasure(-1), resOk);
    }
    // Calls into the library (which runs its notices) until the callback has
    // come n times.
    bool WaitForRecords(int n, int timeoutMs = 5000)
    {
        std::uint32_t mode = 0;
        return WaitUntil(
            [&] {
                api.GetTransferMode(&mode);
                return dataReadyCalls >= n;
            },
            timeoutMs);
    }
    // Streams records of 8 points at hz, in blocks of 8 points.
    void SlowStream(double hz)
    {
        ASSERT_EQ(api.SetTransferMode(1), resOk);
        double obtained = hz;
        ASSERT_EQ(api.SetSampleFrequencyF(&obtained), resOk);
        ASSERT_NEAR(obtained, hz, hz * 1e-4);
        ASSERT_EQ(api.SetRecordLength(8), resOk);
        ASSERT_EQ(api.GetRecordLength(), 8);
        ASSERT_EQ(api.SetDataReadyCallback(&OnDataReady), resOk);
        ASSERT_EQ(api.DoMeasure(-1), resOk);
    }

    TUsbTestbed bed;
    TQv7Api& api = TQv7Api::Get();
};

TEST_F(UsbLibrary, FindsIdentifiesAndLoadsFirmwareIntoTheListedDevice)
{
    auto device = NewDevice(4711);
    bed.Add(device);
    ASSERT_EQ(Init(), resOk);
    EXPECT_EQ(Serial(), 4711u);
    EXPECT_EQ(device->FirmwareResolution(), 12);

    // A new resolution is a new firmware image, sent the same way.
    ASSERT_EQ(api.SetResolution(16), resOk);
    EXPECT_EQ(device->FirmwareResolution(), 16);
    std::uint8_t bits = 0;
    ASSERT_EQ(api.GetResolution(&bits), resOk);
    EXPECT_EQ(bits, 16);
}

TEST_F(UsbLibrary, IdsThatMatchNothingFindNoInstrument)
{
    bed.Add(NewDevice());
    for (const std::string& ids : {Ids(TestVendorId, TestProductId + 1), Ids(TestVendorId + 1, TestProductId)}) {
        ::setenv("QV7_USB_IDS", ids.c_str(), 1);
        EXPECT_EQ(Init(), resNoInstrument) << ids;
        api.ExitInstrument();
    }
    EXPECT_EQ(bed.Cost().urbs, 0u);
}

TEST_F(UsbLibrary, BlockRecordInVoltsIsTheSignalOnEveryChannel)
{
    // DC levels tell the channels apart; the sine on channel 2 makes every
    // piece of the fetch show where it belongs (a piece out of place is a
    // jump between two samples).
    qv7emu::TDeviceOptions options;
    options.Signals.Dc = {0.5, 0.0, -0.25, 0.125};
    options.Signals.Sine[1] = {0.5, 1000};
    bed.Add(NewDevice(10001, options));
    ASSERT_EQ(Init(), resOk);
    for (std::uint8_t ch = 1; ch <= 4; ++ch) {
        double range = 1.0;
        ASSERT_EQ(api.SetSensitivity(ch, &range), resOk);
    }
    std::uint32_t rate = 1000000;
    ASSERT_EQ(api.SetSampleFrequency(&rate), resOk);
    ASSERT_EQ(api.SetRecordLength(FullRecord), resOk);
    Record();

    std::vector<double> volts(FullRecord);
    const double lsb = 2.0 / 4096;  // 12 bits over a range of +-1 V
    for (std::uint8_t ch : {1, 3, 4}) {
        ASSERT_EQ(api.ADC_GetDataVoltCh(ch, volts.data()), resOk);
        const auto [lo, hi] = std::minmax_element(volts.begin(), volts.end());
        EXPECT_NEAR(*lo, options.Signals.Dc[ch - 1], 2 * lsb) << "channel " << int(ch);
        EXPECT_NEAR(*hi, options.Signals.Dc[ch - 1], 2 * lsb) << "channel " << int(ch);
    }
    ASSERT_EQ(api.ADC_GetDataVoltCh(2, volts.data()), resOk);
    const auto [lo, hi] = std::minmax_element(volts.begin(), volts.end());
    EXPECT_NEAR(*lo, -0.5, 2 * lsb);
    EXPECT_NEAR(*hi, 0.5, 2 * lsb);
    const double steepest = 0.5 * 2 * std::numbers::pi * 1000 / rate;
    std::size_t jumps = 0;
    for (std::size_t i = 1; i < volts.size(); ++i)
        jumps += std::abs(volts[i] - volts[i - 1]) > steepest + 2 * lsb;
    EXPECT_EQ(jumps, 0u);
}

TEST_F(UsbLibrary, StreamDeliversWholeConsecutiveRecords)
{
    bed.Add(NewDevice(10001, CountingStream()));
    ASSERT_EQ(Init(), resOk);
    Stream(4096);
    // The library rounds a streaming record to its transfer blocks.
    const auto length = static_cast<std::size_t>(api.GetRecordLength());
    ASSERT_GE(length, 4096u);
    ASSERT_LE(length, FullRecord);
    std::vector<std::uint16_t> ch1(FullRecord), ch2(FullRecord);
    std::uint32_t previous = 0;
    for (int record = 1; record <= 3; ++record) {
        ASSERT_TRUE(WaitForRecords(dataReadyCalls + 1)) << "record " << record;
        ASSERT_EQ(api.ADC_GetDataCh(1, ch1.data()), resOk);
        ASSERT_EQ(api.ADC_GetDataCh(2, ch2.data()), resOk);
        const auto point = [&](std::size_t j) { return ch1[j] | static_cast<std::uint32_t>(ch2[j]) << 16; };
        for (std::size_t j = 1; j < length; ++j) {
            ASSERT_EQ(point(j), point(0) + j) << "record " << record << " point " << j;
        }
        if (record > 1) {
            EXPECT_GT(point(0), previous);
        }
        previous = point(0);
    }
    EXPECT_EQ(api.DoMeasure(0), resOk);
}

TEST_F(UsbLibrary, I2CReachesTheSerialMemory)
{
    auto device = NewDevice();
    bed.Add(device);
    ASSERT_EQ(Init(), resOk);
    const std::array<std::uint8_t, 4> write = {0x20, 0xA1, 0xB2, 0xC3};  // address, then data
    ASSERT_EQ(api.I2CWrite(0x50, write.data(), write.size()), resOk);
    const std::uint8_t address = 0x20;
    ASSERT_EQ(api.I2CWriteNoStop(0x50, &address, 1), resOk);
    std::array<std::uint8_t, 3> read{};
    ASSERT_EQ(api.I2CRead(0x50, read.data(), read.size()), resOk);
    EXPECT_EQ(read, (std::array<std::uint8_t, 3>{0xA1, 0xB2, 0xC3}));
}

TEST_F(UsbLibrary, TwoDevicesTheFirstIsOpenedTheOtherLeftAlone)
{
    auto first = NewDevice(111);
    auto second = NewDevice(222);
    bed.Add(first);
    bed.Add(second);
    ASSERT_EQ(Init(), resOk);
    EXPECT_EQ(Serial(), 111u);
    EXPECT_TRUE(first->FirmwareRunning());
    EXPECT_FALSE(second->FirmwareRunning());
}

TEST_F(UsbLibrary, DeviceHeldByAnotherProgramIsPassedOver)
{
    auto held = NewDevice(111);
    const int address = bed.Add(held);
    bed.Add(NewDevice(222));
    // The other program: its own libusb handle on the first device, with the
    // interface claimed.
    libusb_context* ctx = nullptr;
    ASSERT_EQ(libusb_init(&ctx), 0);
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(ctx, &list);
    libusb_device_handle* handle = nullptr;
    for (ssize_t i = 0; i < count; ++i)
        if (libusb_get_device_address(list[i]) == address)
            libusb_open(list[i], &handle);
    libusb_free_device_list(list, 1);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(libusb_claim_interface(handle, 0), 0);
    EXPECT_EQ(Init(), resOk);
    EXPECT_EQ(Serial(), 222u);
    EXPECT_FALSE(held->FirmwareRunning());

    // Let go, it is the first device found again.
    libusb_release_interface(handle, 0);
    libusb_close(handle);
    libusb_exit(ctx);
    api.ExitInstrument();
    ASSERT_EQ(Init(), resOk);
    EXPECT_EQ(Serial(), 111u);
}

TEST_F(UsbLibrary, DeviceWithoutRightsIsPassedOver)
{
    auto denied = NewDevice(111);
    auto open = NewDevice(222);
    bed.DenyAccess(bed.Add(denied));
    const int other = bed.Add(open);
    {
        TWithoutFileModeOverride plainUser;
        ASSERT_EQ(Init(), resOk);
    }
    EXPECT_EQ(Serial(), 222u);
    EXPECT_FALSE(denied->FirmwareRunning());

    // Alone, it leaves nothing to find.
    api.ExitInstrument();
    bed.Remove(other);
    TWithoutFileModeOverride plainUser;
    EXPECT_EQ(Init(), resNoInstrument);
}

// Announced: the hot-plug event comes as well; unannounced: the failed
// requests are all the library learns of the removal.
class UsbRemoval : public UsbLibrary, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Notice, UsbRemoval, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Announced" : "Unannounced"; });

TEST_P(UsbRemoval, DuringBlockReadIsReportedAndTheDeviceIsFoundWhenBack)
{
    const int n = bed.Add(NewDevice(111));
    ASSERT_EQ(Init(), resOk);
    ASSERT_EQ(api.SetRecordLength(FullRecord), resOk);
    Record();
    // The fetch takes two pieces of the first channel and then waits on the
    // rest: the device goes while they are queued.
    bed.HoldEndpoint(n, BlockDataIn, 2);
    std::jthread unplug([&] {
        if (WaitUntil([&] { return bed.Waiting(n) > 0; }, 5000))
            bed.Remove(n, GetParam());
    });
    std::vector<std::uint16_t> raw(FullRecord);
    {
        TWatchdog watchdog("the fetch from a device that went");
        EXPECT_NE(api.ADC_GetDataCh(1, raw.data()), resOk);
    }
    unplug.join();
    ASSERT_FALSE(bed.Present(n));
    EXPECT_TRUE(WaitUntil([&] { return api.ADC_Start() == resNoInstrument; }, 5000));

    api.ExitInstrument();
    EXPECT_EQ(Init(), resNoInstrument);
    api.ExitInstrument();
    bed.Add(NewDevice(333));
    ASSERT_EQ(Init(), resOk);
    EXPECT_EQ(Serial(), 333u);
}

TEST_P(UsbRemoval, DuringStartIsAnsweredAsNoInstrument)
{
    const int n = bed.Add(NewDevice(111));
    ASSERT_EQ(Init(), resOk);
    // The arming's first command waits at the device, which goes meanwhile.
    bed.HoldEndpoint(n, CommandOut, 0);
    std::jthread unplug([&] {
        if (WaitUntil([&] { return bed.Waiting(n) > 0; }, 5000))
            bed.Remove(n, GetParam());
    });
    {
        TWatchdog watchdog("ADC_Start on a device that went");
        EXPECT_EQ(api.ADC_Start(), resNoInstrument);
    }
}

TEST_P(UsbRemoval, DuringStreamIsReportedAndStopsTheRecords)
{
    const int n = bed.Add(NewDevice(111, CountingStream()));
    ASSERT_EQ(Init(), resOk);
    Stream(4096);
    ASSERT_TRUE(WaitForRecords(2));
    bed.HoldEndpoint(n, StreamDataIn, 0);
    ASSERT_TRUE(WaitUntil([&] { return bed.Waiting(n) > 0; }, 5000));
    bed.Remove(n, GetParam());
    std::uint32_t mode = 0;
    EXPECT_TRUE(WaitUntil([&] { return api.GetTransferMode(&mode) == resNoInstrument; }, 5000));
    const int calls = dataReadyCalls;
    EXPECT_EQ(api.DoMeasure(-1), resNoInstrument);
    EXPECT_EQ(dataReadyCalls, calls);

    {
        TWatchdog watchdog("ExitInstrument after the removal");
        api.ExitInstrument();
    }
    EXPECT_EQ(Init(), resNoInstrument);
    api.ExitInstrument();
    bed.Add(NewDevice(333, CountingStream()));
    ASSERT_EQ(Init(), resOk);
    EXPECT_EQ(Serial(), 333u);
}

// A device that stops answering: the limit is small, and the bound leaves room
// for a slow sanitizer build; every call below took several limits before.
constexpr int SilentLimitMs = 250;
constexpr double SilentBoundMs = 3.0 * SilentLimitMs;

TEST_F(UsbLibrary, DeviceThatNeverAnswersIsPassedOverWithinOneLimit)
{
    ::setenv("QV7_TRANSFER_TIMEOUT_MS", std::to_string(SilentLimitMs).c_str(), 1);
    const int n = bed.Add(NewDevice());
    bed.SetUnresponsive(n, true);
    qv7::TCapturedLog log;
    TQv7Result result = resOk;
    const double ms = TimeMs([&] { result = Init(); });
    const std::string text = log.Text();
    EXPECT_EQ(result, resNoInstrument);
    EXPECT_LT(ms, SilentBoundMs);
    // The transfer that ran out of time, with nothing received.
    EXPECT_NE(text.find("qv7: " + std::string("usb:")), std::string::npos) << text;
    EXPECT_NE(text.find(": LIBUSB_ERROR_TIMEOUT, 0 bytes received"), std::string::npos) << text;
    // And the search says why it passed the device over, not a bad EEPROM.
    EXPECT_NE(text.find("passed over: its identification failed: the device does not answer"), std::string::npos)
        << text;

    // Answering again, it is found by the next search.
    bed.SetUnresponsive(n, false);
    api.ExitInstrument();
    EXPECT_EQ(Init(), resOk);
}

// The first call that meets the silent device, and what it answers.
struct TSilentCall {
    const char* name;
    std::function<std::int32_t(TQv7Api&)> call;
    std::int32_t answer;
    friend void PrintTo(const TSilentCall& c, std::ostream* os) { *os << c.name; }
};

class UsbSilentDevice : public UsbLibrary, public ::testing::WithParamInterface<TSilentCall> {};
INSTANTIATE_TEST_SUITE_P(
    FirstCall, UsbSilentDevice,
    ::testing::Values(TSilentCall{"ReadExport",
                                  [](TQv7Api& api) {
                                      std::vector<std::uint16_t> raw(4096);
                                      return static_cast<std::int32_t>(api.ADC_GetDataCh(1, raw.data()));
                                  },
                                  resFetchFailed},
                      TSilentCall{"Start", [](TQv7Api& api) { return static_cast<std::int32_t>(api.ADC_Start()); },
                                  resNoInstrument},
                      TSilentCall{"Exit", [](TQv7Api& api) { return api.ExitInstrument(); }, 0}),
    [](const auto& info) { return info.param.name; });

TEST_P(UsbSilentDevice, CostsOneLimitThenEveryCallAnswersAsAfterARemoval)
{
    ::setenv("QV7_TRANSFER_TIMEOUT_MS", std::to_string(SilentLimitMs).c_str(), 1);
    const int n = bed.Add(NewDevice());
    ASSERT_EQ(Init(), resOk);
    ASSERT_EQ(api.SetRecordLength(4096), resOk);
    Record();
    bed.SetUnresponsive(n, true);
    std::int32_t answer = -1;
    EXPECT_LT(TimeMs([&] { answer = GetParam().call(api); }), SilentBoundMs);
    EXPECT_EQ(answer, GetParam().answer);

    // No transfer waits any more: the device is taken as gone.
    std::uint16_t started = resOk;
    EXPECT_LT(TimeMs([&] { started = api.ADC_Start(); }), SilentLimitMs);
    EXPECT_EQ(started, resNoInstrument);
    EXPECT_EQ(api.ADC_Ready(), 0);
    EXPECT_LT(TimeMs([&] { api.ExitInstrument(); }), SilentLimitMs);

    // Until a new search finds it again, answering.
    bed.SetUnresponsive(n, false);
    ASSERT_EQ(Init(), resOk);
    ASSERT_EQ(api.SetRecordLength(4096), resOk);
    Record();
    std::vector<std::uint16_t> raw(4096);
    EXPECT_EQ(api.ADC_GetDataCh(1, raw.data()), resOk);
}

TEST_F(UsbLibrary, CommandPipeThatStallsIsADeviceThatDoesNotAnswer)
{
    const int n = bed.Add(NewDevice());
    ASSERT_EQ(Init(), resOk);
    bed.StallEndpoint(n, CommandOut, true);
    bed.ResetCost();
    qv7::TCapturedLog log;
    EXPECT_EQ(api.ADC_Start(), resNoInstrument);
    // A caller that polls does not make the library ask the device again and again.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(api.ADC_Ready(), 0);
    EXPECT_EQ(api.ADC_ForceTrig(), resNoInstrument);
    const std::string text = log.Text();
    EXPECT_LE(bed.Cost().urbs, 4u);
    EXPECT_NE(text.find("endpoint 0x01: LIBUSB_TRANSFER_STALL, 0 bytes received"), std::string::npos) << text;
}

// Slow streams: the rate and how much faster than real time the device's
// clock runs, so that each block of 8 points takes 400 ms, twice the limit.
struct TSlowStream {
    const char* name;
    double hz;
    double clockScale;
    friend void PrintTo(const TSlowStream& c, std::ostream* os) { *os << c.name; }
};

class UsbSlowStream : public UsbLibrary, public ::testing::WithParamInterface<TSlowStream> {};
INSTANTIATE_TEST_SUITE_P(Rate, UsbSlowStream,
                         ::testing::Values(TSlowStream{"TwoHertz", 2.0, 10.0}, TSlowStream{"HalfHertz", 0.5, 40.0}),
                         [](const auto& info) { return info.param.name; });

TEST_P(UsbSlowStream, BlocksThatTakeLongerThanTheLimitMakeWholeConsecutiveRecords)
{
    ::setenv("QV7_TRANSFER_TIMEOUT_MS", "200", 1);
    bed.Add(NewDevice(10001, PacedCountingStream(std::make_shared<TFastClock>(GetParam().clockScale))));
    ASSERT_EQ(Init(), resOk);
    SlowStream(GetParam().hz);
    std::array<std::uint16_t, 8> ch1{}, ch2{};
    std::uint32_t previous = 0;
    for (int record = 1; record <= 3; ++record) {
        ASSERT_TRUE(WaitForRecords(dataReadyCalls + 1, 10000)) << "record " << record;
        ASSERT_EQ(api.ADC_GetDataCh(1, ch1.data()), resOk);
        ASSERT_EQ(api.ADC_GetDataCh(2, ch2.data()), resOk);
        const auto point = [&](std::size_t j) { return ch1[j] | static_cast<std::uint32_t>(ch2[j]) << 16; };
        for (std::size_t j = 1; j < ch1.size(); ++j) {
            ASSERT_EQ(point(j), point(0) + j) << "record " << record << " point " << j;
        }
        if (record > 1) {
            EXPECT_EQ(point(0), previous + ch1.size()) << "record " << record;
        }
        previous = point(0);
    }
    EXPECT_EQ(api.DoMeasure(0), resOk);
}

TEST_F(UsbLibrary, StopOfASlowStreamDoesNotWaitForTheBlockInFlight)
{
    // 0.5 Hz on the real clock: a block of 8 points takes 16 s, the limit 3 s.
    auto device = NewDevice(10001, PacedCountingStream(nullptr));
    const int n = bed.Add(device);
    ASSERT_EQ(Init(), resOk);
    for (const char* stop : {"DoMeasure(0)", "ExitInstrument"}) {
        SlowStream(0.5);
        ASSERT_TRUE(WaitUntil([&] { return device->Streaming() && bed.Waiting(n) > 0; }, 5000)) << stop;
        TWatchdog watchdog(stop, 5000);
        const double ms = TimeMs([&] {
            if (stop == std::string("ExitInstrument"))
                api.ExitInstrument();
            else
                EXPECT_EQ(api.DoMeasure(0), resOk);
        });
        EXPECT_LT(ms, 1000.0) << stop;
    }
}

}  // namespace
}  // namespace qv7usbtest
