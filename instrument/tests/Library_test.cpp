// The library's exports as a caller sees them: life cycle, information, the
// order of the common tests, removal of the device.

#include "instrument/src/base/ByteOrder.h"
#include "instrument/src/eeprom/Eeprom.h"
#include "instrument/src/exports/Qv7Library.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace qv7 {
namespace {

using qv7test::TEmulated;
using qv7test::TTestEnvironment;

class LibraryTest : public ::testing::Test {
protected:
    explicit LibraryTest(std::vector<std::string> devices = {}) : env(std::move(devices)) {}
    TQv7Library MakeLibrary()
    {
        return TQv7Library([this](std::shared_ptr<TMessageQueue> queue) { return env.Env(queue); });
    }
    TTestEnvironment env;
};

// Every export with test 1, and what it answers without an open instrument.
void ExpectNoInstrumentAnswers(TQv7Library& lib)
{
    std::uint32_t u32 = 0xAAAAAAAA;
    std::uint16_t u16 = 0xAAAA;
    std::array<double, 20> list;
    list.fill(-1.0);
    double amplitude = -1.0;
    EXPECT_EQ(lib.GetCalibrationDate(&u32), resNoInstrument);
    EXPECT_EQ(lib.GetSerialNumber(&u32), resNoInstrument);
    EXPECT_EQ(lib.GetNrChannels(&u16), resNoInstrument);
    EXPECT_EQ(lib.GetAvailableSensitivities(list.data()), resNoInstrument);
    EXPECT_EQ(lib.GetAvailableResolutions(list.data()), resNoInstrument);
    EXPECT_EQ(lib.GetFuncGenMaxAmplitude(&amplitude), resNoInstrument);
    EXPECT_EQ(lib.GetSquareWaveGenStatus(), resNoInstrument);
    EXPECT_EQ(lib.GetFunctionGenStatus(), resNoInstrument);
    EXPECT_EQ(lib.GetDCLevelStatus(), 1);
    EXPECT_EQ(lib.GetMaxSampleFrequency(), 0);
    EXPECT_EQ(lib.GetMaxSampleFrequencyF(), 0.0);
    EXPECT_EQ(lib.GetMaxRecordLength(), 0);
    // Out-arguments stay untouched.
    EXPECT_EQ(u32, 0xAAAAAAAAu);
    EXPECT_EQ(u16, 0xAAAA);
    EXPECT_TRUE(std::all_of(list.begin(), list.end(), [](double d) { return d == -1.0; }));
    EXPECT_EQ(amplitude, -1.0);
}

TEST_F(LibraryTest, BeforeInitInstrument)
{
    auto lib = MakeLibrary();
    EXPECT_EQ(lib.Instrument(), nullptr);
    EXPECT_FALSE(lib.InitCompleted());
    EXPECT_EQ(lib.SquareWaveFrequency(), 0);
    ExpectNoInstrumentAnswers(lib);
    EXPECT_EQ(lib.ExitInstrument(), 0);
}

TEST_F(LibraryTest, NoInstrumentAttached)
{
    auto lib = MakeLibrary();
    EXPECT_EQ(lib.InitInstrument(0), resNoInstrument);
    ASSERT_NE(lib.Instrument(), nullptr);  // an object that is not open
    EXPECT_FALSE(lib.Instrument()->IsOpen());
    EXPECT_FALSE(lib.InitCompleted());
    ExpectNoInstrumentAnswers(lib);

    // A second call answers at once, without searching again.
    TEmulated emu;
    env.Devices->SetPaths({emu.Path()});
    EXPECT_EQ(lib.InitInstrument(0), resNoInstrument);
    EXPECT_EQ(emu.Server->ConnectionsAccepted(), 0);
    // After ExitInstrument the search runs again.
    EXPECT_EQ(lib.ExitInstrument(), 0);
    EXPECT_EQ(lib.Instrument(), nullptr);
    EXPECT_EQ(lib.InitInstrument(0), resOk);
}

class LibraryWithDevice : public LibraryTest {
protected:
    LibraryWithDevice() : LibraryTest({}) { env.Devices->SetPaths({emu.Path()}); }
    static qv7emu::TEepromOptions Options()
    {
        qv7emu::TEepromOptions o;
        o.SerialNumber = 24680;
        o.CalibrationDate = {2011, 3, 24, 10, 0};
        o.Resolutions = {12, 14, 16};
        return o;
    }
    TEmulated emu{Options()};
};

TEST_F(LibraryWithDevice, InitInstrumentAndInformation)
{
    auto lib = MakeLibrary();
    ASSERT_EQ(lib.InitInstrument(0), resOk);
    EXPECT_TRUE(lib.InitCompleted());
    EXPECT_TRUE(lib.DataRead());
    for (int c = 1; c <= 4; ++c)
        EXPECT_DOUBLE_EQ(lib.VoltFactor(c), 80.0 / 32768.0);
    EXPECT_EQ(TQv7TestAccess::AcquisitionMode(*lib.Instrument()), TAcquisitionMode::amHold);
    EXPECT_EQ(lib.MessageIds()[1], TQv7TestAccess::MessageId(4));
    EXPECT_EQ(lib.MessageIds()[2], TQv7TestAccess::MessageId(5));
    EXPECT_NE(lib.MessageIds()[0], lib.MessageIds()[3]);

    std::uint32_t date = 0, serial = 0;
    std::uint16_t channels = 0;
    EXPECT_EQ(lib.GetCalibrationDate(&date), resOk);
    EXPECT_EQ(date, 24u * 16777216u + 3u * 65536u + 2011u);
    EXPECT_EQ(lib.GetSerialNumber(&serial), resOk);
    EXPECT_EQ(serial, 24680u);
    EXPECT_EQ(lib.GetNrChannels(&channels), resOk);
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(lib.GetMaxSampleFrequency(), 50000000);
    EXPECT_EQ(lib.GetMaxSampleFrequencyF(), 50e6);
    EXPECT_EQ(lib.GetMaxRecordLength(), 131072);

    std::array<double, 20> list;
    list.fill(-1);
    EXPECT_EQ(lib.GetAvailableSensitivities(list.data()), resOk);
    const std::array<double, 20> sensitivities = {80, 40, 20, 8, 4, 2, 0.8, 0.4, 0.2};
    EXPECT_EQ(list, sensitivities);
    list.fill(-1);
    EXPECT_EQ(lib.GetAvailableResolutions(list.data()), resOk);
    const std::array<double, 20> resolutions = {12, 14, 16};
    EXPECT_EQ(list, resolutions);

    // The fixed answers after test 1.
    double amplitude = -1;
    EXPECT_EQ(lib.GetSquareWaveGenStatus(), resNoGenerator);
    EXPECT_EQ(lib.GetFunctionGenStatus(), resNoGenerator);
    EXPECT_EQ(lib.GetFuncGenMaxAmplitude(&amplitude), resNoGenerator);
    EXPECT_EQ(amplitude, -1);
    EXPECT_EQ(lib.GetDCLevelStatus(), 4);
}

TEST_F(LibraryWithDevice, SecondInitChangesNothingAndExitStartsOver)
{
    auto lib = MakeLibrary();
    ASSERT_EQ(lib.InitInstrument(0), resOk);
    TQv7* first = lib.Instrument();
    emu.Device->ClearEvents();
    EXPECT_EQ(lib.InitInstrument(0), resOk);
    EXPECT_EQ(lib.Instrument(), first);
    EXPECT_TRUE(emu.Device->Events().empty());

    EXPECT_EQ(lib.ExitInstrument(), 0);
    EXPECT_EQ(lib.Instrument(), nullptr);
    EXPECT_TRUE(lib.InitCompleted());  // kept while the library stays loaded
    EXPECT_EQ(lib.ExitInstrument(), 0);
    ASSERT_EQ(lib.InitInstrument(0), resOk);
    std::uint32_t serial = 0;
    EXPECT_EQ(lib.GetSerialNumber(&serial), resOk);
    EXPECT_EQ(serial, 24680u);
}

// The firmware downloads a device received.
std::size_t FirmwareDownloads(const qv7emu::TQv7Device& device)
{
    return qv7test::CommandsWith(device, 0x05).size();
}

// The EEPROM images a device handed out: each read of one starts with the
// header of the first stored copy (the only one read from a sound EEPROM).
std::size_t EepromImageReads(const qv7emu::TQv7Device& device)
{
    std::size_t reads = 0;
    for (const auto& packet : qv7test::CommandsWith(device, kEepromReadCommand))
        if (packet.size() >= 4 && GetLe16(packet.data() + 1) == EepromCopyOffsets[0] && packet[3] == kFieldHeaderSize)
            ++reads;
    return reads;
}

// InitInstrument loads the firmware of the device once (each download ends
// with a pause) and reads its EEPROM once (each read pauses too): the first
// time, after ExitInstrument, and when the search passes over a device that
// cannot be used before it finds one that can.
TEST(LibraryIdentification, OneIdentificationAndDownloadPerInit)
{
    qv7emu::TEepromOptions bad;
    TEmulated unusable(bad, {}, "unusable.sock");
    for (const auto o : EepromCopyOffsets)
        qv7emu::CorruptCopy(unusable.Device->Eeprom(), o, qv7emu::TCopyFault::Crc);
    qv7emu::TEepromOptions good;
    good.SerialNumber = 13579;
    TEmulated usable(good, {}, "usable.sock");

    const struct {
        const char* name;
        std::vector<std::string> devices;
    } cases[] = {
        {"one device", {usable.Path()}},
        {"an unusable device first", {unusable.Path(), usable.Path()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        usable.Device->ClearEvents();
        TTestEnvironment env(c.devices);
        TQv7Library lib([&](std::shared_ptr<TMessageQueue> queue) { return env.Env(queue); });
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round == 1 ? "first InitInstrument" : "after ExitInstrument");
            const std::size_t downloadsBefore = FirmwareDownloads(*usable.Device);
            const std::size_t imageReadsBefore = EepromImageReads(*usable.Device);
            ASSERT_EQ(lib.InitInstrument(0), resOk);
            EXPECT_EQ(FirmwareDownloads(*usable.Device) - downloadsBefore, 1u);
            EXPECT_EQ(EepromImageReads(*usable.Device) - imageReadsBefore, 1u);
            EXPECT_EQ(FirmwareDownloads(*unusable.Device), 0u);
            std::uint32_t serial = 0;
            EXPECT_EQ(lib.GetSerialNumber(&serial), resOk);
            EXPECT_EQ(serial, 13579u);
            EXPECT_EQ(lib.ExitInstrument(), 0);
        }
    }
}

TEST_F(LibraryWithDevice, RemovalDuringUseAndReturn)
{
    auto lib = MakeLibrary();
    ASSERT_EQ(lib.InitInstrument(0), resOk);
    int removedNotices = 0;
    lib.Instrument()->OnDeviceRemoved = [&](TQv7&) { ++removedNotices; };

    emu.Server->DropConnection();
    emu.Device->PowerCycle();
    ExpectNoInstrumentAnswers(lib);
    EXPECT_EQ(removedNotices, 1);
    ASSERT_NE(lib.Instrument(), nullptr);
    EXPECT_TRUE(lib.Instrument()->DeviceRemoved());
    EXPECT_FALSE(TQv7TestAccess::Usb(*lib.Instrument()).IsOpen());
    EXPECT_TRUE(TQv7TestAccess::Eeprom(*lib.Instrument()).IsReadPending());  // the image was emptied

    // The device is back: InitInstrument finds it again and loads its firmware.
    EXPECT_FALSE(emu.Device->FirmwareRunning());
    EXPECT_EQ(lib.InitInstrument(0), resOk);
    EXPECT_TRUE(emu.Device->FirmwareRunning());
    std::uint32_t serial = 0;
    EXPECT_EQ(lib.GetSerialNumber(&serial), resOk);
    EXPECT_EQ(serial, 24680u);
}

TEST_F(LibraryWithDevice, RemovalWhileGoneAnswersNoInstrumentThenExit)
{
    auto lib = MakeLibrary();
    ASSERT_EQ(lib.InitInstrument(0), resOk);
    emu.Server->Stop();
    EXPECT_EQ(lib.GetNrChannels(nullptr), resNoInstrument);
    EXPECT_EQ(lib.InitInstrument(0), resNoInstrument);  // searched again, nothing there
    EXPECT_EQ(lib.ExitInstrument(), 0);
    EXPECT_EQ(lib.Instrument(), nullptr);
}

// The shipped firmware files copied into the folder; answers the folder as
// the environment names it.
std::string CopyOfShippedFirmware(const qv7test::TTempFolder& folder)
{
    for (const auto& file : std::filesystem::directory_iterator(QV7_TEST_FIRMWARE_DIR))
        std::filesystem::copy(file.path(), folder.Path() / file.path().filename());
    return folder.Path().string() + "/";
}

void RemoveFilesIn(const qv7test::TTempFolder& folder)
{
    for (const auto& file : std::filesystem::directory_iterator(folder.Path()))
        std::filesystem::remove(file.path());
}

TEST_F(LibraryWithDevice, IdentificationErrorHasItsOwnCode)
{
    // The device passes the search's probe, then its firmware files go
    // before the instrument object loads them.
    qv7test::TTempFolder firmware;
    env.FirmwareFolder = CopyOfShippedFirmware(firmware);
    env.Opener->beforeOpen = [&firmware](const std::string&, int openNumber) {
        if (openNumber == 2)
            RemoveFilesIn(firmware);
    };
    auto lib = MakeLibrary();
    EXPECT_EQ(lib.InitInstrument(0), resIdentificationError);
    EXPECT_EQ(lib.Instrument(), nullptr);
    EXPECT_FALSE(lib.InitCompleted());
    ExpectNoInstrumentAnswers(lib);
}

// The firmware-start commands a device received.
int FirmwareStarts(const qv7emu::TQv7Device& device)
{
    const std::vector<std::uint8_t> start = {0x01, 4, 0, 1, 0, 0, 0, 0};
    const auto events = device.Events();
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const auto& e) {
        return e.Kind == qv7emu::TDeviceEvent::Command && e.Bytes == start;
    }));
}

