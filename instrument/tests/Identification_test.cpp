// Identification of emulated oscilloscopes by the instrument object.

#include "emulator/EmulatorFirmware.h"
#include "instrument/src/base/Qv7Errors.h"
#include "instrument/src/device/Adqv7.h"
#include "instrument/src/usb/Qv7Commands.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <gtest/gtest.h>

namespace qv7 {
namespace {

using qv7emu::TEepromOptions;
using qv7emu::TModel;
using qv7test::TEmulated;
using qv7test::TTestEnvironment;

// Builds emulated oscilloscopes from EEPROM options (model, variant, frequency, capabilities,
// calibration date, resolutions, copy faults) and checks what the instrument object made by
// TQv7::CreateLibrary reads from them. Each case creates a fresh emulator and test environment,
// then inspects the object's answers, the device's command log, the clock's sleeps and the
// firmware state. Several tests rebuild or corrupt the EEPROM image to show how the object chooses
// among its copies, which faults throw from construction, and which only leave the object closed.
// One test runs with no device at the path.
struct TModelCase {
    TModel model;
    std::uint16_t variant;
    double maxHz;
    std::uint8_t kind;
    const char* name;
    const char* shortName;
};

TEST(Identification, ModelsAndVariantsGiveKindAndNames)
{
    // The kind code depends only on the model: 22 for single-ended and 23 for differential.
    // Variant and frequency pick the names; variants 0 and 2 give the same names.
    const TModelCase cases[] = {
        {TModel::SingleEnded, 2, 50e6, 22, "Quintavox QV7-50", "QV7"},
        {TModel::SingleEnded, 0, 50e6, 22, "Quintavox QV7-50", "QV7"},  // variant 0 reads as 2
        {TModel::SingleEnded, 32, 50e6, 22, "Travimeter 4-50", "TV7"},
        {TModel::SingleEnded, 1, 50e6, 22, "BXR6217", "BXR6217"},
        {TModel::SingleEnded, 2, 12.5e6, 22, "Quintavox QV7-12.5", "QV7"},
        {TModel::SingleEnded, 7, 50e6, 22, "Quintavox QV7", "QV7"},  // other variants keep the names
        {TModel::Differential, 2, 50e6, 23, "Quintavox QV7 DIFF-50", "QV7D"},
        {TModel::Differential, 32, 100e6, 23, "Travimeter 4 DIFF-100", "TV7D"},
        {TModel::Differential, 1, 50e6, 23, "BXR6217D", "BXR6217D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TEepromOptions o;
        o.Model = c.model;
        o.Variant = c.variant;
        o.MaxSampleFrequencyHz = c.maxHz;
        // The serial number tracks the variant, so each case also checks that the number is read
        // through.
        o.SerialNumber = 30000u + c.variant;
        TEmulated emu(o);
        TTestEnvironment env;
        auto q = TQv7::CreateLibrary(env.Env(), emu.Path());
        EXPECT_TRUE(q->IsOpen());
        EXPECT_EQ(q->KindCode(), c.kind);
        EXPECT_EQ(q->ModelName(), c.name);
        EXPECT_EQ(q->ShortName(), c.shortName);
        // A stored variant of 0 reads back as 2.
        EXPECT_EQ(q->Variant(), c.variant == 0 ? 2 : c.variant);
        EXPECT_EQ(q->SerialNumber(), 30000u + c.variant);
        EXPECT_FLOAT_EQ(q->ModelMaxSampleFrequency(), static_cast<float>(c.maxHz));
        EXPECT_EQ(q->ChannelCount(), 4);
    }
}

TEST(Identification, CapabilityWordDecidesWhetherTheDeviceOpens)
{
    struct TCase {
        std::optional<std::uint32_t> stored;
        std::uint32_t capabilities;
        bool open;
    } const cases[] = {
        {std::nullopt, 0xFFFFFFFFu, true},  // stored equal to the serial number: all bits
        {0x2u, 0x2u, true},
        {0xFFFDu, 0xFFFDu, false},  // bit 1 missing
        {0u, 0u, false},
    };
    for (const auto& c : cases) {
        TEepromOptions o;
        o.SerialNumber = 777;
        o.Capabilities = c.stored;
        TEmulated emu(o);
        TTestEnvironment env;
        auto q = TQv7::CreateLibrary(env.Env(), emu.Path());
        // Read through test access, because the object has no public getter for the capability
        // word.
        EXPECT_EQ(TQv7TestAccess::Capabilities(*q), c.capabilities);
        EXPECT_EQ(q->IsOpen(), c.open);
        // The firmware is loaded either way.
        EXPECT_EQ(emu.Device->FirmwareResolution(), std::optional<int>(12));
    }
}

TEST(Identification, UnknownModelByteLoadsFirmwareButStaysClosed)
{
    TEepromOptions o;
    TEmulated emu(o);
    // Model byte 0x37 in the information field of every copy: rebuild the image.
    auto tree = qv7emu::BuildFieldTree(o);
    for (auto& f : tree.Children)
        if (f.Id == kFieldInfo)
            f.Data[0] = 0x37;
    const auto image = qv7emu::SealImage(qv7emu::EncodeField(tree), EepromPassword());
    emu.Device->Eeprom() = qv7emu::PlaceCopies(image, qv7emu::DefaultCopyOffsets(image.size()));
    TTestEnvironment env;
    auto q = TQv7::CreateLibrary(env.Env(), emu.Path());
    EXPECT_FALSE(q->IsOpen());
    // An unknown model falls back to the single-ended kind and its generic name, yet the firmware
    // is still started.
    EXPECT_EQ(q->KindCode(), KindSingleEnded);
    EXPECT_EQ(q->ModelName(), "Quintavox QV7");
    EXPECT_TRUE(emu.Device->FirmwareRunning());
}

TEST(Identification, CalibrationDateAndInvalidDate)
{
    struct TCase {
        TDateRecord stored;
        TCalendarDate expected;
    } const cases[] = {
        {{2011, 3, 24, 9, 30}, {2011, 3, 24, 9, 30}},
        {{2011, 2, 30, 0, 0}, {1980, 1, 1, 0, 0}},
        {{2020, 13, 1, 0, 0}, {1980, 1, 1, 0, 0}},
        {{0, 0, 0, 0, 0}, {1980, 1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        TEepromOptions o;
        o.CalibrationDate = c.stored;
        TEmulated emu(o);
        TTestEnvironment env;
        auto q = TQv7::CreateLibrary(env.Env(), emu.Path());
        ASSERT_TRUE(q->IsOpen());
        // The log is cleared after construction, so the check below sees only what the date getter
        // sends.
        emu.Device->ClearEvents();
        EXPECT_EQ(q->GetCalibrationDateTime(), c.expected);
        // The parsed image answers without USB traffic.
        EXPECT_TRUE(emu.Device->Events().empty());
    }
}

TEST(Identification, IdentificationSequenceOnTheWire)
{
    TEmulated emu;
    TTestEnvironment env;
    auto q = TQv7::CreateLibrary(env.Env(), emu.Path());
    ASSERT_TRUE(q->IsOpen());
    const auto ops = qv7test::CommandOpcodes(*emu.Device);
    // EEPROM first, then speed, the version request (not a command), the
    // firmware, and register 4 := 1 to start it.
    ASSERT_GE(ops.size(), 4u);
    EXPECT_EQ(ops.front(), CmdEepromRead);
    // The last three commands must be USB speed, firmware download and register write, in that
    // order; the version request does not appear as a command.
    const std::vector<std::uint8_t> tail(ops.end() - 3, ops.end());
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{CmdReadUsbSpeed, CmdFirmwareDownload, CmdWriteRegister}));
    // A valid image at offset 9 is taken after two reads there: its header, then the whole image.
    std::vector<std::uint16_t> headerReads;
    for (const auto& e : emu.Device->Events())
        if (e.Kind == qv7emu::TDeviceEvent::Command && e.Bytes[0] == CmdEepromRead && e.Bytes[3] == 10)
            headerReads.push_back(static_cast<std::uint16_t>(e.Bytes[1] | e.Bytes[2] << 8));
    EXPECT_EQ(headerReads, std::vector<std::uint16_t>{9});
    // 5 ms before the last piece of each EEPROM read (header, image), 100 ms after the download.
    EXPECT_EQ(env.Clock->SleepCount(), 3);
    EXPECT_EQ(env.Clock->TotalSleptMs(), 110u);
    EXPECT_EQ(TQv7TestAccess::UsbSpeed(*q), 2);
    EXPECT_EQ(TQv7TestAccess::Versions(*q), (std::array<std::uint32_t, 2>{0x0100, 1}));
}

TEST(Identification, SpoiledCopiesAreSkippedInOrder)
{
    TEmulated emu;
    auto& content = emu.Device->Eeprom();
    const auto offsets = qv7emu::DefaultCopyOffsets(qv7emu::BuildEepromImage({}).size());
    ASSERT_GE(offsets.size(), 3u);
    // The first copy gets a bad CRC and the second a bad version; the third copy is left intact.
    qv7emu::CorruptCopy(content, offsets[0], qv7emu::TCopyFault::Crc);
    qv7emu::CorruptCopy(content, offsets[1], qv7emu::TCopyFault::Version);
    TTestEnvironment env;
    auto q = TQv7::CreateLibrary(env.Env(), emu.Path());
    EXPECT_TRUE(q->IsOpen());
    std::vector<std::uint16_t> headerReads;
    for (const auto& e : emu.Device->Events())
        if (e.Kind == qv7emu::TDeviceEvent::Command && e.Bytes[0] == CmdEepromRead && e.Bytes[3] == 10)
            headerReads.push_back(static_cast<std::uint16_t>(e.Bytes[1] | e.Bytes[2] << 8));
    // One header read at each of the first three offsets, in order, shows that both bad copies
    // were tried and passed over before the third was taken.
    EXPECT_EQ(headerReads, (std::vector<std::uint16_t>{offsets[0], offsets[1], offsets[2]}));
}

TEST(Identification, BadEepromRaisesFromTheConstruction)
{
    TEmulated emu;
    // With every copy erased, construction itself throws and the firmware is never started.
    for (const auto o : EepromCopyOffsets)
        qv7emu::CorruptCopy(emu.Device->Eeprom(), o, qv7emu::TCopyFault::Erased);
    TTestEnvironment env;
    try {
        TQv7::CreateLibrary(env.Env(), emu.Path());
        FAIL() << "no exception";
    } catch (const EBadEpromCRC& e) {
        EXPECT_STREQ(e.what(), "Bad Eprom CRC, cannot open QV7");
    }
    EXPECT_FALSE(emu.Device->FirmwareRunning());
}

TEST(Identification, FirmwareFollowsTheResolutionBitsOfTheEeprom)
{
    struct TCase {
        std::vector<std::uint8_t> listed;
        int resolution;
        double maxFrequency;
    } const cases[] = {
        {{12, 14, 16}, 12, 50e6},
        {{14, 16}, 14, 3125000.0},  // 12 not listed: the first listed resolution, and its own firmware
        {{16}, 16, 195312.5},
        {{12}, 12, 50e6},
    };
    for (const auto& c : cases) {
        TEepromOptions o;
        o.Resolutions = c.listed;
        TEmulated emu(o);
        TTestEnvironment env;
        auto q = TQv7::CreateLibrary(env.Env(), emu.Path());
        EXPECT_TRUE(q->IsOpen());
        EXPECT_EQ(q->Resolutions(), std::vector<std::uint16_t>(c.listed.begin(), c.listed.end()));
        EXPECT_EQ(q->Resolution(), c.resolution);
        // The stored index must point at the chosen resolution within the listed ones.
        EXPECT_EQ(q->Resolutions().at(static_cast<std::size_t>(TQv7TestAccess::ResolutionIndex(*q))), c.resolution);
        EXPECT_EQ(emu.Device->FirmwareResolution(), std::optional<int>(c.resolution));
        EXPECT_DOUBLE_EQ(q->MaxFrequency(), c.maxFrequency);
    }
}

TEST(Identification, MissingFirmwareFileRaisesWithThePath)
{
    TEmulated emu;
    TTestEnvironment env;
    qv7test::TTempFolder empty;
    // The hex file name is added after the folder and its trailing slash, and the exception
    // message carries that full path.
    env.FirmwareFolder = empty.Path().string() + "/";
    try {
        TQv7::CreateLibrary(env.Env(), emu.Path());
        FAIL() << "no exception";
    } catch (const EMissingHexFile& e) {
        EXPECT_EQ(std::string(e.what()), "Missing file: " + empty.Path().string() + "/qv7.hex");
    }
    // Nothing was sent for the firmware.
    const auto ops = qv7test::CommandOpcodes(*emu.Device);
    // The exception comes before any firmware download command is sent.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), CmdFirmwareDownload), 0);
}

TEST(Identification, FullSpeedLinkReportsSpeedByteOne)
{
    qv7emu::TDeviceOptions fullSpeed;
    fullSpeed.FullSpeed = true;
    TEmulated emu({}, fullSpeed);
    TTestEnvironment env;
    auto q = TQv7::CreateLibrary(env.Env(), emu.Path());
    EXPECT_TRUE(q->IsOpen());
    // A full-speed link reports speed byte 1, and pipe 5 then has a 64-byte maximum packet size.
    EXPECT_EQ(TQv7TestAccess::UsbSpeed(*q), 1);
    TPipeInfo pipe;
    ASSERT_TRUE(TQv7TestAccess::Usb(*q).GetPipeInfo(5, pipe));
    EXPECT_EQ(pipe.MaximumPacketSize, 64);
}

TEST(Identification, NoDeviceAtThePathLeavesTheObjectClosed)
{
    qv7test::TTempFolder folder;
    TTestEnvironment env;
    auto q = TQv7::CreateLibrary(env.Env(), folder.File("nothing.sock"));
    // With no device at the path the object stays closed, and identifying again also fails.
    EXPECT_FALSE(q->IsOpen());
    EXPECT_FALSE(q->IdentifyInstrument());
}

}  // namespace
}  // namespace qv7
