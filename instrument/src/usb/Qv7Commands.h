#pragma once
// The instrument's USB command packets: commands go to pipe 0, answers come
// from pipe 3. Writes ignore the channel's answer; reads give 0 or zeros when a
// transfer fails or the channel is closed.

#include "usb/EzUsb.h"

#include <array>
#include <cstdint>

namespace qv7 {

enum : std::uint8_t {
    CmdWriteRegister = 0x01,
    CmdReadRegister = 0x02,
    CmdFirmwareDownload = 0x05,
    CmdReadPosition = 0x08,
    CmdReadSampleData = 0x0C,
    CmdMeasurementSettings = 0x0D,
    CmdSetReadPointer = 0x0E,
    CmdStreamSettings = 0x11,
    CmdEepromRead = 0x12,
    CmdEepromWrite = 0x13,
    CmdStopStreaming = 0x15,
    CmdReadUsbSpeed = 0x16,
    CmdFrontEndWrite = 0x1C,
};

constexpr std::uint8_t VendorRequestReadVersion = 0xB0;

enum : std::uint16_t {
    RegStop = 3,
    RegStatus = 4,
    RegForceTrigger = 7,
    RegAbort = 27,
};

constexpr std::size_t ShortPacketBytes = 8;
constexpr std::size_t LongPacketBytes = 64;
constexpr std::size_t SettingsBlockBytes = 40;
constexpr std::size_t StreamSettingsBlockBytes = 37;

using TShortPacket = std::array<std::uint8_t, ShortPacketBytes>;

// An 8-byte packet: the opcode, then the payload bytes, then zeros.
TShortPacket MakeShortPacket(std::uint8_t opcode, std::initializer_list<std::uint8_t> payload = {});

// The 10-byte request block of the version request: device to host, vendor,
// recipient "other", request 0xB0, value 0, index 0.
std::array<std::uint8_t, 10> VersionRequestBlock();

bool WriteRegister(TUsbIo& usb, std::uint16_t reg, std::uint16_t value);  // false when the write failed
std::uint8_t ReadRegister(TUsbIo& usb, std::uint16_t reg);
void ReadPositionRegister(TUsbIo& usb, std::uint32_t& position, std::uint8_t& status);
void WriteSettingsBlock(TUsbIo& usb, const std::uint8_t (&block)[SettingsBlockBytes]);
void WriteStreamSettingsBlock(TUsbIo& usb, const std::uint8_t (&block)[StreamSettingsBlockBytes]);
// Command 0x15 only; the streaming code that raised the process priority
// puts it back.
void StopStreamCommand(TUsbIo& usb);
std::uint8_t GetUsbSpeed(TUsbIo& usb);
void ReadVersion(TUsbIo& usb, std::uint32_t& first, std::uint32_t& second);
void WriteFrontEnd(TUsbIo* usb, std::uint8_t address, std::uint8_t length, const std::uint8_t* data);

}  // namespace qv7
