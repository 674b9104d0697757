// libqv7.so on emulated oscilloscopes behind libusb: the devices QV7_USB_IDS
// lists are found, identified, given their firmware and read, and a device
// that goes away, cannot be opened or stops answering is reported as the
// library reports a removed or absent instrument, without a hang.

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
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace qv7usbtest {
namespace {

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
    bool WaitForRecords(int n)
    {
        std::uint32_t mode = 0;
        return WaitUntil(
            [&] {
                api.GetTransferMode(&mode);
                return dataReadyCalls >= n;
            },
            5000);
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

TEST_F(UsbLibrary, TransferThatTimesOutFailsWithoutHangingOrClosing)
{
    ::setenv("QV7_TRANSFER_TIMEOUT_MS", "100", 1);
    const int n = bed.Add(NewDevice());
    ASSERT_EQ(Init(), resOk);
    ASSERT_EQ(api.SetRecordLength(4096), resOk);
    Record();
    bed.SetUnresponsive(n, true);
    std::vector<std::uint16_t> raw(4096);
    {
        TWatchdog watchdog("the fetch from a device that does not answer");
        EXPECT_EQ(api.ADC_GetDataCh(1, raw.data()), resFetchFailed);
    }

    // A device that answers again is still the open instrument.
    bed.SetUnresponsive(n, false);
    Record();
    EXPECT_EQ(api.ADC_GetDataCh(1, raw.data()), resOk);
}

}  // namespace
}  // namespace qv7usbtest
