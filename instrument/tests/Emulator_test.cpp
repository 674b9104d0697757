// The emulated oscilloscope: its command line and what it answers before and
// after its firmware runs.

#include "emulator/EmulatedAcquisition.h"
#include "emulator/EmulatorOptions.h"
#include "instrument/src/device/Channels.h"
#include "instrument/src/device/ClockDivider.h"
#include "instrument/src/firmware/Firmware.h"
#include "instrument/src/usb/Qv7Commands.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <gtest/gtest.h>

#include <span>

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
    const auto o =
        Parse({"--socket", "/tmp/x.sock", "--serial", "4294967295", "--model", "differential", "--variant", "32",
               "--resolutions", "14,16", "--cal-date", "2011-02-30", "--full-speed", "--stream-counter"});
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
    const auto o =
        Parse({"--socket", "s", "--dc", "2=-1.25", "--sine", "3=0.5,1000", "--dc", "3=0.25", "--ext-trigger-ms", "20"});
    ASSERT_TRUE(o);
    const auto& sig = o->Device.Signals;
    EXPECT_EQ(sig.Dc, (std::array<double, 4>{0, -1.25, 0.25, 0}));
    EXPECT_EQ(sig.Sine[2].Amplitude, 0.5);
    EXPECT_EQ(sig.Sine[2].Hz, 1000);
    EXPECT_EQ(sig.Sine[0].Amplitude, 0);
    EXPECT_EQ(sig.ExternalPeriodMs, 20);
    EXPECT_DOUBLE_EQ(sig.Volts(3, 0.00025), 0.75);  // a quarter period: the crest on the level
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
    std::uint8_t packet[8] = {qv7::CmdEepromRead, 0xFE, 0x0F, 64};  // 4094: two bytes before the end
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

// The read-out keeps each sample once computed; what it sends must still be
// what the sampling gives at the moment of the read: only samples taken by
// then, the latest of them where the memory has wrapped, through the inputs
// and front ends of that moment.
TEST(EmulatedAcquisition, ReadOutShowsTheSamplesTakenSoFar)
{
    constexpr std::uint32_t MemoryBytes = kSampleMemoryBytes;
    constexpr std::uint64_t MemorySamples = MemoryBytes / 2;
    auto clock = std::make_shared<qv7::TVirtualClock>();
    TSignalSources signals;
    signals.Sine[0] = {1.5, 7.0};
    signals.ExternalPeriodMs = 400;
    TEmulatedAcquisition acq(clock, signals, {}, 1);

    double hz = 1000;
    const qv7::TClockSetting divider = qv7::FindClockDivider(hz);
    ASSERT_EQ(hz, 1000.0);  // one sample per millisecond
    std::uint32_t post = 0;
    auto arm = [&](std::uint32_t postSamples, std::uint8_t orSource) {
        std::vector<std::uint8_t> block(40, 0);
        for (int i = 0; i < 4; ++i)
            block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(postSamples >> (8 * i));
        block[5] = divider.Code;
        block[6] = static_cast<std::uint8_t>(divider.Count);
        block[7] = static_cast<std::uint8_t>(divider.Count >> 8);
        block[25] = orSource;
        acq.Arm(block, 12);
        post = postSamples;
    };
    // Reads the whole memory of channel 1 from an address, in pieces of at
    // most `piece` bytes, and compares each byte with the sampling's word:
    // samples below `written` are there, the rest reads 0.
    auto check = [&](std::uint64_t written, std::uint32_t from, std::uint32_t piece, const char* step) {
        SCOPED_TRACE(step);
        acq.SetReadPointer(from);
        acq.StartRead(1, MemoryBytes);
        std::uint32_t address = from;
        for (std::uint32_t done = 0; done < MemoryBytes;) {
            const auto data = acq.ReadData(piece);
            ASSERT_TRUE(data);
            ASSERT_FALSE(data->empty());
            for (const std::uint8_t byte : *data) {
                const std::uint64_t slot = address / 2;
                std::uint16_t word = 0;
                if (slot < written)
                    word = acq.SampleWord(1, slot + (written - 1 - slot) / MemorySamples * MemorySamples);
                ASSERT_EQ(byte, static_cast<std::uint8_t>(address & 1 ? word >> 8 : word)) << address;
                address = (address + 1) % MemoryBytes;
            }
            done += static_cast<std::uint32_t>(data->size());
        }
        EXPECT_FALSE(acq.ReadData(piece)) << "the read is complete";
    };

    arm(300000, 0);  // no trigger source: triggered at once, the memory wraps
    EXPECT_EQ(acq.Status() & 0x20, 0x20);
    // Times in eighths of a second keep the sample count exact.
    clock->SleepMs(125);
    check(126, 0, 32768, "part of the record taken");
    clock->SleepMs(200000);
    check(200126, 3, 32767, "wrapped, read from an odd address in odd pieces");
    TSignalSources other = signals;
    other.Sine[0] = {0.5, 3.0};
    acq.SetSignals(other);
    check(200126, 262000, 32768, "new inputs, read across the end of the memory");
    const std::uint8_t range = static_cast<std::uint8_t>(qv7::FrontEndRangeBytes[3]);
    acq.FrontEnd(qv7::FrontEndRangeDevices[0], std::span<const std::uint8_t>(&range, 1));
    check(200126, 0, 32768, "another range");
    clock->SleepMs(200000);
    check(post + 1, 0, 32768, "the complete record");

    // Armed on the external input (a pulse every 400 ms) with 140000 samples
    // after it: before anything asks for the status the record runs on and
    // wraps; once the trigger is seen it ends 140000 samples after the pulse,
    // which leaves the memory as that shorter record wrote it.
    arm(140000, 0x10);
    clock->SleepMs(200000);
    check(200001, 0, 32768, "trigger not yet looked for");
    std::uint32_t position = 0;
    std::uint8_t status = 0;
    acq.Position(position, status);
    const std::uint64_t trigger = position / 2;
    ASSERT_GT(trigger, 0u);
    ASSERT_LT(trigger, 1000u);
    check(trigger + 140001, 0, 32768, "trigger found late cuts the record short");
}

}  // namespace
}  // namespace qv7emu
