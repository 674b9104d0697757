#pragma once
// The instrument's I2C bus, driven by its firmware on the library's behalf:
// read, write and speed requests become commands 0x20 to 0x23. The bus object
// reports Windows result values; the exports map them onto result codes.

#include "usb/EnumeratorInterfaces.h"
#include "usb/EzUsb.h"

#include "qv7.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv7 {

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
// The two failures the instrument tells apart (statuses 6 and 7).
constexpr HRESULT I2C_E_REFUSED = static_cast<HRESULT>(0x80040201);
constexpr HRESULT I2C_E_FAILED = static_cast<HRESULT>(0x80040200);

enum : std::uint8_t {
    CmdI2CWrite = 0x20,
    CmdI2CRead = 0x21,
    CmdI2CGetSpeed = 0x22,
    CmdI2CSetSpeed = 0x23,
};

// Status byte of a transfer.
enum : std::uint8_t {
    I2CStatusRefused = 6,
    I2CStatusFailed = 7,
    I2CStatusDone = 8,
};

// Speed codes of commands 0x22 and 0x23.
enum : std::uint8_t {
    I2CSpeedCode100k = 1,
    I2CSpeedCode400k = 4,
};

constexpr std::uint32_t I2CMaxAddress = 127;
// Bit 7 of the address byte: the transfer ends without a stop condition.
constexpr std::uint8_t I2CNoStopBit = 0x80;
// What fits in one 64-byte packet: the write carries three header bytes, the
// read's answer one status byte.
constexpr std::uint32_t I2CMaxWriteLength = 61;
constexpr std::uint32_t I2CMaxReadLength = 63;

class TCustomI2C {
public:
    virtual ~TCustomI2C() = default;
    virtual HRESULT Read(std::uint32_t address, std::uint8_t* data, std::uint32_t length, bool stop);
    virtual HRESULT Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t length, bool stop);
    // Hz, 0 when unknown.
    virtual std::uint32_t GetSpeed();
    virtual bool SetSpeed(std::uint32_t speedHz);
};

class TI2CUSB final : public TCustomI2C {
public:
    // The channel is the instrument's and outlives the bus object.
    TI2CUSB(TUsbIo& usb, std::vector<std::uint32_t> blockedAddresses);

    // Writes length bytes to data on success, nothing otherwise.
    HRESULT Read(std::uint32_t address, std::uint8_t* data, std::uint32_t length, bool stop) override;
    HRESULT Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t length, bool stop) override;
    std::uint32_t GetSpeed() override;
    // Below 400 kHz selects 100 kHz, anything else 400 kHz. True when the
    // command was sent.
    bool SetSpeed(std::uint32_t speedHz) override;
    bool IsBlockedAddress(std::uint32_t address) const;

private:
    // Address and length checks common to both directions.
    HRESULT CheckTransfer(std::uint32_t address, const void* data, std::uint32_t length, std::uint32_t maxLength) const;
    // Sends the packet and reads the answer; false unless both succeeded and
    // the whole answer came.
    bool Exchange(const std::uint8_t* packet, std::uint32_t packetLength, std::uint8_t* answer,
                  std::uint32_t answerLength);

    TUsbIo& usb_;
    std::vector<std::uint32_t> blocked_;
};

// The bus object of an instrument that reported secondVersion; none unless it is 1.
std::unique_ptr<TI2CUSB> CreateInstrumentI2C(TUsbIo& usb, std::uint32_t secondVersion);

// The result of a transfer's status byte.
HRESULT I2CStatusResult(std::uint8_t status);
// The export's result code for a bus result.
std::uint16_t I2CResultCode(HRESULT result);

}  // namespace qv7
