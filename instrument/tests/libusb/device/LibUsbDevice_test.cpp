// The libusb transport's own decisions on an emulated device (umockdev's
// usbfs): a device that goes while nothing is in flight, one that may not be
// opened, pieces of a block read that come short, and a stream started again
// after a stop.

#include "emulator/EepromImageBuilder.h"
#include "emulator/Qv7Device.h"
#include "instrument/src/exports/Qv7Library.h"
#include "instrument/src/usb/LibUsbTransport.h"
#include "instrument/tests/libusb/CapturedLog.h"
#include "instrument/tests/usb/UsbTestbed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace qv7usbtest {
namespace {

using qv7emu::TQv7Device;

std::shared_ptr<TQv7Device> NewDevice(qv7emu::TDeviceOptions options = {}, qv7emu::TEepromOptions eeprom = {})
{
    return std::make_shared<TQv7Device>(qv7emu::BuildEepromContent(eeprom),
                                        qv7emu::DeviceOptionsFor(eeprom, std::move(options)));
}

qv7emu::TEepromOptions Serial(std::uint32_t serial)
{
    qv7emu::TEepromOptions eeprom;
    eeprom.SerialNumber = serial;
    return eeprom;
}

// The library's log lines that name the device at this path.
std::vector<std::string> LinesNaming(const std::string& log, const std::string& path)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        // Not another port whose path begins with this one's (1-1 and 1-12, 1-1.2).
        const std::string head = "qv7: " + path;
        const char next = line.size() > head.size() ? line[head.size()] : ' ';
        if (line.starts_with(head) && !std::isdigit(static_cast<unsigned char>(next)) && next != '.')
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

const std::vector<qv7::TUsbId> TestIds = {{TestVendorId, TestProductId}};

TEST(LibUsbDevice, DeviceThatGoesWhileIdleIsNoticedWithoutATransfer)
{
    TUsbTestbed bed;
    const int n = bed.Add(NewDevice());
    const auto context = qv7::TLibUsbContext::Create();
    ASSERT_TRUE(context);
    qv7::TLibUsbDeviceLister lister(context, TestIds);
    const std::vector<qv7::TDeviceID> listed = lister.PresentDevices({});
    ASSERT_EQ(listed.size(), 1u);
    // The path names the port, as the kernel does; the instance id the ids and the port.
    EXPECT_THAT(listed[0].DevicePath, ::testing::MatchesRegex("usb:[0-9]+-[0-9]+(\\.[0-9]+)*"));
    EXPECT_EQ(listed[0].InstanceId, "USB\\VID_1D50&PID_6A71\\" + listed[0].DevicePath.substr(4));
    qv7::TLibUsbTransportOpener opener(context, TestIds, 3000);
    const auto transport = opener.Open(listed[0].DevicePath);
    ASSERT_TRUE(transport);
    EXPECT_FALSE(transport->HungUp());

    // Only the hot-plug notice can tell: no transfer is there to answer "no device".
    bed.Remove(n);
    EXPECT_TRUE(WaitUntil([&] { return transport->HungUp(); }, 3000));
    EXPECT_TRUE(lister.PresentDevices({}).empty());
}

TEST(LibUsbDevice, DeviceWithoutRightsIsLoggedWithWhatToDo)
{
    TUsbTestbed bed;
    const int n = bed.Add(NewDevice());
    bed.DenyAccess(n);
    const auto context = qv7::TLibUsbContext::Create();
    ASSERT_TRUE(context);
    const std::vector<qv7::TDeviceID> listed = qv7::TLibUsbDeviceLister(context, TestIds).PresentDevices({});
    ASSERT_EQ(listed.size(), 1u);
    qv7::TLibUsbTransportOpener opener(context, TestIds, 3000);
    qv7::TCapturedLog log;
    {
        TWithoutFileModeOverride plainUser;
        EXPECT_FALSE(opener.Open(listed[0].DevicePath));
    }
    const std::string text = log.Text();
    EXPECT_NE(text.find("qv7: " + listed[0].DevicePath + " (1d50:6a71) passed over: no permission"), std::string::npos)
        << text;
    EXPECT_NE(text.find("udev/60-qv7.rules"), std::string::npos) << text;
}

TEST(LibUsbDevice, EventHandlingThatFailsIsToldOnceAndPausesBeforeItsNextRound)
{
    TUsbTestbed bed;
    const int n = bed.Add(NewDevice());
    // The pauses pass on virtual time: ten seconds of them take no time.
    const auto clock = std::make_shared<qv7::TVirtualClock>();
    qv7::TCapturedLog log;
    {
        const auto context = qv7::TLibUsbContext::Create(clock);
        ASSERT_TRUE(context);
        const auto transport = qv7::TLibUsbTransportOpener(context, TestIds, 3000).Open("usb:1-" + std::to_string(n));
        ASSERT_TRUE(transport);
        // Every round of the event thread then reaps in vain, with an error.
        bed.FailReaps(n, EIO);
        bed.ResetCost();
        EXPECT_TRUE(WaitUntil([&] { return clock->TotalSleptMs() >= 10000; }, 5000));
        // Pauses of 10, 20, 40 ... 640 ms, then of a second each: a round a
        // second, where a loop without pauses makes thousands. The rounds are
        // counted first, so that the time read after them covers them all.
        const std::uint64_t rounds = bed.Cost().ioctls;
        const std::uint64_t sleptMs = clock->TotalSleptMs();
        EXPECT_LE(rounds, 10 + sleptMs / 1000) << sleptMs << " ms";
        bed.FailReaps(n, 0);
    }
    const std::string text = log.Text();
    std::size_t told = 0;
    for (std::size_t at = text.find("qv7: USB event handling failed (LIBUSB_ERROR_IO)"); at != std::string::npos;
         at = text.find("qv7: USB event handling failed", at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << text;
}

class LibUsbLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("QV7_DEVICES");
        ::setenv("QV7_USB_IDS", "1d50:6a71", 1);
        records = 0;
    }
    void TearDown() override { library.ExitInstrument(); }

    TUsbTestbed bed;
    qv7::TQv7Library library;
    static inline std::atomic<int> records{0};
    static void OnRecord() { ++records; }
};

// A device the search passes over, before a good one: the good one is the
// instrument, and the log names the other once, with why, however often the
// search comes by it.
struct TPassedOverCase {
    const char* name;
    TDeviceShape shape;
    qv7emu::TEepromOptions eeprom = Serial(111);
    bool denied = false;
    const char* why;
    // A device that opens and is identified as no oscilloscope ends the
    // search: the device after it is not tried.
    std::uint16_t initAnswer = 0;
};

TDeviceShape WithEndpoints(std::vector<std::uint8_t> endpoints)
{
    TDeviceShape shape;
    shape.Endpoints = std::move(endpoints);
    return shape;
}

TDeviceShape WithoutInterface()
{
    TDeviceShape shape;
    shape.NoInterface = true;
    return shape;
}

TDeviceShape ClaimFailingWith(int errorNumber)
{
    TDeviceShape shape;
    shape.ClaimError = errorNumber;
    return shape;
}

TEST_F(LibUsbLibrary, DeviceThatIsPassedOverIsNamedOnceWithWhy)
{
    qv7emu::TEepromOptions wrongPassword = Serial(111);
    wrongPassword.Password = "xyz";
    qv7emu::TEepromOptions noOscilloscope = Serial(111);
    noOscilloscope.Capabilities = 1;
    const TPassedOverCase cases[] = {
        {"no interface", WithoutInterface(), Serial(111), false, "passed over: it has no interface 0"},
        {"no endpoints", WithEndpoints({}), Serial(111), false,
         "passed over: interface 0 has no endpoints, the oscilloscope's are the bulk endpoints 01 02 86 81 82 84"},
        {"first two swapped", WithEndpoints({0x02, 0x01, 0x86, 0x81, 0x82, 0x84}), Serial(111), false,
         "passed over: interface 0 has the endpoints 02 01 86 81 82 84, the oscilloscope's"},
        {"out of order", WithEndpoints({0x01, 0x02, 0x81, 0x82, 0x84, 0x86}), Serial(111), false,
         "passed over: interface 0 has the endpoints 01 02 81 82 84 86,"},
        {"last two missing", WithEndpoints({0x01, 0x02, 0x86, 0x81}), Serial(111), false,
         "passed over: interface 0 has the endpoints 01 02 86 81,"},
        {"claim fails", ClaimFailingWith(EIO), Serial(111), false,
         "passed over: interface 0 cannot be claimed (LIBUSB_ERROR_OTHER)"},
        {"identification fails", TDeviceShape(), wrongPassword, false,
         "passed over: its identification failed: Bad Eprom CRC, cannot open QV7"},
        {"no permission", TDeviceShape(), Serial(111), true,
         "passed over: no permission to open it; install the udev rule udev/60-qv7.rules"},
        {"identified as no oscilloscope", TDeviceShape(), noOscilloscope, false,
         "passed over: its identification failed: capabilities 0x00000001 lack the oscilloscope's (bit 1)", 1},
    };
    for (const TPassedOverCase& c : cases) {
        SCOPED_TRACE(c.name);
        TUsbTestbed bed;
        const int bad = bed.Add(NewDevice({}, c.eeprom), TestVendorId, TestProductId, c.shape);
        if (c.denied)
            bed.DenyAccess(bad);
        const int good = bed.Add(NewDevice({}, Serial(222)));
        qv7::TCapturedLog log;
        for (int init = 1; init <= 2; ++init) {
            TWithoutFileModeOverride plainUser;
            ASSERT_EQ(library.InitInstrument(0), c.initAnswer) << "InitInstrument " << init;
            std::uint32_t serial = 0;
            if (c.initAnswer == 0) {
                EXPECT_EQ(library.GetSerialNumber(&serial), 0);
                EXPECT_EQ(serial, 222u);
            }
            library.ExitInstrument();
        }
        const std::string text = log.Text();
        const auto lines = LinesNaming(text, "usb:1-" + std::to_string(bad));
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_NE(lines[0].find("usb:1-" + std::to_string(bad) + " (1d50:6a71) " + c.why), std::string::npos)
            << lines[0];
        EXPECT_TRUE(LinesNaming(text, "usb:1-" + std::to_string(good)).empty()) << text;
    }
}

TEST_F(LibUsbLibrary, ShortPiecesOfABlockReadCloseUpInTheRecord)
{
    // A sine shows a piece out of place as a jump between two samples.
    qv7emu::TDeviceOptions options;
    options.Signals.Sine[1] = {0.5, 1000};
    const auto device = NewDevice(options);
    bed.Add(device);
    ASSERT_EQ(library.InitInstrument(0), 0);
    double range = 1.0;
    ASSERT_EQ(library.SetSensitivity(2, &range), 0);
    std::uint32_t rate = 1000000;
    ASSERT_EQ(library.SetSampleFrequency(&rate), 0);
    constexpr std::size_t length = 131072;
    ASSERT_EQ(library.SetRecordLength(length), 0);
    ASSERT_EQ(library.ADC_Start(), 0);
    ASSERT_EQ(library.ADC_ForceTrig(), 0);
    ASSERT_TRUE(WaitUntil([&] { return library.ADC_Ready() == 1; }, 5000));

    // From the fourth transfer on, each brings half of what it asked for.
    device->SetBlockReadFault(TQv7Device::TBlockReadFault::Short, 3);
    std::vector<double> volts(length);
    ASSERT_EQ(library.ADC_GetDataVoltCh(2, volts.data()), 0);
    const double lsb = 2.0 / 4096;
    const double steepest = 0.5 * 2 * std::numbers::pi * 1000 / rate;
    std::size_t jumps = 0;
    for (std::size_t i = 1; i < volts.size(); ++i)
        jumps += std::abs(volts[i] - volts[i - 1]) > steepest + 2 * lsb;
    EXPECT_EQ(jumps, 0u);
    const auto [lo, hi] = std::minmax_element(volts.begin(), volts.end());
    EXPECT_NEAR(*lo, -0.5, 2 * lsb);
    EXPECT_NEAR(*hi, 0.5, 2 * lsb);
}

TEST_F(LibUsbLibrary, StreamStartedAgainAfterAStopDeliversRecords)
{
    // Paced: a record takes about 200 ms, so the first record of a run is
    // still the one there when the test looks.
    qv7emu::TDeviceOptions options;
    options.StreamCounter = true;
    options.Paced = true;
    bed.Add(NewDevice(options));
    ASSERT_EQ(library.InitInstrument(0), 0);
    ASSERT_EQ(library.SetTransferMode(1), 0);
    std::uint32_t rate = 20000;
    ASSERT_EQ(library.SetSampleFrequency(&rate), 0);
    ASSERT_EQ(library.SetRecordLength(4096), 0);
    ASSERT_EQ(library.SetDataReadyCallback(&OnRecord), 0);
    const auto length = static_cast<std::size_t>(library.GetRecordLength());
    ASSERT_GE(length, 4096u);
    std::vector<std::uint16_t> low(length), high(length);
    std::uint32_t mode = 0;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const int before = records;
        ASSERT_EQ(library.DoMeasure(-1), 0);
        // The library runs its notices when this thread calls it.
        ASSERT_TRUE(WaitUntil(
            [&] {
                library.GetTransferMode(&mode);
                return records > before;
            },
            5000));
        // The reads still queued on the streaming pipe when the last run
        // stopped must neither end this one nor put their data into it.
        ASSERT_EQ(library.ADC_GetDataCh(1, low.data()), 0);
        ASSERT_EQ(library.ADC_GetDataCh(2, high.data()), 0);
        const auto point = [&](std::size_t j) { return low[j] | static_cast<std::uint32_t>(high[j]) << 16; };
        for (std::size_t j = 1; j < length; ++j)
            ASSERT_EQ(point(j), point(0) + j) << "point " << j;
        ASSERT_EQ(library.DoMeasure(0), 0);
    }
}

}  // namespace
}  // namespace qv7usbtest
