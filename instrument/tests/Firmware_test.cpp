// Intel HEX reader, firmware file table and the download sequence.

#include "emulator/EmulatorFirmware.h"
#include "instrument/src/base/Qv7Errors.h"
#include "instrument/src/firmware/Firmware.h"
#include "instrument/src/firmware/IntelHexFile.h"
#include "instrument/src/usb/Qv7Commands.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qv7 {
namespace {

using qv7emu::TDeviceEvent;

std::vector<THexRecord> Parse(const std::string& text, int* lines = nullptr)
{
    std::istringstream in(text);
    std::vector<THexRecord> records;
    const int n = ReadIntelHexFile(in, records);
    if (lines)
        *lines = n;
    return records;
}

TEST(IntelHexFile, RecordsOfEveryType)
{
    int lines = 0;
    const auto r = Parse("; a comment line\n"
                         ":0300100001A2fF4B\r\n"
                         "\n"
                         ":020000021234B6\n"
                         ":04000003CAFEBABE00\n"
                         ":0200000400FFFB\n"
                         ":0400000512345678E3\n"
                         ":00000001FF\n"
                         "\n"
                         "trailing text\n",
                         &lines);
    EXPECT_EQ(lines, 10);
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].Count, 3);
    EXPECT_EQ(r[0].Address, 0x0010);
    EXPECT_EQ(r[0].Type, 0);
    EXPECT_EQ(r[0].Data, (std::vector<std::uint8_t>{0x01, 0xA2, 0xFF}));
    EXPECT_EQ(r[1].Type, 2);
    EXPECT_EQ(r[1].Value, 0x1234u);
    EXPECT_EQ(r[2].Type, 3);
    EXPECT_EQ(r[2].Value, 0xCAFEBABEu);
    EXPECT_EQ(r[3].Value, 0x00FFu);
    EXPECT_EQ(r[4].Value, 0x12345678u);
    EXPECT_EQ(r[5].Type, 1);
    EXPECT_TRUE(r[5].Data.empty());
}

TEST(IntelHexFile, MalformedNumbersRaise)
{
    const char* const bad[] = {
        ":0G00000000\n",        // count
        ":0100X00000FF\n",      // address
        ":010000ZZ00FF\n",      // type
        ":0300000001GG03F9\n",  // data byte
        ":04000000AABB\n",      // data shorter than its count
        ":02000004\n",          // address value missing
        ":\n",                  // nothing after the colon
    };
    for (const char* text : bad)
        EXPECT_THROW(Parse(text), EConvertError) << text;
}

TEST(IntelHexFile, ImageJoinsDataInFileOrder)
{
    // Out of address order, with an extended address record between data records.
    const auto r = Parse(":02001000AABB89\n"
                         ":020000040001F9\n"
                         ":02000000CCDD55\n"
                         ":0100080011E6\n"
                         ":00000001FF\n");
    EXPECT_EQ(FirmwareImage(r), (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC, 0xDD, 0x11}));
}