// What InitInstrument answers for each cause of a device that cannot be
// used, as qv7.h lists them.
TEST(LibraryIdentification, AnswerForEachCause)
{
    struct TSetup {
        TTestEnvironment& env;
        TEmulated& emu;
        qv7test::TTempFolder& folder;
    };
    const auto firmwareFolderWith = [](TSetup& s, const std::string& text) {
        for (const char* name : {"qv7.hex", "qv7r14.hex", "qv7r16.hex"})
            std::ofstream(s.folder.File(name), std::ios::binary) << text;
        s.env.FirmwareFolder = s.folder.Path().string() + "/";
    };
    // How often InitInstrument starts the firmware of a sound device.
    const int starts = [] {
        TEmulated emu;
        TTestEnvironment env({emu.Path()});
        TQv7Library lib([&](std::shared_ptr<TMessageQueue> queue) { return env.Env(queue); });
        EXPECT_EQ(lib.InitInstrument(0), resOk);
        return FirmwareStarts(*emu.Device);
    }();
    ASSERT_GT(starts, 0);

    const struct {
        const char* name;
        std::function<void(TSetup&)> setup;
        std::uint16_t answer;
    } cases[] = {
        {"sound device", [](TSetup&) {}, resOk},
        // Passed over by the search.
        {"missing firmware folder", [](TSetup& s) { s.env.FirmwareFolder = s.folder.File("absent") + "/"; },
         resNoInstrument},
        {"broken HEX file", [&](TSetup& s) { firmwareFolderWith(s, ":0200Q000CCDD00\n"); }, resNoInstrument},
        {"wrong EEPROM password",
         [](TSetup& s) {
             qv7emu::TEepromOptions o;
             o.Password = "Zq!";
             s.emu.Device->Eeprom() = qv7emu::BuildEepromContent(o);
         },
         resNoInstrument},
        {"bad EEPROM CRC",
         [](TSetup& s) {
             for (const auto o : EepromCopyOffsets)
                 qv7emu::CorruptCopy(s.emu.Device->Eeprom(), o, qv7emu::TCopyFault::Crc);
         },
         resNoInstrument},
        // Found, but not usable.
        {"firmware file without data", [&](TSetup& s) { firmwareFolderWith(s, ":00000001FF\n"); }, resNoInstrument},
        {"device gone at the last firmware start", [&](TSetup& s) { s.emu.Device->SetVanishAtFirmwareStart(starts); },
         resNoInstrument},
        // Passed the search, then failed while the instrument was opened on it.
        {"firmware files gone after the search",
         [](TSetup& s) {
             s.env.FirmwareFolder = CopyOfShippedFirmware(s.folder);
             s.env.Opener->beforeOpen = [&folder = s.folder](const std::string&, int openNumber) {
                 if (openNumber == 2)
                     RemoveFilesIn(folder);
             };
         },
         resIdentificationError},
        // The instrument takes the EEPROM image the search has just read.
        {"EEPROM broken after the search",
         [](TSetup& s) {
             s.env.Opener->beforeOpen = [&emu = s.emu](const std::string&, int openNumber) {
                 if (openNumber == 2)
                     for (const auto o : EepromCopyOffsets)
                         qv7emu::CorruptCopy(emu.Device->Eeprom(), o, qv7emu::TCopyFault::Crc);
             };
         },
         resOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TEmulated emu;
        TTestEnvironment env({emu.Path()});
        qv7test::TTempFolder folder;
        TSetup setup{env, emu, folder};
        c.setup(setup);
        TQv7Library lib([&](std::shared_ptr<TMessageQueue> queue) { return env.Env(queue); });
        EXPECT_EQ(lib.InitInstrument(0), c.answer);
        EXPECT_EQ(lib.GetSerialNumber(nullptr), c.answer == resOk ? resOk : resNoInstrument);
    }
}

TEST_F(LibraryWithDevice, CorruptDeviceIsSkippedBySearch)
{
    for (const auto o : EepromCopyOffsets)
        qv7emu::CorruptCopy(emu.Device->Eeprom(), o, qv7emu::TCopyFault::Crc);
    auto lib = MakeLibrary();
    EXPECT_EQ(lib.InitInstrument(0), resNoInstrument);
}

TEST_F(LibraryWithDevice, SilentDeviceDoesNotHang)
{
    TTestEnvironment quick({emu.Path()}, 5);
    emu.Server->SetSilent(true);
    TQv7Library lib([&](std::shared_ptr<TMessageQueue> queue) { return quick.Env(queue); });
    EXPECT_EQ(lib.InitInstrument(0), resNoInstrument);
}

TEST(LibraryResolutions, ListFromTheEepromThenZeros)
{
    struct TCase {
        std::vector<std::uint8_t> listed;
        std::array<double, 20> expected;
        std::int32_t maxFrequency;
        double maxFrequencyF;
        double eepromMaxHz = 50e6;
        float modelMaxHz = 50e6f;
    } const cases[] = {
        {{14, 16}, {14, 16}, 3125000, 3125000.0},
        {{16}, {16}, 195312, 195312.5},  // rounded half to even
        {{12, 16}, {12, 16}, 50000000, 50e6},
        // A list longer than the three the instrument keeps is cut to them;
        // the field's maximum frequency stands.
        {{12, 14, 16, 8}, {12, 14, 16}, 50000000, 50e6},
        {{12, 14, 16, 16, 16}, {12, 14, 16}, 50000000, 50e6, 12.5e6, 12.5e6f},
        // No resolution listed: none offered, the maximum frequency stands.
        {{}, {}, 50000000, 50e6},
        // A maximum frequency of 0 counts as missing: the 5 MHz until the
        // EEPROM says otherwise.
        {{12, 14, 16}, {12, 14, 16}, 50000000, 50e6, 0.0, 5e6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed.size());
        qv7emu::TEepromOptions o;
        o.Resolutions = c.listed;
        o.MaxSampleFrequencyHz = c.eepromMaxHz;
        qv7emu::TDeviceOptions hardware = qv7emu::DeviceOptionsFor(o);
        if (c.listed.empty())
            hardware.Resolutions = {12};  // the firmware the library starts with all the same
        TEmulated emu(o, hardware);
        TTestEnvironment env({emu.Path()});
        TQv7Library lib([&](std::shared_ptr<TMessageQueue> queue) { return env.Env(queue); });
        ASSERT_EQ(lib.InitInstrument(0), resOk);
        std::array<double, 20> list;
        list.fill(-1);
        EXPECT_EQ(lib.GetAvailableResolutions(list.data()), resOk);
        EXPECT_EQ(list, c.expected);
        EXPECT_EQ(lib.GetMaxSampleFrequency(), c.maxFrequency);
        EXPECT_EQ(lib.GetMaxSampleFrequencyF(), c.maxFrequencyF);
        EXPECT_EQ(lib.Instrument()->ModelMaxSampleFrequency(), c.modelMaxHz);
    }
}

TEST(LibraryUnload, EndingTheLibraryReleasesTheDevice)
{
    TEmulated emu;
    TTestEnvironment env({emu.Path()});
    {
        TQv7Library lib([&](std::shared_ptr<TMessageQueue> queue) { return env.Env(queue); });
        ASSERT_EQ(lib.InitInstrument(0), resOk);
        TUsbIo other(env.Queue, env.Opener);
        EXPECT_FALSE(other.Open(emu.Path()));  // held by the instrument
    }
    TUsbIo other(env.Queue, env.Opener);
    EXPECT_TRUE(other.Open(emu.Path()));
}

TEST(LibraryCalibrationDate, InvalidStoredDateReadsAs1980)
{
    qv7emu::TEepromOptions o;
    o.CalibrationDate = {2011, 2, 30, 0, 0};
    TEmulated emu(o);
    TTestEnvironment env({emu.Path()});
    TQv7Library lib([&](std::shared_ptr<TMessageQueue> queue) { return env.Env(queue); });
    ASSERT_EQ(lib.InitInstrument(0), resOk);
    std::uint32_t date = 0;
    EXPECT_EQ(lib.GetCalibrationDate(&date), resOk);
    EXPECT_EQ(date, 1u * 16777216u + 1u * 65536u + 1980u);
}

TEST(LibraryMessages, RegisteredIdsAreStablePerName)
{
    const auto a = RegisterWindowMessage("Felmar: TransReady");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("Felmar: TransReady"), a);
    EXPECT_NE(RegisterWindowMessage("Felmar: TransUpdate"), a);
}

