// The I2C bus through the library's exports, against the emulated
// oscilloscope's bus: the packets on the wire, the checks made before any
// traffic, the instrument's status answers, short answers, the speed, and the
// instrument without a bus.

#include "instrument/src/device/I2C.h"
#include "instrument/src/exports/Qv7Library.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <vector>

namespace qv7 {
namespace {

using qv7emu::TI2CBus;
using qv7test::TEmulated;
using qv7test::TTestEnvironment;
using TBytes = std::vector<std::uint8_t>;

// Runs every I2C export of the library against one emulated instrument and, after each call,
// checks the result code, the I2C command packets the emulator logged, the caller's buffer and the
// emulated memory. The fixture opens the library on that device and clears the device log after
// init, so only the call under test shows. One parameterised test runs a table of single transfers
// on fresh instruments. Separate tests cover write-then-read sequences, the speed getter and
// setter, an instrument without a bus, no instrument at all, a closed USB channel, and the mapping
// from bus results to export codes. Untouched fills buffers so any byte a failing call writes
// stands out.
constexpr std::uint8_t Untouched = 0x5A;

// The I2C command packets the device received, as sent.
std::vector<TBytes> I2CPackets(const qv7emu::TQv7Device& device)
{
    std::vector<TBytes> packets;
    // Only command events count, and only those whose first byte the bus recognises as one of its
    // commands; empty commands are skipped before Bytes[0] is read, so a test can compare the
    // exact list of I2C packets in order.
    for (const auto& e : device.Events())
        if (e.Kind == qv7emu::TDeviceEvent::Command && !e.Bytes.empty() && TI2CBus::IsBusCommand(e.Bytes[0]))
            packets.push_back(e.Bytes);
    return packets;
}

// A library with an opened emulated instrument whose memory at 0x50 holds
// 1, 4, 7, ... from its first byte on.
class I2CFixture {
public:
    // The second version word defaults to 1, the value with which the tests below find a bus; 0, 2
    // and 0x100 give none. The lambda reads env, which is declared before emu and lib and so is
    // built before lib's constructor can call it.
    explicit I2CFixture(std::uint32_t secondVersion = 1)
        : emu({}, DeviceOptions(secondVersion)),
          lib([this](std::shared_ptr<TMessageQueue> queue) { return env.Env(queue); })
    {
        env.Devices->SetPaths({emu.Path()});
        // Byte i holds 1 + 3i cut to 8 bits: byte 0 is 1, byte 2 is 7, byte 85 is 256, which wraps
        // to 0.
        TBytes pattern(qv7emu::TI2CMemory::Size);
        for (std::size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<std::uint8_t>(1 + 3 * i);
        emu.Device->I2C().SetMemory(TI2CBus::MemoryAddress, 0, pattern);
    }
    bool Init()
    {
        // The log is cleared whether or not init succeeded, so identification traffic never
        // reaches a test's packet or event checks.
        const bool ok = lib.InitInstrument(0) == resOk;
        emu.Device->ClearEvents();
        return ok;
    }
    static qv7emu::TDeviceOptions DeviceOptions(std::uint32_t secondVersion)
    {
        qv7emu::TDeviceOptions o;
        // The first version word stays fixed; only the second one varies between tests.
        o.Versions = {0x0100, secondVersion};
        return o;
    }
    TBytes Memory(std::size_t at, std::size_t n) const
    {
        // No bounds check: at + n must not pass the memory's size.
        const TBytes all = emu.Device->I2C().Memory(TI2CBus::MemoryAddress);
        return TBytes(all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(at + n));
    }

    TTestEnvironment env;
    TEmulated emu;
    TQv7Library lib;
};

// ---- The table of cases: one transfer on a fresh instrument ----

enum class TOp { Write, WriteNoStop, Read, ReadNoStop };

struct TTransferCase {
    const char* name;
    TOp op;
    std::uint32_t address;
    std::uint32_t length;
    // The export code the call must return.
    std::uint16_t expected;
    // The one packet expected on the wire; none: no I2C traffic at all.
    std::optional<TBytes> packet;
    // When true, the call gets nullptr in place of its data or buffer pointer.
    bool nullData = false;
    std::optional<std::uint8_t> failStatus = std::nullopt;  // the instrument's answer instead of the bus's
    std::optional<std::size_t> answerBytes = std::nullopt;  // the answer cut to this many bytes
};

std::ostream& operator<<(std::ostream& os, const TTransferCase& c)
{
    return os << c.name;
}

// Three bytes: command, address byte, length. A no-stop transfer sets bit 7 of the address byte,
// so 0x50 becomes 0xD0 and 0x20 becomes 0xA0.
TBytes ReadPacket(std::uint8_t addressByte, std::uint8_t length)
{
    return {CmdI2CRead, addressByte, length};
}

// The data the write cases send: the memory address 0x10, then 0x30, 0x31, ...
TBytes WriteData(std::uint32_t length)
{
    TBytes data(length);
    // Guards data[0] when length is 0; the empty vector is returned as it is.
    if (!data.empty())
        data[0] = 0x10;
    for (std::size_t i = 1; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(0x2F + i);
    return data;
}

TBytes WritePacket(std::uint8_t addressByte, std::uint32_t length)
{
    // The length is cut to one byte, then the data follows. Length 3 gives {CmdI2CWrite, 0x50, 3,
    // 0x10, 0x30, 0x31}.
    TBytes p = {CmdI2CWrite, addressByte, static_cast<std::uint8_t>(length)};
    const TBytes data = WriteData(length);
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

// The limits are one packet of 61 written or 63 read bytes; 62, 64 and 0 fail before any traffic.
// Address 0x51 is denied even with length 0, so the address check comes before the length check.
// Addresses above 127 are denied, including 0xFFFFFFFF. Null data counts as an invalid length.
// Address 0x20 has nobody answering. An injected status of 6 maps to refused, 7 to failed and any
// other to not available, as do an empty answer and one cut short.
const TTransferCase TransferCases[] = {
    {"WriteDone", TOp::Write, 0x50, 3, resOk, WritePacket(0x50, 3)},
    {"WriteNoStopSetsBit7", TOp::WriteNoStop, 0x50, 1, resOk, WritePacket(0xD0, 1)},
    {"WriteLongestFitsOnePacket", TOp::Write, 0x50, 61, resOk, WritePacket(0x50, 61)},
    {"WriteTooLong", TOp::Write, 0x50, 62, resI2CInvalidLength, std::nullopt},
    {"WriteEmpty", TOp::Write, 0x50, 0, resI2CInvalidLength, std::nullopt},
    {"WriteBlockedAddress", TOp::Write, 0x51, 1, resI2CAccessDenied, std::nullopt},
    {"WriteBlockedBeforeLength", TOp::Write, 0x51, 0, resI2CAccessDenied, std::nullopt},
    {"WriteAddressAbove127", TOp::Write, 128, 1, resI2CAccessDenied, std::nullopt},
    {"WriteNullData", TOp::Write, 0x50, 2, resI2CInvalidLength, std::nullopt, true},
    {"WriteNobodyAnswers", TOp::Write, 0x20, 1, resI2CRefused, WritePacket(0x20, 1)},
    {"WriteStatus6", TOp::Write, 0x50, 2, resI2CRefused, WritePacket(0x50, 2), false, 6},
    {"WriteStatus7", TOp::Write, 0x50, 2, resI2CFailed, WritePacket(0x50, 2), false, 7},
    {"WriteOtherStatus", TOp::Write, 0x50, 2, resNotAvailable, WritePacket(0x50, 2), false, 0},
    {"WriteNoStatus", TOp::Write, 0x50, 2, resNotAvailable, WritePacket(0x50, 2), false, std::nullopt, 0},

    {"ReadDone", TOp::Read, 0x50, 4, resOk, ReadPacket(0x50, 4)},
    {"ReadLongestFitsOnePacket", TOp::Read, 0x50, 63, resOk, ReadPacket(0x50, 63)},
    {"ReadNoStopSetsBit7", TOp::ReadNoStop, 0x50, 2, resOk, ReadPacket(0xD0, 2)},
    {"ReadTooLong", TOp::Read, 0x50, 64, resI2CInvalidLength, std::nullopt},
    {"ReadEmpty", TOp::Read, 0x50, 0, resI2CInvalidLength, std::nullopt},
    {"ReadBlockedAddress", TOp::Read, 0x51, 1, resI2CAccessDenied, std::nullopt},
    {"ReadAddressFarAbove127", TOp::ReadNoStop, 0xFFFFFFFF, 1, resI2CAccessDenied, std::nullopt},
    {"ReadNullData", TOp::Read, 0x50, 1, resI2CInvalidLength, std::nullopt, true},
    {"ReadNoStopNobodyAnswers", TOp::ReadNoStop, 0x20, 2, resI2CRefused, ReadPacket(0xA0, 2)},
    {"ReadStatus6", TOp::Read, 0x50, 4, resI2CRefused, ReadPacket(0x50, 4), false, 6},
    {"ReadStatus7", TOp::Read, 0x50, 4, resI2CFailed, ReadPacket(0x50, 4), false, 7},
    {"ReadOtherStatus", TOp::Read, 0x50, 4, resNotAvailable, ReadPacket(0x50, 4), false, 9},
    {"ReadShortAnswer", TOp::Read, 0x50, 4, resNotAvailable, ReadPacket(0x50, 4), false, std::nullopt, 3},
    {"ReadStatusOnly", TOp::Read, 0x50, 4, resNotAvailable, ReadPacket(0x50, 4), false, std::nullopt, 1},
};

// Runs AnswerTrafficAndBuffer once for each entry of TransferCases.
class I2CTransferTable : public ::testing::TestWithParam<TTransferCase> {};

TEST_P(I2CTransferTable, AnswerTrafficAndBuffer)
{
    const TTransferCase& c = GetParam();
    I2CFixture f;
    ASSERT_TRUE(f.Init());
    // Both faults are one-shot and apply only to the next transfer, so they are set after Init and
    // right before the call.
    if (c.failStatus)
        f.emu.Device->I2C().FailNextTransfer(*c.failStatus);
    if (c.answerBytes)
        f.emu.Device->I2C().ShortenNextAnswer(*c.answerBytes);
    // The snapshot taken before the call is the base from which the expected memory is built.
    const TBytes memoryBefore = f.emu.Device->I2C().Memory(TI2CBus::MemoryAddress);

    std::array<std::uint8_t, 80> buffer;
    buffer.fill(Untouched);
    // Built for reads too; there it is only the data argument, and it stays unused.
    TBytes data = WriteData(c.length);
    std::uint16_t result = 0;
    switch (c.op) {
    case TOp::Write: result = f.lib.I2CWrite(c.address, c.nullData ? nullptr : data.data(), c.length); break;
    case TOp::WriteNoStop:
        result = f.lib.I2CWriteNoStop(c.address, c.nullData ? nullptr : data.data(), c.length);
        break;
    case TOp::Read: result = f.lib.I2CRead(c.address, c.nullData ? nullptr : buffer.data(), c.length); break;
    case TOp::ReadNoStop:
        result = f.lib.I2CReadNoStop(c.address, c.nullData ? nullptr : buffer.data(), c.length);
        break;
    }
    EXPECT_EQ(result, c.expected);

    const std::vector<TBytes> packets = I2CPackets(*f.emu.Device);
    // Cases refused before traffic must leave the device log empty, which is stronger than having
    // no I2C packets.
    if (c.packet) {
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0], *c.packet);
    } else {
        EXPECT_TRUE(f.emu.Device->Events().empty());  // no USB traffic of any kind
    }

    // Reads fill exactly length bytes, from the memory's first byte on, and
    // only when they succeed.
    const bool read = c.op == TOp::Read || c.op == TOp::ReadNoStop;
    // A read fills the buffer only when it succeeds. A failed read, such as a short answer, must
    // leave all 80 bytes as Untouched.
    const std::size_t filled = read && c.expected == resOk ? c.length : 0;
    if (filled) {
        EXPECT_EQ(TBytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(filled)), f.Memory(0, filled));
    }
    // The buffer holds 80 bytes, so even the 63-byte read leaves a tail whose bytes must all still
    // be Untouched.
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.end(),
                            [](std::uint8_t b) { return b == Untouched; }));

