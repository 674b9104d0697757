// The emulated oscilloscope: its command line and what it answers before and
// after its firmware runs.

#include "EmulatorOptions.h"
#include "Firmware.h"
#include "Qv7Commands.h"
#include "Qv7TestSupport.h"

#include <gtest/gtest.h>

namespace qv7emu {
namespace {

std::optional<TEmulatorOptions> Parse(std::vector<std::string> args, std::string* errorOut = nullptr)
{
    std::string error;
    auto o = ParseEmulatorOptions(args, error);
    if (errorOut)
        *errorOut = error;
    return o;
}

TEST(EmulatorOptions, FullCommandLine)
{
    const auto o = Parse({"--socket", "/tmp/x.sock", "--serial", "4294967295", "--model", "differential", "--variant",
                          "32", "--resolutions", "14,16", "--cal-date", "2011-02-30", "--full-speed",
                          "--stream-counter"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->SocketPath, "/tmp/x.sock");
    EXPECT_EQ(o->Eeprom.SerialNumber, 4294967295u);
    EXPECT_EQ(o->Eeprom.Model, TModel::Differential);
    EXPECT_EQ(o->Eeprom.Variant, 32);
    EXPECT_EQ(o->Eeprom.Resolutions, (std::vector<std::uint8_t>{14, 16}));
    EXPECT_EQ(o->Device.Resolutions, (std::vector<int>{14, 16}));
    // Stored as given: an impossible date is a test case of its own.
    EXPECT_EQ(o->Eeprom.CalibrationDate.Year, 2011);
    EXPECT_EQ(o->Eeprom.CalibrationDate.Month, 2);
    EXPECT_EQ(o->Eeprom.CalibrationDate.Day, 30);
    EXPECT_TRUE(o->Device.FullSpeed);
    EXPECT_TRUE(o->Device.StreamCounter);

    const auto d = Parse({"--socket", "s"});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Eeprom.Model, TModel::SingleEnded);
    EXPECT_EQ(d->Eeprom.Resolutions, (std::vector<std::uint8_t>{12, 14, 16}));
    EXPECT_FALSE(d->Device.FullSpeed);
    EXPECT_FALSE(d->Device.StreamCounter);
}

TEST(EmulatorOptions, SignalSources)
{
    const auto o = Parse({"--socket", "s", "--dc", "2=-1.25", "--sine", "3=0.5,1000", "--dc", "3=0.25",
                          "--ext-trigger-ms", "20"});
    ASSERT_TRUE(o);
    const auto& sig = o->Device.Signals;
    EXPECT_EQ(sig.Dc, (std::array<double, 4>{0, -1.25, 0.25, 0}));
    EXPECT_EQ(sig.Sine[2].Amplitude, 0.5);
    EXPECT_EQ(sig.Sine[2].Hz, 1000);
    EXPECT_EQ(sig.Sine[0].Amplitude, 0);
    EXPECT_EQ(sig.ExternalPeriodMs, 20);
    EXPECT_DOUBLE_EQ(sig.Volts(3, 0.00025), 0.75); // a quarter period: the crest on the level
    EXPECT_EQ(sig.Volts(2, 123.0), -1.25);
    EXPECT_EQ(sig.NextExternalPulse(0.0), 0.02);
    EXPECT_DOUBLE_EQ(*sig.NextExternalPulse(0.021), 0.04);
    EXPECT_FALSE(qv7emu::TSignalSources{}.NextExternalPulse(1.0));
}

TEST(EmulatorOptions, RefusedCommandLines)
{
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--serial", "5"},
        {"--socket"},
        {"--socket", "s", "--serial", "-1"},
        {"--socket", "s", "--serial", "4294967296"},
        {"--socket", "s", "--model", "quad"},
        {"--socket", "s", "--variant", "70000"},
        {"--socket", "s", "--resolutions", "12,,16"},
        {"--socket", "s", "--resolutions", ""},
        {"--socket", "s", "--cal-date", "2011-3-24"},
        {"--socket", "s", "--frobnicate"},
        {"--socket", "s", "--dc", "5=1"},
        {"--socket", "s", "--dc", "1"},
        {"--socket", "s", "--dc", "1=nan"},
        {"--socket", "s", "--sine", "1=2"},
        {"--socket", "s", "--sine", "2=1,0"},
        {"--socket", "s", "--sine", "0=1,50"},
        {"--socket", "s", "--ext-trigger-ms", "0"},
        {"--socket", "s", "--ext-trigger-ms", "x"},
    };
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(Parse(args, &error));
        EXPECT_FALSE(error.empty());
    }
}

