/*
 * Carries I2C transfers over the instrument's USB pipes. TCustomI2C's operations report not
 * implemented, speed 0 or false. TI2CUSB checks address, blocked list and length, builds a command
 * packet, writes it to the command pipe and reads the firmware's answer from the answer pipe. A
 * status byte becomes a result value, which I2CResultCode turns into the export's result code.
 * CreateInstrumentI2C builds the bus object only for secondVersion 1, with address 0x51 blocked.
 */
#include "device/I2C.h"

#include <algorithm>
#include <array>

namespace qv7 {

HRESULT TCustomI2C::Read(std::uint32_t, std::uint8_t*, std::uint32_t, bool)
{
    return E_NOTIMPL;
}

HRESULT TCustomI2C::Write(std::uint32_t, const std::uint8_t*, std::uint32_t, bool)
{
    return E_NOTIMPL;
}

std::uint32_t TCustomI2C::GetSpeed()
{
    return 0;
}

bool TCustomI2C::SetSpeed(std::uint32_t)
{
    return false;
}

TI2CUSB::TI2CUSB(TUsbIo& usb, std::vector<std::uint32_t> blockedAddresses)
    : usb_(usb), blocked_(std::move(blockedAddresses))
{
}

bool TI2CUSB::IsBlockedAddress(std::uint32_t address) const
{
    return std::find(blocked_.begin(), blocked_.end(), address) != blocked_.end();
}

HRESULT TI2CUSB::CheckTransfer(std::uint32_t address, const void* data, std::uint32_t length,
                               std::uint32_t maxLength) const
{
    // The address is checked first, so a bad or blocked address reports access denied even when
    // the length is also wrong.
    if (address > I2CMaxAddress || IsBlockedAddress(address))
        return E_ACCESSDENIED;
    // A buffer that is not there cannot hold the length it claims.
    if (length == 0 || length > maxLength || !data)
        return E_INVALIDARG;
    return S_OK;
}

bool TI2CUSB::Exchange(const std::uint8_t* packet, std::uint32_t packetLength, std::uint8_t* answer,
                       std::uint32_t answerLength)
{
    if (!usb_.IsOpen() || !usb_.WritePipe(PipeCommand, packet, packetLength))
        return false;
    // A command without an answer, such as the speed setting, ends after the write.
    if (answerLength == 0)
        return true;
    std::uint32_t received = answerLength;
    // A short answer would leave bytes of the caller's buffer that the bus
    // never sent; it counts as a failed transfer.
    return usb_.ReadPipe(PipeAnswer, answer, received) && received == answerLength;
}

namespace {

std::uint8_t AddressByte(std::uint32_t address, bool stop)
{
    // Without a stop condition bit 7 is added, so address 0x50 becomes 0xD0.
    return static_cast<std::uint8_t>(address | (stop ? 0 : I2CNoStopBit));
}

}  // namespace

HRESULT TI2CUSB::Read(std::uint32_t address, std::uint8_t* data, std::uint32_t length, bool stop)
{
    if (const HRESULT r = CheckTransfer(address, data, length, I2CMaxReadLength); r != S_OK)
        return r;
    const std::array<std::uint8_t, 3> packet = {CmdI2CRead, AddressByte(address, stop),
                                                static_cast<std::uint8_t>(length)};
    std::array<std::uint8_t, MaxCommandBytes> answer{};
    // The answer is a status byte followed by the data, hence length + 1 bytes; the 63-byte limit
    // keeps it within one packet.
    if (!Exchange(packet.data(), static_cast<std::uint32_t>(packet.size()), answer.data(), length + 1))
        return E_FAIL;
    const HRESULT r = I2CStatusResult(answer[0]);
    // Data reach the caller only with the done status; any other status leaves the buffer
    // untouched.
    if (r == S_OK)
        std::copy_n(answer.begin() + 1, length, data);
    return r;
}

HRESULT TI2CUSB::Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t length, bool stop)
{
    if (const HRESULT r = CheckTransfer(address, data, length, I2CMaxWriteLength); r != S_OK)
        return r;
    // The packet is the command, the address byte and the length, then the data; the 61-byte limit
    // keeps length + 3 within one packet.
    std::array<std::uint8_t, MaxCommandBytes> packet{};
    packet[0] = CmdI2CWrite;
    packet[1] = AddressByte(address, stop);
    packet[2] = static_cast<std::uint8_t>(length);
    std::copy_n(data, length, packet.begin() + 3);
    std::uint8_t status = 0;
    // The only answer to a write is its status byte.
    if (!Exchange(packet.data(), length + 3, &status, 1))
        return E_FAIL;
    return I2CStatusResult(status);
}

std::uint32_t TI2CUSB::GetSpeed()
{
    const std::uint8_t packet = CmdI2CGetSpeed;
    std::uint8_t code = 0;
    if (!Exchange(&packet, 1, &code, 1))
        return 0;
    // A speed code other than the two known ones reads as unknown, 0.
    switch (code) {
    case I2CSpeedCode100k: return 100000;
    case I2CSpeedCode400k: return 400000;
    default: return 0;
    }
}

bool TI2CUSB::SetSpeed(std::uint32_t speedHz)
{
    // For example, 200000 Hz selects the 100 kHz code; no answer is read.
    const std::array<std::uint8_t, 2> packet = {CmdI2CSetSpeed, speedHz < 400000 ? I2CSpeedCode100k : I2CSpeedCode400k};
    return Exchange(packet.data(), static_cast<std::uint32_t>(packet.size()), nullptr, 0);
}

std::unique_ptr<TI2CUSB> CreateInstrumentI2C(TUsbIo& usb, std::uint32_t secondVersion)
{
    if (secondVersion != 1)
        return nullptr;
    // Callers never reach 0x51 through the library.
    return std::make_unique<TI2CUSB>(usb, std::vector<std::uint32_t>{0x51});
}

HRESULT I2CStatusResult(std::uint8_t status)
{
    switch (status) {
    case I2CStatusDone: return S_OK;
    case I2CStatusRefused: return I2C_E_REFUSED;
    case I2CStatusFailed: return I2C_E_FAILED;
    default: return E_FAIL;
    }
}

std::uint16_t I2CResultCode(HRESULT result)
{
    switch (result) {
    case S_OK: return 0;
    case I2C_E_REFUSED: return resI2CRefused;
    case E_ACCESSDENIED: return resI2CAccessDenied;
    case E_INVALIDARG: return resI2CInvalidLength;
    case I2C_E_FAILED: return resI2CFailed;
    default:
        // E_FAIL, E_NOTIMPL and anything else: the code a missing bus object gives.
        return resNotAvailable;
    }
}

}  // namespace qv7
