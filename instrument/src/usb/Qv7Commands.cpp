/*
 * Builds the instrument's command packets and runs each exchange over a TUsbIo channel. Short
 * commands are 8-byte packets from MakeShortPacket, written to the command pipe. Queries then read
 * an 8-byte answer through Ask, which zeroes the answer on any failure so that callers return 0.
 * Settings blocks travel in 64-byte packets, and the version comes through a vendor request rather
 * than the pipes.
 */
#include "usb/Qv7Commands.h"

#include "base/ByteOrder.h"

#include <algorithm>

namespace qv7 {

// Payload bytes past the seventh are dropped, since the opcode takes byte 0; unused bytes stay
// zero from the value-initialised array.
TShortPacket MakeShortPacket(std::uint8_t opcode, std::initializer_list<std::uint8_t> payload)
{
    TShortPacket p{};
    p[0] = opcode;
    std::size_t i = 1;
    for (const std::uint8_t b : payload) {
        if (i >= p.size())
            break;
        p[i++] = b;
    }
    return p;
}

std::array<std::uint8_t, 10> VersionRequestBlock()
{
    // Bit fields of the driver's request block: direction (bit 7), type (bits
    // 5-6), recipient (bits 0-4) in the first byte, then the request, a padding
    // byte, value and index.
    constexpr std::uint8_t direction = 1, type = 2, recipient = 3;
    // With these fields the first byte is 1<<7 | 2<<5 | 3 = 0xC3; the padding, value and index
    // bytes stay zero.
    return {static_cast<std::uint8_t>(direction << 7 | type << 5 | recipient),
            VendorRequestReadVersion,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0};
}

namespace {

std::uint8_t Lo(std::uint32_t v)
{
    return static_cast<std::uint8_t>(v);
}
// Byte 1 of v: for 0x1234, Lo gives 0x34 and Hi gives 0x12, so registers and values go out low
// byte first.
std::uint8_t Hi(std::uint32_t v)
{
    return static_cast<std::uint8_t>(v >> 8);
}

bool SendShort(TUsbIo& usb, const TShortPacket& p)
{
    return usb.WritePipe(PipeCommand, p.data(), static_cast<std::uint32_t>(p.size())) != 0;
}

// Writes the packet and reads the 8-byte answer; false when either failed.
bool Ask(TUsbIo& usb, const TShortPacket& p, std::array<std::uint8_t, 8>& answer)
{
    answer.fill(0);
    if (!usb.IsOpen() || !usb.WritePipe(PipeCommand, p.data(), static_cast<std::uint32_t>(p.size())))
        return false;
    std::uint32_t n = static_cast<std::uint32_t>(answer.size());
    // A read that fails or yields no bytes counts as no answer; zeroing again keeps partly read
    // bytes from passing as data.
    if (!usb.ReadPipe(PipeAnswer, answer.data(), n) || n == 0) {
        answer.fill(0);
        return false;
    }
    return true;
}

}  // namespace

bool WriteRegister(TUsbIo& usb, std::uint16_t reg, std::uint16_t value)
{
    return usb.IsOpen() && SendShort(usb, MakeShortPacket(CmdWriteRegister, {Lo(reg), Hi(reg), Lo(value), Hi(value)}));
}

std::uint8_t ReadRegister(TUsbIo& usb, std::uint16_t reg)
{
    std::array<std::uint8_t, 8> answer{};
    return Ask(usb, MakeShortPacket(CmdReadRegister, {Lo(reg), Hi(reg)}), answer) ? answer[0] : 0;
}

void ReadPositionRegister(TUsbIo& usb, std::uint32_t& position, std::uint8_t& status)
{
    if (!usb.IsOpen())
        return;
    std::array<std::uint8_t, 8> a{};
    // The result is not checked: on failure Ask leaves the answer zeroed, so position and status
    // both become 0.
    Ask(usb, MakeShortPacket(CmdReadPosition), a);
    position = GetLe32(a.data());
    status = a[4];
}

void WriteSettingsBlock(TUsbIo& usb, const std::uint8_t (&block)[SettingsBlockBytes])
{
    std::array<std::uint8_t, LongPacketBytes> p{};
    p[0] = CmdMeasurementSettings;
    // The settings bytes fill bytes 1-40; the rest of the 64-byte packet stays zero.
    std::copy(std::begin(block), std::end(block), p.begin() + 1);
    usb.WritePipe(PipeCommand, p.data(), static_cast<std::uint32_t>(p.size()));
}

void WriteStreamSettingsBlock(TUsbIo& usb, const std::uint8_t (&block)[StreamSettingsBlockBytes])
{
    usb.ResetPipe(PipeStreamData);
    std::array<std::uint8_t, LongPacketBytes> p{};
    p[0] = CmdStreamSettings;
    std::copy(std::begin(block), std::end(block), p.begin() + 1);
    usb.WritePipe(PipeCommand, p.data(), static_cast<std::uint32_t>(p.size()));
}

void StopStreamCommand(TUsbIo& usb)
{
    if (usb.IsOpen())
        SendShort(usb, MakeShortPacket(CmdStopStreaming));
}

std::uint8_t GetUsbSpeed(TUsbIo& usb)
{
    std::array<std::uint8_t, 8> answer{};
    return Ask(usb, MakeShortPacket(CmdReadUsbSpeed), answer) ? answer[0] : 0;
}

void ReadVersion(TUsbIo& usb, std::uint32_t& first, std::uint32_t& second)
{
    // Bytes 0-3 and 4-7 of the answer become the two little-endian words; a failed request sets
    // both to 0.
    std::uint8_t answer[8] = {};
    const auto block = VersionRequestBlock();
    std::uint8_t request[10];
    std::copy(block.begin(), block.end(), request);
    if (!usb.VendorRequest(answer, sizeof answer, request)) {
        first = second = 0;
        return;
    }
    first = GetLe32(answer);
    second = GetLe32(answer + 4);
}

void WriteFrontEnd(TUsbIo* usb, std::uint8_t address, std::uint8_t length, const std::uint8_t* data)
{
    if (!usb)
        return;
    // The length byte goes out as given, but at most five data bytes follow it, in bytes 3-7; data
    // must hold at least min(length, 5) bytes.
    const std::uint8_t n = std::min<std::uint8_t>(length, 5);  // what fits in the 8-byte packet
    TShortPacket p = MakeShortPacket(CmdFrontEndWrite, {address, length});
    for (std::uint8_t i = 0; i < n; ++i)
        p[3 + i] = data[i];
    SendShort(*usb, p);
}

}  // namespace qv7