    // Only a write that reached the memory and ended with its stop condition
    // changes it (even when its status was then lost on the way back): its
    // bytes from address 0x10 on, wrapping within the 16-byte page.
    TBytes memoryExpected = memoryBefore;
    // Refused writes never left the library, an injected status stands for a write the memory did
    // not take, and other addresses have no memory. A lost status answer (WriteNoStatus) still
    // counts as written. WriteNoStop is left out because its data is dropped by the next start.
    if (c.op == TOp::Write && c.packet && !c.failStatus && c.address == TI2CBus::MemoryAddress) {
        std::uint8_t at = data[0];
        for (std::size_t i = 1; i < data.size(); ++i) {
            memoryExpected[at] = data[i];
            // The low four bits count on within the page while the high four stay: 0x1F is
            // followed by 0x10. The 60 data bytes of the longest write therefore cycle through
            // 0x10..0x1F several times, and the last byte to land on an address wins.
            at = static_cast<std::uint8_t>((at & 0xF0) | ((at + 1) & 0x0F));
        }
    }
    EXPECT_EQ(f.emu.Device->I2C().Memory(TI2CBus::MemoryAddress), memoryExpected);
    // The first byte at the reserved address must keep the same value after every case, so no
    // transfer reached that address.
    EXPECT_EQ(f.emu.Device->I2C().Memory(TI2CBus::ReservedAddress)[0], 0xA5);
}

