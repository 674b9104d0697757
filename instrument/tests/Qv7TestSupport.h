#pragma once
// Emulated oscilloscopes served in-process on temporary sockets, and the
// surroundings an instrument object gets in tests: instant sleeps, a fixed
// device list, the shipped emulator firmware.

#include "emulator/EmulatorServer.h"
#include "emulator/Qv7Device.h"
#include "instrument/src/device/Adqv7.h"
#include "instrument/src/eeprom/EepromCipher.h"
#include "instrument/src/exports/Qv7Library.h"
#include "testsupport/BenchProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv7 {

// The instrument object's state that no export shows.
struct TQv7TestAccess {
    static std::array<std::uint32_t, 2> Versions(const TQv7& q) { return q.versions_; }
    static bool FrontEndsPending(const TQv7& q) { return q.frontEndsPending_; }
    static const TTriggerFields& TriggerFields(const TQv7& q) { return q.triggerFields_; }
    static TClockSetting ClockSetting(const TQv7& q) { return q.clock_; }
    static std::uint32_t StreamBlockBytes(const TQv7& q) { return q.streamBlockBytes_; }
    static bool Measuring(const TQv7& q) { return q.measuring_; }
    static bool MeasurementComplete(const TQv7& q) { return q.measurementComplete_; }
    static bool PollTimerEnabled(const TQv7& q) { return q.pollTimer_ && q.pollTimer_->Enabled(); }
    // A channel's settings with its range tables, calibration and settle count.
    static const TChannel& Channel(const TQv7& q, int ch) { return q.Channel(ch); }
    static TChannel& Channel(TQv7& q, int ch) { return q.Channel(ch); }
    static std::uint32_t Capabilities(const TQv7& q) { return q.capabilities_; }
    static int ResolutionIndex(const TQv7& q) { return q.resolutionIndex_; }
    static std::uint8_t UsbSpeed(const TQv7& q) { return q.usbSpeed_; }
    static TAcquisitionMode AcquisitionMode(const TQv7& q) { return q.acquisitionMode_; }
    static bool EnableMeasurements(const TQv7& q) { return q.enableMeasurements_; }
    static std::uint64_t MeasureBlockingLimitMs(const TQv7& q) { return q.MeasureBlockingLimitMs(); }
    static bool Streaming(const TQv7& q) { return q.Streaming(); }
    static bool StreamParked(const TQv7& q) { return q.StreamParked(); }
    static bool HasDataReadyEvent(const TQv7& q) { return q.HasDataReadyEvent(); }
    // The record in volts the stream writes.
    static const double* VoltBuffer(const TQv7& q, int ch)
    {
        return q.voltBuffers_.at(static_cast<std::size_t>(ch - 1)).data();
    }
    static TUsbIo& Usb(TQv7& q) { return *q.usb_; }
    static TEeprom& Eeprom(TQv7& q) { return *q.eeprom_; }
    static std::uint32_t MessageId(int kind) { return TQv7::MessageId(kind); }

    // Steps of the object that the tests drive one at a time.
    static void ProgramChannelRange(TQv7& q, int ch) { q.ProgramChannelRange(ch); }
    static void ProgramChannelDac(TQv7& q, int ch) { q.ProgramChannelDac(ch); }
    static void ProgramFrontEnds(TQv7& q) { q.ProgramFrontEnds(); }
    static void ComputeTriggerWords(TQv7& q, int ch) { q.ComputeTriggerWords(ch); }
    static std::uint8_t BuildTriggerSettings(TQv7& q) { return q.BuildTriggerSettings(); }
    static bool IsTriggered(TQv7& q) { return q.IsTriggered(); }
    static void ReadTriggerPosition(TQv7& q, std::uint32_t& position, bool& wrapped)
    {
        q.ReadTriggerPosition(position, wrapped);
    }
    static void WriteRegister(TQv7& q, std::uint16_t reg, std::uint16_t value) { q.WriteRegister(reg, value); }
    static std::uint8_t ReadRegister(TQv7& q, std::uint16_t reg) { return q.ReadRegister(reg); }
    static void SetOrSourceMask(TQv7& q, std::uint64_t mask) { q.SetOrSourceMask(mask); }
    static void SetlPreSamples(TQv7& q, std::uint32_t samples) { q.SetlPreSamples(samples); }
    static int GetResolutionValue(const TQv7& q, int index) { return q.GetResolutionValue(index); }
};

}  // namespace qv7

namespace qv7test {

using testsupport::TTempFolder;

// Opens through the socket opener and lets a test act before each open.
class THookedOpener final : public qv7::ITransportOpener {
public:
    // The greeting may take a while on a loaded machine; calls keep their limit.
    explicit THookedOpener(int timeoutMs) : inner_(timeoutMs, 2000) {}
    std::unique_ptr<qv7::IUsbTransport> Open(const std::string& path) override
    {
        ++opens;
        if (beforeOpen)
            beforeOpen(path, opens);
        return inner_.Open(path);
    }
    std::function<void(const std::string& path, int openNumber)> beforeOpen;
    int opens = 0;

private:
    qv7::TSocketTransportOpener inner_;
};

// One emulated oscilloscope on a socket in its own folder.
struct TEmulated {
    explicit TEmulated(const qv7emu::TEepromOptions& eeprom = {}, qv7emu::TDeviceOptions device = {},
                       const std::string& name = "qv7.sock")
    {
        if (device.Resolutions == qv7emu::TDeviceOptions{}.Resolutions)
            device.Resolutions.assign(eeprom.Resolutions.begin(), eeprom.Resolutions.end());
        if (device.Calibration.empty()) {
            device.Calibration = eeprom.Calibration;
            device.DacWidth = eeprom.DacWidth;
        }
        Device = std::make_shared<qv7emu::TQv7Device>(qv7emu::BuildEepromContent(eeprom), device);
        Server = std::make_unique<qv7emu::TEmulatorServer>(Device, Folder.File(name));
    }
    const std::string& Path() const { return Server->Path(); }

