#pragma once
// The emulated oscilloscope at the level of its driver's control codes. Before
// its firmware runs it serves only what its boot code serves: the pipe table,
// pipe reset and abort, EEPROM reads, the speed and version requests, the
// firmware download and the register write that starts the firmware.

#include "emulator/EepromImageBuilder.h"
#include "emulator/EmulatedAcquisition.h"
#include "emulator/I2CBus.h"
#include "emulator/SignalSources.h"
#include "instrument/src/base/Clock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace qv7emu {

struct TDeviceOptions {
    bool FullSpeed = false;
    std::array<std::uint32_t, 2> Versions = {0x0100, 1};
    // Resolutions the hardware can run; the firmware for any other is refused.
    std::vector<int> Resolutions = {12, 14, 16};
    // Time of the sampling and the trigger; the system clock when unset.
    std::shared_ptr<qv7::IClock> Clock;
    TSignalSources Signals;
    // The stream carries point numbers instead of the inputs (a test pattern).
    bool StreamCounter = false;
    // A read of the streaming pipe waits, on the clock above, until its points
    // have been sampled, as a device at its sample clock delivers them; off,
    // the points come as fast as they are asked for.
    bool Paced = true;
    // What the EEPROM carries, for the front ends' offsets and gains:
    // channels beyond the list are ideal.
    std::vector<TChannelCalibration> Calibration;
    std::uint8_t DacWidth = 1;
};

// The device options that match an EEPROM: its resolutions and calibration.
TDeviceOptions DeviceOptionsFor(const TEepromOptions& eeprom, TDeviceOptions device = {});

struct TIoAnswer {
    bool Ok = false;
    std::uint32_t BytesReturned = 0;
    std::vector<std::uint8_t> Data;
    // The device went away instead of answering: the server ends the connection.
    bool Vanish = false;
};

// What the host did, in order, for tests that check the traffic.
struct TDeviceEvent {
    enum TKind { Command, PipeWrite, PipeRead, VendorRequest, ResetPipe, AbortPipe, PipeInfo } Kind;
    std::uint32_t Pipe = 0;
    std::vector<std::uint8_t> Bytes;  // commands: the packet; pipe writes other than commands: empty
    std::size_t Size = 0;             // bytes written or asked for
};

class TQv7Device {
public:
    static constexpr int PipeCount = 6;

    TQv7Device(const TEepromContent& eeprom, TDeviceOptions options);

    // spare: a buffer whose storage the answer's data may take over (sample
    // and stream reads do); an answer without data leaves it in place.
    // streamAborted: asked while a paced read of the streaming pipe waits for
    // its points; when it says the host has aborted or reset that pipe
    // meanwhile, the read fails at once, as a cancelled transfer does.
    TIoAnswer Call(std::uint32_t code, std::span<const std::uint8_t> in, std::span<const std::uint8_t> sent,
                   std::uint32_t outSize, std::vector<std::uint8_t>& spare,
                   const std::function<bool()>& streamAborted = {});

    // The firmware is gone, as after the device was unplugged.
    void PowerCycle();
    // While set, a paced read does not wait for its points: a server that
    // stops is not held up by a slow stream.
    void SetWaitsInterrupted(bool on) { waitsInterrupted_ = on; }
    bool FirmwareRunning() const;
    std::optional<int> FirmwareResolution() const;
    std::uint16_t Register(std::uint16_t reg) const;

    std::vector<TDeviceEvent> Events() const;
    void ClearEvents();
    TEepromContent& Eeprom() { return eeprom_; }

    // The analogue side, for tests that look at what the host programmed.
    TFrontEndState FrontEnd(int ch) const;
    std::optional<TArmedSettings> ArmedSettings() const;
    double SampleRate() const;
    void SetSignals(const TSignalSources& signals);

    // Sample-data reads (pipe 4) after the given number of good ones: fail,
    // succeed without data, deliver half of what was asked, or count all that
    // was asked but deliver half.
    enum class TBlockReadFault { None, Fail, Empty, Short, Overstated };
    void SetBlockReadFault(TBlockReadFault fault, int afterReads = 0);
    // The device goes away, unanswered, at the nth firmware start from now
    // (the register write that ends a download; 0: never), and comes back
    // without firmware.
    void SetVanishAtFirmwareStart(int nth);
    // The same for the reads of the streaming pipe (pipe 5).
    void SetStreamReadFault(TBlockReadFault fault, int afterReads = 0);
    // The next reads of the streaming pipe behave as listed, in turn (None: as
    // usual); after the list, as SetStreamReadFault says.
    void SetStreamReads(std::vector<TBlockReadFault> nextReads);

    // Streaming: the settings of the last streaming command, whether the
    // stream runs, the points sent since it started, and the word it carries
    // for a channel at a point.
    std::optional<TStreamSettingsSeen> StreamSettings() const;
    bool Streaming() const;
    std::uint64_t StreamPointsSent() const;
    std::uint16_t StreamWord(int ch, std::uint64_t n) const;

private:
    TIoAnswer PipeInfoAnswer(std::uint32_t outSize) const;
    TIoAnswer BulkWrite(std::uint32_t pipe, std::span<const std::uint8_t> data);
    TIoAnswer BulkRead(std::unique_lock<std::mutex>& held, std::uint32_t pipe, std::uint32_t outSize,
                       std::vector<std::uint8_t>& spare, const std::function<bool()>& streamAborted);
    // False when the host aborted the read meanwhile.
    bool WaitForStream(std::unique_lock<std::mutex>& held, std::uint32_t points,
                       const std::function<bool()>& streamAborted);
    TIoAnswer Vendor(std::span<const std::uint8_t> request, std::uint32_t outSize);
    void Command(std::span<const std::uint8_t> packet);
    void Log(TDeviceEvent event);
    void QueueAnswer(std::vector<std::uint8_t> answer) { pendingAnswer_ = std::move(answer); }

    mutable std::mutex lock_;
    TEepromContent eeprom_;
    TDeviceOptions options_;
    std::optional<int> firmware_;
    bool downloading_ = false;
    std::vector<std::uint8_t> download_;
    std::optional<std::vector<std::uint8_t>> pendingAnswer_;
    std::array<std::uint16_t, 256> registers_{};
    TEmulatedAcquisition acquisition_;
    TBlockReadFault blockReadFault_ = TBlockReadFault::None;
    int blockReadsBeforeFault_ = 0;
    TBlockReadFault streamReadFault_ = TBlockReadFault::None;
    int streamReadsBeforeFault_ = 0;
    std::deque<TBlockReadFault> streamReads_;
    int firmwareStartsBeforeVanish_ = 0;
    bool vanishing_ = false;
    std::vector<TDeviceEvent> events_;
    std::atomic<bool> waitsInterrupted_{false};

public:
    // The I2C bus its firmware drives.
    TI2CBus& I2C() { return i2c_; }

private:
    TI2CBus i2c_;
};

}  // namespace qv7emu