// Each case runs under its own name, which gtest then shows in its test names.
INSTANTIATE_TEST_SUITE_P(Cases, I2CTransferTable, ::testing::ValuesIn(TransferCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Sequences ----

class I2CTest : public ::testing::Test, public I2CFixture {};

TEST_F(I2CTest, RandomReadAfterAddressWrittenWithoutStop)
{
    ASSERT_TRUE(Init());
    // The first byte is the memory address 0x40; the four bytes after it land at 0x40..0x43.
    const std::uint8_t write[] = {0x40, 0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(lib.I2CWrite(0x50, write, sizeof write), resOk);
    EXPECT_EQ(Memory(0x40, 4), (TBytes{0xDE, 0xAD, 0xBE, 0xEF}));

    // Address without stop, then a read with a repeated start.
    const std::uint8_t address[] = {0x41};
    std::array<std::uint8_t, 3> got{};
    // Setting the pointer to 0x41 without a stop lets the read that follows start there and return
    // the last three bytes written.
    ASSERT_EQ(lib.I2CWriteNoStop(0x50, address, 1), resOk);
    ASSERT_EQ(lib.I2CRead(0x50, got.data(), 3), resOk);
    EXPECT_EQ(TBytes(got.begin(), got.end()), (TBytes{0xAD, 0xBE, 0xEF}));
    // The memory goes on from where the last read ended.
    ASSERT_EQ(lib.I2CReadNoStop(0x50, got.data(), 1), resOk);
    // The three-byte read ended at 0x43, so this one returns the byte at 0x44.
    EXPECT_EQ(got[0], Memory(0x44, 1)[0]);

    // Going by the packet builders, 0x20 is the write command and 0x21 the read command; the two
    // no-stop calls show 0xD0 as their address byte.
    EXPECT_EQ(
        I2CPackets(*emu.Device),
        (std::vector<TBytes>{
            {0x20, 0x50, 5, 0x40, 0xDE, 0xAD, 0xBE, 0xEF}, {0x20, 0xD0, 1, 0x41}, {0x21, 0x50, 3}, {0x21, 0xD0, 1}}));
}

TEST_F(I2CTest, DataWrittenWithoutStopIsDroppedByTheNextStart)
{
    ASSERT_TRUE(Init());
    const TBytes before = Memory(0x20, 2);
    const std::uint8_t write[] = {0x20, 0x99, 0x98};
    // The first data byte 0x20 sets the pointer; 0x99 and 0x98 are meant for 0x20 and 0x21 but are
    // never stored, because no stop follows.
    ASSERT_EQ(lib.I2CWriteNoStop(0x50, write, sizeof write), resOk);
    std::array<std::uint8_t, 2> got{};
    ASSERT_EQ(lib.I2CRead(0x50, got.data(), 2), resOk);
    EXPECT_EQ(Memory(0x20, 2), before);
    // The pointer moved all the same: the read began after the dropped bytes.
    EXPECT_EQ(TBytes(got.begin(), got.end()), Memory(0x22, 2));
}

TEST_F(I2CTest, Speed)
{
    ASSERT_TRUE(Init());
    // Code 1 is the initial speed and reads back as 100000.
    EXPECT_EQ(emu.Device->I2C().SpeedCode(), 1);
    std::uint32_t speed = 0;
    EXPECT_EQ(lib.I2CGetSpeed(&speed), resOk);
    EXPECT_EQ(speed, 100000u);

    struct {
        std::uint32_t asked;
        std::uint8_t code;
        std::uint32_t readBack;
    } const cases[] = {{1000000, 4, 400000}, {399999, 1, 100000},     {400000, 4, 400000},
                       {0, 1, 100000},       {0xFFFFFFFF, 4, 400000}, {100000, 1, 100000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        emu.Device->ClearEvents();
        speed = c.asked;
        EXPECT_EQ(lib.I2CSetSpeed(&speed), resOk);
        EXPECT_EQ(speed, c.readBack);
        EXPECT_EQ(emu.Device->I2C().SpeedCode(), c.code);
        // Each set sends the speed code, then a read-back request, and the value written back into
        // speed comes from that read-back.
        EXPECT_EQ(I2CPackets(*emu.Device), (std::vector<TBytes>{{0x23, c.code}, {0x22}}));
    }

    // A speed answer that does not come, or that names no speed, reads as 0.
    emu.Device->I2C().ShortenNextAnswer(0);
    speed = 7;
    EXPECT_EQ(lib.I2CGetSpeed(&speed), resOk);
    // An empty answer still gives resOk and writes 0 over the 7.
    EXPECT_EQ(speed, 0u);
    ASSERT_NE(lib.Instrument()->I2C(), nullptr);
    EXPECT_EQ(lib.Instrument()->I2C()->GetSpeed(), 100000u);  // the next one is whole again

    // Null speeds: no crash; the setter has no value to send.
    emu.Device->ClearEvents();
    // A null setter argument fails with resInvalidValue before any traffic, while a null getter
    // argument still returns resOk.
    EXPECT_EQ(lib.I2CSetSpeed(nullptr), resInvalidValue);
    EXPECT_TRUE(I2CPackets(*emu.Device).empty());
    EXPECT_EQ(lib.I2CGetSpeed(nullptr), resOk);
}

// Every I2C export with its arguments, answering as a whole.
struct TAllAnswers {
    // The result code of each of the six exports.
    std::uint16_t write, writeNoStop, read, readNoStop, getSpeed, setSpeed;
    // What the getter left in its argument and what the setter left in its in-out argument.
    std::uint32_t gotSpeed, setSpeedAfter;
    bool bufferUntouched;
};

TAllAnswers CallAll(TQv7Library& lib)
{
    const std::uint8_t data[2] = {0x00, 0x11};
    std::array<std::uint8_t, 4> buffer;
    buffer.fill(Untouched);
    TAllAnswers a{};
    a.write = lib.I2CWrite(0x50, data, 2);
    a.writeNoStop = lib.I2CWriteNoStop(0x50, data, 1);
    a.read = lib.I2CRead(0x50, buffer.data(), 2);
    a.readNoStop = lib.I2CReadNoStop(0x50, buffer.data(), 2);
    // Sentinels: 0xAAAAAAAA shows whether the getter wrote anything, and 400000 whether the setter
    // changed its argument.
    a.gotSpeed = 0xAAAAAAAA;
    a.getSpeed = lib.I2CGetSpeed(&a.gotSpeed);
    a.setSpeedAfter = 400000;
    a.setSpeed = lib.I2CSetSpeed(&a.setSpeedAfter);
    a.bufferUntouched = std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == Untouched; });
    return a;
}

TEST(I2CWithoutBus, SecondVersionValueOtherThanOne)
{
    // With any of these second version words the instrument opens but has no bus object.
    for (const std::uint32_t version : {0u, 2u, 0x100u}) {
        SCOPED_TRACE(version);
        I2CFixture f(version);
        ASSERT_TRUE(f.Init());
        EXPECT_EQ(f.lib.Instrument()->I2C(), nullptr);
        const TAllAnswers a = CallAll(f.lib);
        for (const std::uint16_t code : {a.write, a.writeNoStop, a.read, a.readNoStop, a.getSpeed, a.setSpeed})
            EXPECT_EQ(code, resNotAvailable);
        // Without a bus the getter still writes 0, unlike the case with no instrument, where the
        // sentinel stays.
        EXPECT_EQ(a.gotSpeed, 0u);
        EXPECT_EQ(a.setSpeedAfter, 400000u);
        EXPECT_TRUE(a.bufferUntouched);
        EXPECT_TRUE(I2CPackets(*f.emu.Device).empty());
    }
}

TEST(I2CWithoutInstrument, BeforeInitAfterRemovalAndAfterExit)
{
    I2CFixture f;
    // With no instrument, every export returns resNoInstrument without writing its outputs or
    // sending traffic.
    auto expectNoInstrument = [&](const char* when) {
        SCOPED_TRACE(when);
        const TAllAnswers a = CallAll(f.lib);
        for (const std::uint16_t code : {a.write, a.writeNoStop, a.read, a.readNoStop, a.getSpeed, a.setSpeed})
            EXPECT_EQ(code, resNoInstrument);
        EXPECT_EQ(a.gotSpeed, 0xAAAAAAAAu);
        EXPECT_EQ(a.setSpeedAfter, 400000u);
        EXPECT_TRUE(a.bufferUntouched);
        EXPECT_TRUE(I2CPackets(*f.emu.Device).empty());
    };
    expectNoInstrument("before InitInstrument");

    ASSERT_TRUE(f.Init());
    // The connection is dropped and the device power-cycled so the library's instrument is gone.
    f.emu.Server->DropConnection();
    f.emu.Device->PowerCycle();
    expectNoInstrument("after removal");

    ASSERT_EQ(f.lib.InitInstrument(0), resOk);
    ASSERT_NE(f.lib.Instrument()->I2C(), nullptr);
    // Exit may itself send traffic, so the log is cleared before the check.
    f.lib.ExitInstrument();
    f.emu.Device->ClearEvents();
    expectNoInstrument("after ExitInstrument");
}

// A transfer that fails on the USB side is a failure of its own (E_FAIL), and
// the caller's buffer stays as it was.
TEST_F(I2CTest, ClosedChannelFailsWithoutTouchingTheBuffer)
{
    ASSERT_TRUE(Init());
    // Calls go to the bus object directly, past the exports, so the raw HRESULT results are seen.
    TI2CUSB* bus = lib.Instrument()->I2C();
    ASSERT_NE(bus, nullptr);
    // The USB channel is closed under the bus, so each transfer fails before any packet is sent.
    TQv7TestAccess::Usb(*lib.Instrument()).Close();
    std::array<std::uint8_t, 2> buffer;
    buffer.fill(Untouched);
    const std::uint8_t data[1] = {0};
    EXPECT_EQ(bus->Read(0x50, buffer.data(), 2, true), E_FAIL);
    EXPECT_EQ(bus->Write(0x50, data, 1, true), E_FAIL);
    EXPECT_EQ(bus->GetSpeed(), 0u);
    EXPECT_FALSE(bus->SetSpeed(100000));
    EXPECT_EQ(buffer[0], Untouched);
    EXPECT_EQ(buffer[1], Untouched);
    EXPECT_TRUE(I2CPackets(*emu.Device).empty());
}

TEST(I2CResults, BusResultsToExportCodes)
{
    struct {
        HRESULT result;
        std::uint16_t code;
    } const cases[] = {{S_OK, resOk},
                       {I2C_E_REFUSED, resI2CRefused},
                       {E_ACCESSDENIED, resI2CAccessDenied},
                       {E_INVALIDARG, resI2CInvalidLength},
                       {I2C_E_FAILED, resI2CFailed},
                       {E_FAIL, resNotAvailable},
                       {E_NOTIMPL, resNotAvailable},
                       {S_FALSE, resNotAvailable},
                       {static_cast<HRESULT>(0x80040202), resNotAvailable}};
    for (const auto& c : cases)
        EXPECT_EQ(I2CResultCode(c.result), c.code) << std::hex << c.result;

    // The bus base class implements nothing.
    TCustomI2C base;
    std::uint8_t byte = Untouched;
    EXPECT_EQ(I2CResultCode(base.Read(0x50, &byte, 1, true)), resNotAvailable);
    EXPECT_EQ(base.Write(0x50, &byte, 1, true), E_NOTIMPL);
    EXPECT_EQ(base.GetSpeed(), 0u);
    EXPECT_FALSE(base.SetSpeed(400000));
    EXPECT_EQ(byte, Untouched);
}

}  // namespace
}  // namespace qv7