    TTempFolder Folder;
    std::shared_ptr<qv7emu::TQv7Device> Device;
    std::unique_ptr<qv7emu::TEmulatorServer> Server;
};

// The surroundings of an instrument object in a test.
struct TTestEnvironment {
    explicit TTestEnvironment(std::vector<std::string> devices = {}, int timeoutMs = 2000)
        : Queue(std::make_shared<qv7::TMessageQueue>()), Clock(std::make_shared<qv7::TVirtualClock>()),
          Opener(std::make_shared<THookedOpener>(timeoutMs)),
          Devices(std::make_shared<qv7::TFixedDeviceLister>(std::move(devices)))
    {
    }
    qv7::TQv7Environment Env(std::shared_ptr<qv7::TMessageQueue> queue = nullptr) const
    {
        qv7::TQv7Environment e;
        e.Queue = queue ? queue : Queue;
        e.Opener = Opener;
        e.Devices = Devices;
        e.Clock = Clock;
        e.FirmwareFolder = FirmwareFolder;
        e.EepromPassword = qv7::EepromPassword();
        return e;
    }

    std::shared_ptr<qv7::TMessageQueue> Queue;
    std::shared_ptr<qv7::TVirtualClock> Clock;
    std::shared_ptr<THookedOpener> Opener;
    std::shared_ptr<qv7::TFixedDeviceLister> Devices;
    std::string FirmwareFolder = QV7_TEST_FIRMWARE_DIR;
};

// An instrument object opened on an emulated oscilloscope that shares the
// test's virtual clock, so that sampling and trigger run on virtual time.
struct TOpenInstrument {
    explicit TOpenInstrument(const qv7emu::TEepromOptions& eeprom = {}, qv7emu::TDeviceOptions device = {})
        : emu(eeprom, WithClock(std::move(device), env.Clock))
    {
        env.Devices->SetPaths({emu.Path()});
        q = qv7::TQv7::CreateLibrary(env.Env(), emu.Path());
    }
    static qv7emu::TDeviceOptions WithClock(qv7emu::TDeviceOptions device, std::shared_ptr<qv7::IClock> clock)
    {
        device.Clock = std::move(clock);
        return device;
    }
    // Lets virtual time pass.
    void Advance(int ms) { env.Clock->SleepMs(ms); }

    TTestEnvironment env;
    TEmulated emu;
    std::unique_ptr<qv7::TQv7> q;
};

// The command packets with an opcode, in order.
inline std::vector<std::vector<std::uint8_t>> CommandsWith(const qv7emu::TQv7Device& device, std::uint8_t opcode)
{
    std::vector<std::vector<std::uint8_t>> packets;
    for (const auto& e : device.Events())
        if (e.Kind == qv7emu::TDeviceEvent::Command && !e.Bytes.empty() && e.Bytes[0] == opcode)
            packets.push_back(e.Bytes);
    return packets;
}

// The opcodes of the command packets the device received, in order.
inline std::vector<std::uint8_t> CommandOpcodes(const qv7emu::TQv7Device& device)
{
    std::vector<std::uint8_t> ops;
    for (const auto& e : device.Events())
        if (e.Kind == qv7emu::TDeviceEvent::Command && !e.Bytes.empty())
            ops.push_back(e.Bytes[0]);
    return ops;
}

// A library whose instrument is an emulated oscilloscope on the test's virtual clock.
struct TLibraryOnEmulator {
    explicit TLibraryOnEmulator(const qv7emu::TEepromOptions& eeprom = {}, qv7emu::TDeviceOptions device = {})
        : emu(eeprom, TOpenInstrument::WithClock(std::move(device), env.Clock)),
          lib([this](std::shared_ptr<qv7::TMessageQueue> queue) { return env.Env(queue); })
    {
        env.Devices->SetPaths({emu.Path()});
    }
    void Init() { ASSERT_EQ(lib.InitInstrument(0), resOk); }
    void Advance(int ms) { env.Clock->SleepMs(ms); }
    // Arms one record and waits for it on virtual time.
    // A caller that is tired of waiting forces the trigger.
    void Record()
    {
        ASSERT_EQ(lib.ADC_Start(), resOk);
        for (int i = 0; i < 2000 && lib.ADC_Ready() != 1; ++i) {
            Advance(1);
            if (i == 10) {
                ASSERT_EQ(lib.ADC_ForceTrig(), resOk);
            }
        }
        ASSERT_EQ(lib.ADC_Ready(), 1);
    }
    std::size_t DataReads() const { return CommandsWith(*emu.Device, 0x0C).size(); }

    TTestEnvironment env;
    TEmulated emu;
    qv7::TQv7Library lib;
};

}  // namespace qv7test
