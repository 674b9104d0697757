// The driver channel over a scripted transport, and its removal notice over a
// real socket.

#include "instrument/src/base/ByteOrder.h"
#include "instrument/src/usb/EzUsb.h"
#include "instrument/src/usb/Qv7Commands.h"
#include "instrument/src/usb/UsbWire.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace qv7 {
namespace {

// Records every driver call and answers from a script.
struct TCallLog {
    // One recorded call: its code, a copy of its input bytes, what the out buffer held on entry
    // for codes that carry data outward, and the out size the channel offered.
    struct TCall {
        std::uint32_t code;
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> sent;
        std::size_t outSize;
    };
    // Kept in call order across every transport the opener makes; tests clear it after setup so
    // that indexes count only the calls under test.
    std::vector<TCall> calls;
    // Answer of the next calls; when empty, calls succeed with nothing returned.
    struct TAnswer {
        bool ok = true;
        std::vector<std::uint8_t> data;
        // Zero means report the number of bytes actually copied; a nonzero value is reported
        // instead, e.g. {true, {}, 3} claims three bytes moved with none copied.
        std::uint32_t bytesReturned = 0;
    };
    std::deque<TAnswer> answers;
    // Returned by HungUp; setting it makes the transport look disconnected to the channel.
    bool hungUp = false;
};

// Every transport the opener makes shares one log, so calls made after a reopen land in the same
// record and script.
class TScriptedTransport final : public IUsbTransport {
public:
    explicit TScriptedTransport(std::shared_ptr<TCallLog> log) : log_(std::move(log)) {}
    bool Call(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize,
              std::uint32_t& bytesReturned) override
    {
        TCallLog::TCall c{code, std::vector<std::uint8_t>(in, in + inSize), {}, outSize};
        // Codes whose low two bits are 1 carry data outward through the out buffer (the bulk write
        // in these tests), so its bytes are saved here, before a scripted answer can overwrite
        // them.
        if ((code & 3u) == 1u && out)
            c.sent.assign(out, out + outSize);
        log_->calls.push_back(std::move(c));
        TCallLog::TAnswer a;
        // With the script empty the default answer stands: success, nothing copied, zero returned.
        if (!log_->answers.empty()) {
            a = log_->answers.front();
            log_->answers.pop_front();
        }
        // Copies no more than the caller's buffer holds; eight scripted bytes into an out size of
        // 1 copy one byte.
        const std::size_t n = std::min(a.data.size(), outSize);
        if (n)
            std::memcpy(out, a.data.data(), n);
        bytesReturned = a.bytesReturned ? a.bytesReturned : static_cast<std::uint32_t>(n);
        return a.ok;
    }
    bool HungUp() override { return log_->hungUp; }

private:
    std::shared_ptr<TCallLog> log_;
};

// Refusing the path "missing" lets a test see Open fail when no transport can be made.
class TScriptedOpener final : public ITransportOpener {
public:
    explicit TScriptedOpener(std::shared_ptr<TCallLog> log) : log_(std::move(log)) {}
    std::unique_ptr<IUsbTransport> Open(const std::string& path) override
    {
        if (path == "missing")
            return nullptr;
        return std::make_unique<TScriptedTransport>(log_);
    }

private:
    std::shared_ptr<TCallLog> log_;
};

// Reads the pipe number as the first four input bytes, little-endian; the call's input must hold
// at least four bytes.
std::uint32_t PipeOf(const TCallLog::TCall& c)
{
    return GetLe32(c.in.data());
}

// Builds a pipe-information answer: a 16-byte header whose bytes 12-15 announce a pipe count, then
// one 20-byte record per present pipe with packet size at byte 0, endpoint address 0x81+i at byte
// 2 and transfer size 4096+i at bytes 12-15. Announced and present counts may differ on purpose.
std::vector<std::uint8_t> InterfaceInfo(std::uint32_t announcedPipes, std::size_t presentPipes)
{
    std::vector<std::uint8_t> b(16 + 20 * presentPipes, 0);
    PutLe32(b.data() + 12, announcedPipes);
    for (std::size_t i = 0; i < presentPipes; ++i) {
        b[16 + 20 * i] = 0x40;  // max packet 64
        b[16 + 20 * i + 2] = static_cast<std::uint8_t>(0x81 + i);
        PutLe32(b.data() + 16 + 20 * i + 12, 4096u + static_cast<std::uint32_t>(i));
    }
    return b;
}

class UsbIoTest : public ::testing::Test {
protected:
    // The fixture keeps the log shared with the opener and the queue shared with the channel, so a
    // test can script answers and pump notices the channel posts.
    UsbIoTest()
        : log(std::make_shared<TCallLog>()), queue(std::make_shared<TMessageQueue>()),
          usb(queue, std::make_shared<TScriptedOpener>(log))
    {
    }
    // Open's pipe-table read takes the queued answer; the log is then cleared so later indexes
    // start at the test's own first call.
    void OpenWithPipes(std::uint32_t announced, std::size_t present)
    {
        log->answers.push_back({true, InterfaceInfo(announced, present), 0});
        ASSERT_TRUE(usb.Open("dev"));
        log->calls.clear();
    }