TEST(FirmwareFiles, TableByMemoryVariantAndBits)
{
    struct TCase {
        int variant, bits;
        const char* file;
    } const cases[] = {
        {0, 12, "qv7.hex"},
        {0, 14, "qv7r14.hex"},
        {0, 16, "qv7r16.hex"},
        {1, 12, "qv712256.hex"},
        {1, 16, "qv716256.hex"},
        {2, 14, "qv714512.hex"},
        {0, 8, ""},
        {0, 13, ""},
        {3, 12, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirmwareFileName(c.variant, c.bits), c.file) << c.variant << "/" << c.bits;
}

TEST(FirmwareFiles, ShippedFilesRunAtTheirResolution)
{
    for (const int bits : {12, 14, 16}) {
        bool hasRecords = false;
        const auto image = ReadFirmwareFile(QV7_TEST_FIRMWARE_DIR + FirmwareFileName(0, bits), hasRecords);
        EXPECT_TRUE(hasRecords);
        EXPECT_EQ(qv7emu::EmulatorFirmwareResolution(image), std::optional<int>(bits));
        EXPECT_EQ(image, qv7emu::BuildEmulatorFirmware(bits));
    }
    // A damaged image is refused.
    auto image = qv7emu::BuildEmulatorFirmware(14);
    image[100] ^= 1;
    EXPECT_FALSE(qv7emu::EmulatorFirmwareResolution(image));
}

// A channel to an emulated device and a folder for firmware files.
class DownloadTest : public ::testing::Test {
protected:
    DownloadTest() : usb(std::make_shared<TMessageQueue>(), std::make_shared<TSocketTransportOpener>(2000))
    {
        EXPECT_TRUE(usb.Open(emu.Path()));
        emu.Device->ClearEvents();
    }
    void WriteFile(const std::string& name, const std::string& text)
    {
        std::ofstream(folder.File(name), std::ios::binary) << text;
    }
    std::string Folder() const { return folder.Path().string() + "/"; }
    // Commands and pipe writes, the way the device saw them.
    std::vector<std::pair<std::uint32_t, std::size_t>> Writes() const
    {
        std::vector<std::pair<std::uint32_t, std::size_t>> w;
        for (const auto& e : emu.Device->Events())
            if (e.Kind == TDeviceEvent::Command || e.Kind == TDeviceEvent::PipeWrite)
                w.emplace_back(e.Pipe, e.Size);
        return w;
    }

    qv7test::TEmulated emu;
    qv7test::TTempFolder folder;
    TVirtualClock clock;
    TUsbIo usb;
};

TEST_F(DownloadTest, ImageGoesOutInPiecesAfterTheCommand)
{
    std::vector<std::uint8_t> image(70000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7);
    WriteFile("big.hex", qv7emu::ToIntelHex(image));
    EXPECT_TRUE(LoadFirmware(usb, clock, Folder(), "big.hex"));
    using W = std::vector<std::pair<std::uint32_t, std::size_t>>;
    EXPECT_EQ(Writes(), (W{{0, 8}, {1, 32768}, {1, 32768}, {1, 4464}, {0, 8}}));
    const auto events = emu.Device->Events();
    EXPECT_EQ(events.front().Bytes, (std::vector<std::uint8_t>{0x05, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(events.back().Bytes, (std::vector<std::uint8_t>{0x01, 4, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(clock.SleepCount(), 1);
    EXPECT_EQ(clock.TotalSleptMs(), 100u);
    EXPECT_FALSE(emu.Device->FirmwareRunning());  // not an image the emulator runs
}

TEST_F(DownloadTest, ShippedFirmwareStartsTheDevice)
{
    EXPECT_TRUE(LoadFirmware(usb, clock, QV7_TEST_FIRMWARE_DIR, "qv7r16.hex"));
    EXPECT_EQ(emu.Device->FirmwareResolution(), std::optional<int>(16));
}

// A file that brings no data leaves a device that never runs: a failed
// download, and the device is not started.
TEST_F(DownloadTest, FileWithoutDataIsAFailedDownload)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"no record", "no records here\r\n\r\n"},
        {"only the end record", ":00000001FF\r\n"},
        {"an address record and the end", ":020000040000FA\r\n:00000001FF\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emu.Device->ClearEvents();
        WriteFile("empty.hex", c.text);
        EXPECT_FALSE(LoadFirmware(usb, clock, Folder(), "empty.hex"));
        EXPECT_TRUE(Writes().empty());
        EXPECT_EQ(clock.SleepCount(), 0);
    }
}

// The device goes away during the pause before the firmware start: the
// channel still counts as open until the owner thread sees the removal, but
// the start did not go through.
TEST_F(DownloadTest, DeviceGoneAtTheFirmwareStartIsAFailedDownload)
{
    emu.Device->SetVanishAtFirmwareStart(1);
    EXPECT_FALSE(LoadFirmware(usb, clock, QV7_TEST_FIRMWARE_DIR, "qv7.hex"));
    EXPECT_FALSE(emu.Device->FirmwareRunning());
}

TEST_F(DownloadTest, ParseErrorsAndMissingFilesSendNothing)
{
    WriteFile("bad.hex", ":02000000AABB99\n:0200Q000CCDD00\n");
    EXPECT_THROW(LoadFirmware(usb, clock, Folder(), "bad.hex"), EConvertError);
    try {
        LoadFirmware(usb, clock, Folder(), "absent.hex");
        FAIL() << "no exception";
    } catch (const EMissingHexFile& e) {
        EXPECT_EQ(std::string(e.what()), "Missing file: " + Folder() + "absent.hex");
    }
    EXPECT_TRUE(emu.Device->Events().empty());
    EXPECT_EQ(clock.SleepCount(), 0);
}

TEST_F(DownloadTest, FailedDownloadIsNotSuccess)
{
    // The device goes away before the owner thread has seen the notice: the
    // channel still counts as open, but every transfer fails.
    emu.Server->DropConnection();
    EXPECT_FALSE(LoadFirmware(usb, clock, QV7_TEST_FIRMWARE_DIR, "qv7.hex"));
    usb.Close();
    const std::uint8_t image[4] = {1, 2, 3, 4};
    EXPECT_FALSE(DownloadFirmware(usb, image, sizeof image));
    EXPECT_FALSE(LoadFirmware(usb, clock, QV7_TEST_FIRMWARE_DIR, "qv7.hex"));
}

}  // namespace
}  // namespace qv7
