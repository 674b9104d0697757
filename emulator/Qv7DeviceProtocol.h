#pragma once
// The names the emulated oscilloscope gives to what its host sends: command
// opcodes (the first byte of a packet on the command pipe), pipes, registers
// and the values written to them. The emulator keeps its own names rather
// than the library's, so that a wrong number on one side shows as a fault.
#include <cstdint>

namespace qv7emu {

enum TOpcode : std::uint8_t {
    OpWriteRegister = 0x01,
    OpReadRegister = 0x02,
    OpFirmwareDownload = 0x05,
    OpReadPosition = 0x08,
    OpReadSampleData = 0x0C,
    OpMeasurementSettings = 0x0D,
    OpSetReadPointer = 0x0E,
    OpStreamSettings = 0x11,
    OpEepromRead = 0x12,
    OpStopStreaming = 0x15,
    OpReadUsbSpeed = 0x16,
    OpFrontEnd = 0x1C,
    // The I2C bus, served by the running firmware.
    OpI2CWrite = 0x20,
    OpI2CRead = 0x21,
    OpI2CGetSpeed = 0x22,
    OpI2CSetSpeed = 0x23,
};

enum TPipeNumber : std::uint32_t {
    PipeCommand = 0,
    PipeFirmware = 1,
    PipeAnswer = 3,
    PipeBlockData = 4,
    PipeStreamData = 5,
};

enum TRegister : std::uint16_t {
    RegStop = 3,
    // Written by the boot loader: starts the downloaded firmware; read from
    // the running firmware: the acquisition status.
    RegFirmwareStartOrStatus = 4,
    RegForceTrigger = 7,
    RegAbort = 27,
};

// Values written to the registers above.
constexpr std::uint16_t FirmwareStartValue = 1;
constexpr std::uint16_t StopValue = 255;
constexpr std::uint16_t ForceTriggerValue = 128;

// The version request: device to host, vendor request, recipient "other".
constexpr std::uint8_t VersionRequestType = 0xC3;
constexpr std::uint8_t VersionRequestCode = 0xB0;

}  // namespace qv7emu