    // Declared before usb so both exist when usb's constructor reads them; members are built in
    // declaration order.
    std::shared_ptr<TCallLog> log;
    std::shared_ptr<TMessageQueue> queue;
    TUsbIo usb;
};

TEST_F(UsbIoTest, OpenReadsThePipeTable)
{
    // Pipe 5 of this table has address 0x81+5 = 0x86 and transfer size 4096+5 = 4101, as checked
    // below.
    OpenWithPipes(6, 6);
    EXPECT_TRUE(usb.IsOpen());
    EXPECT_EQ(usb.DevicePath(), "dev");
    EXPECT_EQ(usb.PipeCount(), 6);
    TPipeInfo p;
    ASSERT_TRUE(usb.GetPipeInfo(5, p));
    EXPECT_EQ(p.EndpointAddress, 0x86);
    EXPECT_EQ(p.MaximumPacketSize, 64);
    EXPECT_EQ(p.MaximumTransferSize, 4101u);
    EXPECT_FALSE(usb.GetPipeInfo(-1, p));
    EXPECT_FALSE(usb.GetPipeInfo(6, p));
    // Open on a channel already open fails.
    EXPECT_FALSE(usb.Open("dev"));  // already open
}

// The pipe count is the smaller of the announced count and the records that fit in the returned
// bytes: 1000 announced with 2 records (56 bytes) gives 2, 2 announced with 6 records gives 2, and
// 0xFFFFFFFF announced does not wrap past the 3 records present.
TEST_F(UsbIoTest, PipeCountBeyondTheReturnedBytesIsCut)
{
    struct TCase {
        std::uint32_t announced;
        std::size_t present;
        int expected;
    } const cases[] = {{1000, 2, 2}, {0xFFFFFFFFu, 3, 3}, {2, 6, 2}, {5, 0, 0}};
    for (const auto& c : cases) {
        // Each round starts closed, since a second Open on an open channel fails.
        usb.Close();
        log->answers.push_back({true, InterfaceInfo(c.announced, c.present), 0});
        ASSERT_TRUE(usb.Open("dev"));
        EXPECT_EQ(usb.PipeCount(), c.expected) << c.announced << " announced, " << c.present << " present";
    }
    // A short answer without the whole header leaves the table empty.
    usb.Close();
    // Ten bytes are short of the 16-byte header; Open still succeeds, only with no pipes.
    log->answers.push_back({true, std::vector<std::uint8_t>(10, 0xFF), 0});
    ASSERT_TRUE(usb.Open("dev"));
    EXPECT_EQ(usb.PipeCount(), 0);
}

// Each wrapper sends its own code with the pipe number as the only four input bytes; the reset
// asks for no output buffer.
TEST_F(UsbIoTest, ControlCodesAndPipeArguments)
{
    OpenWithPipes(6, 6);
    std::uint8_t data[3] = {1, 2, 3};
    std::uint32_t len = sizeof data;
    usb.BulkWrite(data, 1, len);
    usb.BulkRead(data, 4, len);
    usb.ResetPipe(5);
    usb.AbortPipe(2);
    ASSERT_EQ(log->calls.size(), 4u);
    const std::uint32_t codes[] = {0x00222051, 0x0022204E, 0x00222035, 0x0022203D};
    const std::uint32_t pipes[] = {1, 4, 5, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log->calls[i].code, codes[i]);
        ASSERT_EQ(log->calls[i].in.size(), 4u);
        EXPECT_EQ(PipeOf(log->calls[i]), pipes[i]);
    }
    EXPECT_EQ(log->calls[0].sent, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(log->calls[2].outSize, 0u);
}

// A failed transfer returns 0, is followed by an abort on the same pipe, and calls OnError once.
TEST_F(UsbIoTest, FailedBulkTransferAbortsThePipeAndReportsTheError)
{
    OpenWithPipes(6, 6);
    int errors = 0;
    usb.OnError = [&](TUsbIo&) { ++errors; };
    // Only the transfer fails; the abort after it takes the default, successful answer.
    log->answers.push_back({false, {}, 0});
    std::uint8_t buffer[8];
    std::uint32_t len = sizeof buffer;
    EXPECT_EQ(usb.ReadPipe(3, buffer, len), 0);
    ASSERT_EQ(log->calls.size(), 2u);
    EXPECT_EQ(log->calls[1].code, IOCTL_EZUSB_ABORTPIPE);
    EXPECT_EQ(PipeOf(log->calls[1]), 3u);
    EXPECT_EQ(errors, 1);

    log->answers.push_back({false, {}, 0});
    EXPECT_EQ(usb.WritePipe(1, buffer, 4), 0);
    EXPECT_EQ(log->calls.back().code, IOCTL_EZUSB_ABORTPIPE);
    EXPECT_EQ(PipeOf(log->calls.back()), 1u);
    EXPECT_EQ(errors, 2);
}

// The writes ahead of a pieced read go out first, in order; one that fails
// does not stop the read, and its pipe is aborted and the error reported
// after it, as after a failed write of its own.
TEST_F(UsbIoTest, WritesAheadOfAPiecedReadComeFirstAndAFailedOneIsAbortedAfter)
{
    OpenWithPipes(6, 6);
    int errors = 0;
    usb.OnError = [&](TUsbIo&) { ++errors; };
    const std::uint8_t first[] = {0x11, 0x12};
    const std::uint8_t second[] = {0x21, 0x22, 0x23};
    // Each entry names a pipe, its bytes and their count.
    const TUsbIo::TPipeWrite writes[] = {{0, first, sizeof first}, {2, second, sizeof second}};
    // Answers in call order: the two writes, then the two 8-byte reads that fill the 16-byte
    // buffer's halves; the abort takes the default answer.
    log->answers.push_back({false, {}, 0});  // the first write fails
    log->answers.push_back({true, {}, 3});
    log->answers.push_back({true, std::vector<std::uint8_t>(8, 0x5A), 0});
    log->answers.push_back({true, std::vector<std::uint8_t>(8, 0x5B), 0});
    std::uint8_t buffer[16] = {};
    // The read still reports success although a write ahead of it failed.
    EXPECT_EQ(usb.ReadPipePieces(4, buffer, sizeof buffer, 8, writes), 1);
    EXPECT_TRUE(std::all_of(buffer, buffer + 8, [](std::uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(std::all_of(buffer + 8, buffer + 16, [](std::uint8_t b) { return b == 0x5B; }));
    ASSERT_EQ(log->calls.size(), 5u);
    const std::uint32_t codes[] = {IOCTL_EZUSB_BULK_WRITE, IOCTL_EZUSB_BULK_WRITE, IOCTL_EZUSB_BULK_READ,
                                   IOCTL_EZUSB_BULK_READ, IOCTL_EZUSB_ABORTPIPE};
    // The abort of pipe 0 comes last, after both reads, not right after the failed write.
    const std::uint32_t pipes[] = {0, 2, 4, 4, 0};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(log->calls[i].code, codes[i]) << i;
        EXPECT_EQ(PipeOf(log->calls[i]), pipes[i]) << i;
    }
    EXPECT_EQ(log->calls[0].sent, (std::vector<std::uint8_t>{0x11, 0x12}));
    EXPECT_EQ(log->calls[1].sent, (std::vector<std::uint8_t>{0x21, 0x22, 0x23}));
    EXPECT_EQ(errors, 1);
}

// Commands longer than 64 bytes are refused before any call; others go to pipe 0, and an answer is
// read from pipe 3 only when its length is 1 to 64, while lengths 0 and 65 skip the read yet still
// return true.
TEST_F(UsbIoTest, SendCommandLimits)
{
    OpenWithPipes(6, 6);
    std::uint8_t command[65] = {0x22};
    std::uint8_t answer[65] = {};
    // More than 64 bytes: refused without a write.
    EXPECT_FALSE(usb.SendCommand(command, 65, answer, 1));
    EXPECT_TRUE(log->calls.empty());

    struct TCase {
        std::uint32_t answerLength;
        bool reads;
    } const cases[] = {{0, false}, {1, true}, {64, true}, {65, false}};
    for (const auto& c : cases) {
        log->calls.clear();
        EXPECT_TRUE(usb.SendCommand(command, 3, answer, c.answerLength));
        ASSERT_EQ(log->calls.size(), c.reads ? 2u : 1u) << c.answerLength;
        EXPECT_EQ(log->calls[0].code, IOCTL_EZUSB_BULK_WRITE);
        EXPECT_EQ(PipeOf(log->calls[0]), 0u);
        EXPECT_EQ(log->calls[0].sent.size(), 3u);
        if (c.reads) {
            EXPECT_EQ(log->calls[1].code, IOCTL_EZUSB_BULK_READ);
            EXPECT_EQ(PipeOf(log->calls[1]), 3u);
            EXPECT_EQ(log->calls[1].outSize, c.answerLength);
        }
    }
    // A failed write answers false and reads nothing.
    log->calls.clear();
    log->answers.push_back({false, {}, 0});
    EXPECT_FALSE(usb.SendByteCommand(0x22, answer, 1));
    // No read follows the failed write, only the abort of its pipe.
    EXPECT_EQ(log->calls.size(), 2u);  // the write and the abort
}

// A closed channel reaches no transport: the raw call returns 0 and zeroes the returned count, the
// helpers give zeros, and the log stays empty.
TEST_F(UsbIoTest, ClosedChannelCallsNothing)
{
    std::uint32_t returned = 99;
    std::uint8_t buffer[8];
    EXPECT_EQ(usb.DeviceIoCall(IOCTL_EZUSB_GET_PIPE_INFO, nullptr, 0, buffer, sizeof buffer, &returned), 0);
    EXPECT_EQ(returned, 0u);
    std::uint32_t len = sizeof buffer;
    EXPECT_EQ(usb.ReadPipe(3, buffer, len), 0);
    EXPECT_FALSE(usb.SendCommand(buffer, 8, nullptr, 0));
    EXPECT_EQ(ReadRegister(usb, RegStatus), 0);
    EXPECT_EQ(GetUsbSpeed(usb), 0);
    std::uint32_t v1 = 5, v2 = 5;
    ReadVersion(usb, v1, v2);
    EXPECT_EQ(v1, 0u);
    EXPECT_EQ(v2, 0u);
    EXPECT_TRUE(log->calls.empty());
    // The opener yields no transport for this path, so Open fails and the channel stays closed.
    EXPECT_FALSE(usb.Open("missing"));
    EXPECT_FALSE(usb.IsOpen());
}

// Calls in order: 0 write register, 1-2 the read-register command and its answer, 3 front-end
// write, 4-5 position command and answer, 6 version request.
TEST_F(UsbIoTest, CommandPacketsOnTheWire)
{
    OpenWithPipes(6, 6);
    WriteRegister(usb, 0x0102, 0xA0B0);
    // WriteRegister took the default answer; this one is for the read command's write, so the next
    // one feeds the read.
    log->answers.push_back({});  // the write of the read command
    log->answers.push_back({true, {0x5A, 1, 2, 3, 4, 5, 6, 7}, 0});
    // The register value is the answer's first byte.
    EXPECT_EQ(ReadRegister(usb, 4), 0x5A);
    const std::uint8_t word[2] = {0x34, 0x12};
    WriteFrontEnd(&usb, 0x7F, 1, word);
    log->answers.push_back({});
    // Position is the first four answer bytes little-endian (78 56 34 12 gives 0x12345678), status
    // the fifth.
    log->answers.push_back({true, {0x78, 0x56, 0x34, 0x12, 0x40, 9, 9, 9}, 0});
    std::uint32_t position = 0;
    std::uint8_t status = 0;
    ReadPositionRegister(usb, position, status);
    EXPECT_EQ(position, 0x12345678u);
    EXPECT_EQ(status, 0x40);
    // The version answer holds two little-endian 32-bit words: 00 01 00 00 gives 0x100, 01 00 00
    // 00 gives 1.
    log->answers.push_back({true, {0x00, 0x01, 0, 0, 1, 0, 0, 0}, 0});
    std::uint32_t v1 = 0, v2 = 0;
    ReadVersion(usb, v1, v2);
    EXPECT_EQ(v1, 0x100u);
    EXPECT_EQ(v2, 1u);

    using B = std::vector<std::uint8_t>;
    ASSERT_EQ(log->calls.size(), 7u);
    // After the opcode byte, address 0x0102 goes out as 02 01 and value 0xA0B0 as B0 A0.
    EXPECT_EQ(log->calls[0].sent, (B{0x01, 0x02, 0x01, 0xB0, 0xA0, 0, 0, 0}));
    EXPECT_EQ(log->calls[1].sent, (B{0x02, 0x04, 0x00, 0, 0, 0, 0, 0}));
    // A one-byte front-end write carries its count, 1, and only that data byte, padded with zeros
    // to eight.
    EXPECT_EQ(log->calls[3].sent, (B{0x1C, 0x7F, 1, 0x34, 0, 0, 0, 0}));
    EXPECT_EQ(log->calls[4].sent, (B{0x08, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log->calls[6].code, IOCTL_EZUSB_VENDOR_REQUEST);
    EXPECT_EQ(log->calls[6].in, (B{0xC3, 0xB0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log->calls[6].outSize, 8u);

    // The 64-byte packets: opcode, block, zeros; pipe 5 is reset before the streaming block.
    log->calls.clear();
    std::uint8_t settings[SettingsBlockBytes];
    std::uint8_t stream[StreamSettingsBlockBytes];
    // Distinct byte values make a shifted or truncated copy show in the comparison.
    for (std::size_t i = 0; i < sizeof settings; ++i)
        settings[i] = static_cast<std::uint8_t>(i + 1);
    for (std::size_t i = 0; i < sizeof stream; ++i)
        stream[i] = static_cast<std::uint8_t>(0x80 + i);
    WriteSettingsBlock(usb, settings);
    WriteStreamSettingsBlock(usb, stream);
    StopStreamCommand(usb);
    const std::uint8_t five[5] = {1, 2, 3, 4, 5};
    WriteFrontEnd(&usb, 0xF7, 5, five);
    ASSERT_EQ(log->calls.size(), 5u);
    B expectedSettings(64, 0);
    expectedSettings[0] = 0x0D;
    std::copy(std::begin(settings), std::end(settings), expectedSettings.begin() + 1);
    EXPECT_EQ(log->calls[0].sent, expectedSettings);
    EXPECT_EQ(log->calls[1].code, IOCTL_EZUSB_RESETPIPE);
    EXPECT_EQ(PipeOf(log->calls[1]), 5u);
    B expectedStream(64, 0);
    expectedStream[0] = 0x11;
    std::copy(std::begin(stream), std::end(stream), expectedStream.begin() + 1);
    EXPECT_EQ(log->calls[2].sent, expectedStream);
    EXPECT_EQ(log->calls[3].sent, (B{0x15, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log->calls[4].sent, (B{0x1C, 0xF7, 5, 1, 2, 3, 4, 5}));
}

// A hang-up closes the channel only when the queue is pumped; OnRemoved then sees the channel
// already closed with its path cleared, and later pumps or a Close do not call it again.
TEST_F(UsbIoTest, RemovalNoticeClosesOnceWhenTheQueueRuns)
{
    OpenWithPipes(6, 6);
    int removed = 0;
    usb.OnRemoved = [&](TUsbIo& sender) {
        EXPECT_EQ(&sender, &usb);
        EXPECT_FALSE(sender.IsOpen());
        ++removed;
    };
    // A pump with the transport still connected leaves the channel open.
    queue->ProcessMessages();
    EXPECT_TRUE(usb.IsOpen());
    log->hungUp = true;
    // The notice runs only when the owner thread pumps.
    EXPECT_TRUE(usb.IsOpen());
    queue->ProcessMessages();
    EXPECT_FALSE(usb.IsOpen());
    EXPECT_EQ(usb.DevicePath(), "");
    EXPECT_EQ(removed, 1);
    queue->ProcessMessages();
    usb.Close();
    EXPECT_EQ(removed, 1);
    // Nothing reaches the closed channel.
    log->calls.clear();
    WriteRegister(usb, 3, 255);
    EXPECT_TRUE(log->calls.empty());
}

// Dropping the emulator's connection becomes the same removal notice, delivered on the pump, and
// the device path opens again afterwards.
TEST(UsbIoSocket, EmulatorEndIsTheRemovalNotice)
{
    qv7test::TEmulated emu;
    auto queue = std::make_shared<TMessageQueue>();
    int removed = 0;  // outlives the channel, whose destruction closes it once more
    TUsbIo usb(queue, std::make_shared<TSocketTransportOpener>(2000));
    usb.OnRemoved = [&](TUsbIo&) { ++removed; };
    ASSERT_TRUE(usb.Open(emu.Path()));
    EXPECT_EQ(usb.PipeCount(), 6);
    emu.Server->DropConnection();
    queue->ProcessMessages();
    EXPECT_FALSE(usb.IsOpen());
    EXPECT_EQ(removed, 1);
    // The device is there again for a new handle.
    EXPECT_TRUE(usb.Open(emu.Path()));
}

// Both channels share one socket opener; the second Open fails while the first holds the handle
// and succeeds once it closes.
TEST(UsbIoSocket, OneHandleAtATime)
{
    qv7test::TEmulated emu;
    auto queue = std::make_shared<TMessageQueue>();
    auto opener = std::make_shared<TSocketTransportOpener>(2000);
    TUsbIo first(queue, opener), second(queue, opener);
    ASSERT_TRUE(first.Open(emu.Path()));
    EXPECT_FALSE(second.Open(emu.Path()));
    first.Close();
    EXPECT_TRUE(second.Open(emu.Path()));
}

// A silent device lets Open succeed with an empty pipe table; a read that times out returns 0 and
// ends the connection, which reaches the owner as a removal.
TEST(UsbIoSocket, SilentDeviceTimesOut)
{
    qv7test::TEmulated emu;
    emu.Server->SetSilent(true);
    auto queue = std::make_shared<TMessageQueue>();
    int removed = 0;
    // Calls time out after 5 ms; the greeting may take longer on a loaded machine.
    TUsbIo usb(queue, std::make_shared<TSocketTransportOpener>(5, 2000));
    usb.OnRemoved = [&](TUsbIo&) { ++removed; };
    ASSERT_TRUE(usb.Open(emu.Path()));  // greeted; the pipe table read timed out
    EXPECT_EQ(usb.PipeCount(), 0);
    std::uint8_t b[8];
    std::uint32_t n = sizeof b;
    EXPECT_EQ(usb.ReadPipe(3, b, n), 0);
    // The connection was given up; the owner sees it as the device's removal.
    queue->ProcessMessages();
    EXPECT_FALSE(usb.IsOpen());
    EXPECT_EQ(removed, 1);
}

}  // namespace
}  // namespace qv7