// Talks to the device at the driver level.
class EmulatorDevice : public ::testing::Test {
protected:
    EmulatorDevice() : usb(std::make_shared<qv7::TMessageQueue>(), std::make_shared<qv7::TSocketTransportOpener>(2000))
    {
        EXPECT_TRUE(usb.Open(emu.Path()));
    }
    qv7test::TEmulated emu;
    qv7::TUsbIo usb;
};

TEST_F(EmulatorDevice, BeforeFirmwareOnlyTheBootCommandsAnswer)
{
    EXPECT_FALSE(emu.Device->FirmwareRunning());
    EXPECT_EQ(qv7::GetUsbSpeed(usb), 2);
    std::uint32_t v1 = 0, v2 = 0;
    qv7::ReadVersion(usb, v1, v2);
    EXPECT_EQ(v2, 1u);
    // Register and position reads need the firmware.
    std::uint8_t answer[8];
    std::uint8_t readRegister[8] = {qv7::CmdReadRegister, 4};
    EXPECT_FALSE(usb.SendCommand(readRegister, 8, answer, 8));
    qv7::WriteRegister(usb, 3, 255);
    EXPECT_EQ(emu.Device->Register(3), 0);

    qv7::TVirtualClock clock;
    ASSERT_TRUE(qv7::LoadFirmware(usb, clock, QV7_TEST_FIRMWARE_DIR, "qv7r14.hex"));
    EXPECT_EQ(emu.Device->FirmwareResolution(), std::optional<int>(14));
    qv7::WriteRegister(usb, 3, 255);
    EXPECT_EQ(emu.Device->Register(3), 255);
    EXPECT_TRUE(usb.SendCommand(readRegister, 8, answer, 8));

    // Unplugging forgets the firmware.
    emu.Device->PowerCycle();
    EXPECT_FALSE(emu.Device->FirmwareRunning());
}

TEST_F(EmulatorDevice, FirmwareForAResolutionTheHardwareLacksIsRefused)
{
    TDeviceOptions twelveOnly;
    twelveOnly.Versions = {1, 1};
    twelveOnly.Resolutions = {12};
    qv7test::TEmulated narrow(qv7emu::TEepromOptions{}, twelveOnly);
    qv7::TUsbIo other(std::make_shared<qv7::TMessageQueue>(), std::make_shared<qv7::TSocketTransportOpener>(2000));
    ASSERT_TRUE(other.Open(narrow.Path()));
    qv7::TVirtualClock clock;
    EXPECT_TRUE(qv7::LoadFirmware(other, clock, QV7_TEST_FIRMWARE_DIR, "qv7r16.hex"));
    EXPECT_FALSE(narrow.Device->FirmwareRunning());
}

TEST_F(EmulatorDevice, EepromReadsServeTheImage)
{
    std::uint8_t packet[8] = {qv7::CmdEepromRead, 0xFE, 0x0F, 64}; // 4094: two bytes before the end
    std::uint8_t answer[64] = {};
    ASSERT_TRUE(usb.WritePipe(qv7::PipeCommand, packet, 8));
    std::uint32_t n = sizeof answer;
    ASSERT_TRUE(usb.ReadPipe(qv7::PipeAnswer, answer, n));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(answer[0], emu.Device->Eeprom()[4094]);
    // Nothing more is waiting.
    n = sizeof answer;
    EXPECT_FALSE(usb.ReadPipe(qv7::PipeAnswer, answer, n));
}

} // namespace
} // namespace qv7emu