// The notice ids are the library's, not an object's: a thread may read them
// while another hands them over.
TEST(LibraryMessages, NoticeIdsAreReadWhileAnotherThreadSetsThem)
{
    ASSERT_TRUE(TQv7::SetMessageId(4, 0));
    ASSERT_TRUE(TQv7::SetMessageId(5, 0));
    // Relaxed, so that the flags order nothing between the two threads.
    std::atomic<bool> reading{false};
    std::atomic<bool> done{false};
    std::uint32_t lastSet = 0;
    std::thread setter([&] {
        while (!reading.load(std::memory_order_relaxed))
            std::this_thread::yield();
        while (!done.load(std::memory_order_relaxed)) {
            ++lastSet;
            TQv7::SetMessageId(4, lastSet);
            TQv7::SetMessageId(5, lastSet);
        }
    });
    // Each id only grows.
    std::uint32_t update = 0;
    std::uint32_t ready = 0;
    reading.store(true, std::memory_order_relaxed);
    for (int i = 0; i < 100000; ++i) {
        const std::uint32_t r = TQv7TestAccess::MessageId(5);
        const std::uint32_t u = TQv7TestAccess::MessageId(4);
        ASSERT_GE(u, update);
        ASSERT_GE(r, ready);
        update = u;
        ready = r;
    }
    done.store(true, std::memory_order_relaxed);
    setter.join();
    EXPECT_EQ(TQv7TestAccess::MessageId(4), lastSet);
    EXPECT_EQ(TQv7TestAccess::MessageId(5), lastSet);
    EXPECT_FALSE(TQv7::SetMessageId(6, 1));
    EXPECT_EQ(TQv7TestAccess::MessageId(6), 0u);
}

}  // namespace
}  // namespace qv7
