// The socket transport and the emulator's server when the other side breaks
// the framing: neither may hang, overrun a buffer or keep a confused stream.

#include "emulator/Qv7DeviceProtocol.h"
#include "instrument/src/base/UniqueFd.h"
#include "instrument/src/usb/EzUsb.h"
#include "instrument/src/usb/UsbTransport.h"
#include "instrument/src/usb/UsbWire.h"
#include "instrument/tests/Qv7TestSupport.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

namespace qv7 {
namespace {

using namespace wire;

TUniqueFd Listen(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    TUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd.Get(), 1), 0);
    return fd;
}

TUniqueFd ConnectRaw(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    TUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

// A device that greets, reads one request and sends the given answer header
// followed by `extra` bytes of data.
void ServeOneAnswer(int listenFd, TAnswerHeader answer, std::size_t extra)
{
    TUniqueFd c(::accept(listenFd, nullptr, nullptr));
    const std::uint8_t greeting = DeviceGreetingOpen;
    ASSERT_EQ(WriteAll(c.Get(), &greeting, 1, 1000), TIoStatus::Ok);
    std::uint8_t header[RequestHeaderBytes];
    ASSERT_EQ(ReadExact(c.Get(), header, sizeof header, 1000), TIoStatus::Ok);
    const TRequestHeader h = DecodeRequestHeader(header);
    std::vector<std::uint8_t> rest(h.inSize + h.sendSize);
    ASSERT_EQ(ReadExact(c.Get(), rest.data(), rest.size(), 1000), TIoStatus::Ok);
    std::vector<std::uint8_t> bytes(AnswerHeaderBytes + extra, 0xEE);
    EncodeAnswerHeader(answer, bytes.data());
    WriteAll(c.Get(), bytes.data(), bytes.size(), 1000);
    // Keep the connection until the client lets go.
    std::uint8_t b;
    ReadExact(c.Get(), &b, 1, 1000);
}

TEST(SocketTransport, AnswersThatBreakTheFramingDropTheConnection)
{
    struct TCase {
        TAnswerHeader answer;
        std::size_t extra;
    } const cases[] = {
        {{1, 8, 9}, 9},  // more data than the output buffer holds
        {{1, 9, 0}, 0},  // more bytes returned than asked for
        {{1, 4, 8}, 2},  // data cut short
        {{1, 4, 4}, 6},  // more bytes than the answer says it has
    };
    for (const auto& c : cases) {
        qv7test::TTempFolder folder;
        const std::string path = folder.File("dev.sock");
        TUniqueFd listening = Listen(path);
        std::jthread device(ServeOneAnswer, listening.Get(), c.answer, c.extra);
        // The short answer waits out the 10 ms call limit; the greeting may take longer.
        auto t = TSocketTransport::Connect(path, 10, 2000);
        ASSERT_NE(t, nullptr);
        std::uint8_t out[8 + 16];
        std::memset(out, 0x11, sizeof out);
        std::uint32_t returned = 77;
        EXPECT_FALSE(t->Call(IOCTL_EZUSB_BULK_READ, out, 4, out, 8, returned));
        EXPECT_EQ(returned, 0u);
        // Nothing was written past the 8 bytes of the output buffer.
        for (std::size_t i = 8; i < sizeof out; ++i)
            EXPECT_EQ(out[i], 0x11);
        EXPECT_TRUE(t->HungUp());
        t.reset();
    }
}

// A read answered with a byte count beyond the bytes it brought would pass
// off what the buffer held before as data: a failed transfer. The framing is
// intact, so the connection stays.
TEST(SocketTransport, CountBeyondTheDataSentIsAFailedTransfer)
{
    qv7test::TTempFolder folder;
    const std::string path = folder.File("dev.sock");
    TUniqueFd listening = Listen(path);
    std::jthread device(ServeOneAnswer, listening.Get(), TAnswerHeader{1, 8, 4}, 4);
    auto t = TSocketTransport::Connect(path, 2000, 2000);
    ASSERT_NE(t, nullptr);
    std::uint8_t in[4] = {};
    std::uint8_t out[8];
    std::uint32_t returned = 77;
    EXPECT_FALSE(t->Call(IOCTL_EZUSB_BULK_READ, in, sizeof in, out, sizeof out, returned));
    EXPECT_EQ(returned, 0u);
    EXPECT_FALSE(t->HungUp());
    t.reset();
}

// Every export checks for a removal first; a call that the streaming thread
// has in progress (a read of a whole block at the device's pace) must not hold
// that check up, nor count as a removal. The device here takes the request
// and answers only when the test lets it, by hanging up.
TEST(SocketTransport, RemovalCheckNeverWaitsForACallInProgress)
{
    qv7test::TTempFolder folder;
    const std::string path = folder.File("slow.sock");
    TUniqueFd listening = Listen(path);
    std::promise<void> requestTaken;
    std::promise<void> release;
    std::jthread device([&] {
        TUniqueFd c(::accept(listening.Get(), nullptr, nullptr));
        const std::uint8_t greeting = DeviceGreetingOpen;
        ASSERT_EQ(WriteAll(c.Get(), &greeting, 1, 1000), TIoStatus::Ok);
        std::uint8_t header[RequestHeaderBytes];
        ASSERT_EQ(ReadExact(c.Get(), header, sizeof header, 1000), TIoStatus::Ok);
        const TRequestHeader h = DecodeRequestHeader(header);
        std::vector<std::uint8_t> rest(h.inSize + h.sendSize);
        ASSERT_EQ(ReadExact(c.Get(), rest.data(), rest.size(), 1000), TIoStatus::Ok);
        requestTaken.set_value();
        release.get_future().wait();
    });
    auto t = TSocketTransport::Connect(path, 20000, 2000);
    ASSERT_NE(t, nullptr);
    std::jthread caller([&] {
        std::uint8_t out[512];
        std::uint32_t pipe = 5, returned = 0;
        EXPECT_FALSE(t->Call(IOCTL_EZUSB_BULK_READ, reinterpret_cast<std::uint8_t*>(&pipe), sizeof pipe, out,
                             sizeof out, returned));
    });
    requestTaken.get_future().wait();

    auto check = std::async(std::launch::async, [&] { return t->HungUp(); });
    // Generous: the check only looks, but the machine may be busy.
    const bool answered = check.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(answered) << "the removal check waited for the call in progress";
    EXPECT_FALSE(check.get());

    // Once the device hangs up, the check sees it.
    device.join();
    caller.join();
    EXPECT_TRUE(t->HungUp());
}

// Both sides move a transfer in as few system calls as the socket allows; the
// bytes must still come out whole when the other side sends or takes them a
// little at a time: a bulk write far larger than the socket's buffer, taken in
// small reads, and its answer sent in pieces that split the header and the data.
TEST(SocketTransport, TransfersInPiecesArriveWhole)
{
    qv7test::TTempFolder folder;
    const std::string path = folder.File("trickle.sock");
    TUniqueFd listening = Listen(path);
    constexpr std::size_t WriteBytes = 3u << 20;
    std::vector<std::uint8_t> sent(WriteBytes);
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::uint8_t>(i * 31 + (i >> 11));
    const std::vector<std::uint8_t> answerData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::jthread device([&] {
        TUniqueFd c(::accept(listening.Get(), nullptr, nullptr));
        const std::uint8_t greeting = DeviceGreetingOpen;
        ASSERT_EQ(WriteAll(c.Get(), &greeting, 1, 1000), TIoStatus::Ok);
        for (int call = 0; call < 2; ++call) {
            std::uint8_t header[RequestHeaderBytes];
            ASSERT_EQ(ReadExact(c.Get(), header, sizeof header, 2000), TIoStatus::Ok);
            const TRequestHeader h = DecodeRequestHeader(header);
            std::vector<std::uint8_t> rest(h.inSize + h.sendSize);
            for (std::size_t done = 0; done < rest.size();) {
                const std::size_t n = std::min<std::size_t>(4093, rest.size() - done);
                ASSERT_EQ(ReadExact(c.Get(), rest.data() + done, n, 2000), TIoStatus::Ok);
                done += n;
            }
            if (h.sendSize) {
                EXPECT_EQ(h.sendSize, WriteBytes);
                EXPECT_TRUE(std::equal(sent.begin(), sent.end(), rest.begin() + h.inSize)) << "bulk write changed";
            }
            std::vector<std::uint8_t> answer(AnswerHeaderBytes);
            EncodeAnswerHeader({1, h.sendSize ? h.sendSize : static_cast<std::uint32_t>(answerData.size()),
                                h.sendSize ? 0u : static_cast<std::uint32_t>(answerData.size())},
                               answer.data());
            if (!h.sendSize)
                answer.insert(answer.end(), answerData.begin(), answerData.end());
            // Cut inside the header, at its end and inside the data.
            const std::size_t cuts[] = {0, 5, AnswerHeaderBytes, AnswerHeaderBytes + 3, answer.size()};
            for (std::size_t k = 0; k + 1 < std::size(cuts) && cuts[k] < answer.size(); ++k) {
                const std::size_t end = std::min(cuts[k + 1], answer.size());
                ASSERT_EQ(WriteAll(c.Get(), answer.data() + cuts[k], end - cuts[k], 1000), TIoStatus::Ok);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        std::uint8_t b;
        ReadExact(c.Get(), &b, 1, 2000);
    });
    auto t = TSocketTransport::Connect(path, 5000, 2000);
    ASSERT_NE(t, nullptr);
    std::uint8_t pipe[4] = {1, 0, 0, 0};
    std::uint32_t returned = 0;
    EXPECT_TRUE(t->Call(IOCTL_EZUSB_BULK_WRITE, pipe, sizeof pipe, sent.data(), sent.size(), returned));
    EXPECT_EQ(returned, WriteBytes);

    std::vector<std::uint8_t> out(64, 0xAB);
    pipe[0] = 4;
    EXPECT_TRUE(t->Call(IOCTL_EZUSB_BULK_READ, pipe, sizeof pipe, out.data(), out.size(), returned));
    ASSERT_EQ(returned, answerData.size());
    EXPECT_TRUE(std::equal(answerData.begin(), answerData.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(answerData.size()), out.end(),
                            [](std::uint8_t b) { return b == 0xAB; }));
    EXPECT_FALSE(t->HungUp());
    t.reset();
}

// How a scripted device answers one piece request: whether it succeeds and
// how many of the bytes asked for it brings.
struct TPieceAnswer {
    bool ok = true;
    std::size_t bytes = 8;
};

// A device that takes piece requests as they come, notes how many were on the
// wire before it answered the first (it waits for all of the script, up to a
// second), then answers them in order: the script's answer n brings bytes of
// the value n + 1; requests beyond the script get all they ask for, of 0x99.
void ServePieces(int listenFd, std::vector<TPieceAnswer> script, std::size_t& queued)
{
    TUniqueFd c(::accept(listenFd, nullptr, nullptr));
    const std::uint8_t greeting = DeviceGreetingOpen;
    ASSERT_EQ(WriteAll(c.Get(), &greeting, 1, 1000), TIoStatus::Ok);
    std::vector<std::uint32_t> asked;
    const auto takeRequest = [&](int timeoutMs) {
        std::uint8_t header[RequestHeaderBytes];
        if (ReadExact(c.Get(), header, sizeof header, timeoutMs) != TIoStatus::Ok)
            return false;
        const TRequestHeader h = DecodeRequestHeader(header);
        std::vector<std::uint8_t> rest(h.inSize + h.sendSize);
        if (ReadExact(c.Get(), rest.data(), rest.size(), 1000) != TIoStatus::Ok)
            return false;
        asked.push_back(h.outSize);
        return true;
    };
    if (!takeRequest(2000))
        return;
    while (asked.size() < script.size() && takeRequest(1000)) {
    }
    queued = asked.size();
    for (std::size_t n = 0;; ++n) {
        if (n == asked.size() && !takeRequest(2000))
            return;
        const TPieceAnswer a = n < script.size() ? script[n] : TPieceAnswer{true, asked[n]};
        const std::size_t bytes = std::min<std::size_t>(a.bytes, asked[n]);
        std::vector<std::uint8_t> answer(AnswerHeaderBytes + bytes,
                                         n < script.size() ? static_cast<std::uint8_t>(n + 1) : 0x99);
        EncodeAnswerHeader({a.ok ? 1u : 0u, static_cast<std::uint32_t>(bytes), static_cast<std::uint32_t>(bytes)},
                           answer.data());
        if (WriteAll(c.Get(), answer.data(), answer.size(), 1000) != TIoStatus::Ok)
            return;
    }
}

// A pieced read keeps several requests on the wire, as a host queues bulk
// transfers, and its bytes still come out in the order the device sent them:
// a short piece moves the next ones up and the rest is asked for after. A
// failed or empty piece ends the read, and the answers still on the wire are
// taken, so that the next call gets its own answer.
TEST(SocketTransport, PiecedReadQueuesItsRequests)
{
    using TResult = IUsbTransport::TPiecesResult;
    const struct {
        const char* name;
        std::vector<TPieceAnswer> script;
        TResult result;
    } cases[] = {
        {"whole pieces", {{}, {}, {}, {}, {}}, TResult::Done},
        {"a short piece", {{}, {true, 3}, {}, {}, {}}, TResult::Done},
        {"a failed piece", {{}, {false, 0}, {}, {}, {}}, TResult::Failed},
        {"an empty piece", {{}, {}, {true, 0}, {}, {}}, TResult::Empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv7test::TTempFolder folder;
        const std::string path = folder.File("pieces.sock");
        TUniqueFd listening = Listen(path);
        std::size_t queued = 0;
        std::jthread device(ServePieces, listening.Get(), c.script, std::ref(queued));
        auto t = TSocketTransport::Connect(path, 5000, 2000);
        ASSERT_NE(t, nullptr);

        // What a device that sends its bytes one after the other gives, up to
        // the first piece that fails or brings nothing.
        std::vector<std::uint8_t> expected;
        for (std::size_t n = 0; n < c.script.size() && c.script[n].ok && c.script[n].bytes > 0; ++n)
            expected.insert(expected.end(), c.script[n].bytes, static_cast<std::uint8_t>(n + 1));
        if (c.result == TResult::Done)
            expected.resize(40, 0x99);

        std::vector<std::uint8_t> out(48, 0xAB);
        const std::uint8_t pipe[4] = {4, 0, 0, 0};
        std::size_t received = 77;
        EXPECT_EQ(t->CallPieces(IOCTL_EZUSB_BULK_READ, pipe, sizeof pipe, out.data(), 40, 8, received), c.result);
        EXPECT_EQ(received, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
        // Nothing beyond the 40 bytes asked for.
        EXPECT_TRUE(std::all_of(out.begin() + 40, out.end(), [](std::uint8_t b) { return b == 0xAB; }));

        // The stream is in step: the next call gets its own answer.
        std::uint8_t next[4] = {};
        std::uint32_t returned = 0;
        EXPECT_TRUE(t->Call(IOCTL_EZUSB_BULK_READ, pipe, sizeof pipe, next, sizeof next, returned));
        EXPECT_EQ(returned, 4u);
        EXPECT_EQ(next[0], 0x99);
        EXPECT_FALSE(t->HungUp());
        t.reset();
        device.join();
        // All five pieces were asked for before the first answer came.
        EXPECT_EQ(queued, 5u);
    }
}

// The calls ahead of a pieced read go out in the same write as its first
// piece requests, and their answers, taken first, say how each went.
TEST(SocketTransport, LeadCallsGoOutWithThePieces)
{
    qv7test::TTempFolder folder;
    const std::string path = folder.File("lead.sock");
    TUniqueFd listening = Listen(path);
    std::size_t queued = 0;
    std::vector<std::vector<std::uint8_t>> sentToDevice;
    std::jthread device([&] {
        TUniqueFd c(::accept(listening.Get(), nullptr, nullptr));
        const std::uint8_t greeting = DeviceGreetingOpen;
        ASSERT_EQ(WriteAll(c.Get(), &greeting, 1, 1000), TIoStatus::Ok);
        std::vector<TRequestHeader> requests;
        const auto take = [&](int timeoutMs) {
            std::uint8_t header[RequestHeaderBytes];
            if (ReadExact(c.Get(), header, sizeof header, timeoutMs) != TIoStatus::Ok)
                return false;
            const TRequestHeader h = DecodeRequestHeader(header);
            std::vector<std::uint8_t> rest(h.inSize + h.sendSize);
            if (ReadExact(c.Get(), rest.data(), rest.size(), 1000) != TIoStatus::Ok)
                return false;
            if (h.sendSize)
                sentToDevice.emplace_back(rest.begin() + h.inSize, rest.end());
            requests.push_back(h);
            return true;
        };
        // Everything that comes before the first answer: two writes, five pieces.
        if (!take(2000))
            return;
        while (requests.size() < 7 && take(1000)) {
        }
        queued = requests.size();
        for (std::size_t n = 0;; ++n) {
            if (n == requests.size() && !take(2000))
                return;
            const TRequestHeader& h = requests[n];
            const bool write = h.code == IOCTL_EZUSB_BULK_WRITE;
            // The first write fails; reads bring all they ask for.
            const bool ok = !(write && n == 0);
            const std::uint32_t data = write ? 0 : h.outSize;
            std::vector<std::uint8_t> answer(AnswerHeaderBytes + data, 0x5A);
            EncodeAnswerHeader({ok ? 1u : 0u, ok ? (write ? h.sendSize : data) : 0u, data}, answer.data());
            if (WriteAll(c.Get(), answer.data(), answer.size(), 1000) != TIoStatus::Ok)
                return;
        }
    });
    auto t = TSocketTransport::Connect(path, 5000, 2000);
    ASSERT_NE(t, nullptr);
    const std::uint8_t commandPipe[4] = {0, 0, 0, 0};
    std::uint8_t first[] = {1, 2};
    std::uint8_t second[] = {3, 4, 5};
    IUsbTransport::TLeadCall lead[] = {{IOCTL_EZUSB_BULK_WRITE, commandPipe, 4, first, sizeof first},
                                       {IOCTL_EZUSB_BULK_WRITE, commandPipe, 4, second, sizeof second}};
    std::vector<std::uint8_t> out(40, 0);
    const std::uint8_t dataPipe[4] = {4, 0, 0, 0};
    std::size_t received = 0;
    EXPECT_EQ(t->CallPieces(IOCTL_EZUSB_BULK_READ, dataPipe, 4, out.data(), out.size(), 8, received, lead),
              IUsbTransport::TPiecesResult::Done);
    EXPECT_EQ(received, out.size());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0x5A; }));
    EXPECT_FALSE(lead[0].ok);
    EXPECT_TRUE(lead[1].ok);
    EXPECT_EQ(lead[1].bytesReturned, 3u);
    // What was written is what was sent, and the buffers stay as they were.
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(second[2], 5);

    // The stream is in step: the next call gets its own answer.
    std::uint8_t next[4] = {};
    std::uint32_t returned = 0;
    EXPECT_TRUE(t->Call(IOCTL_EZUSB_BULK_READ, dataPipe, 4, next, sizeof next, returned));
    EXPECT_EQ(returned, 4u);
    t.reset();
    device.join();
    EXPECT_EQ(queued, 7u);
    EXPECT_EQ(sentToDevice, (std::vector<std::vector<std::uint8_t>>{{1, 2}, {3, 4, 5}}));
}

TEST(SocketTransport, NoGreetingMeansNoDevice)
{
    qv7test::TTempFolder folder;
    const std::string path = folder.File("mute.sock");
    TUniqueFd listening = Listen(path);
    // Connected (queued) but never accepted nor greeted.
    EXPECT_EQ(TSocketTransport::Connect(path, 5), nullptr);
    EXPECT_EQ(TSocketTransport::Connect(folder.File("absent.sock"), 5), nullptr);
    EXPECT_EQ(TSocketTransport::Connect(std::string(200, 'x'), 5), nullptr);
}

// Reads count answers off a connection, headers and data, as they came.
std::vector<std::uint8_t> ReadAnswers(int fd, std::size_t count)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = bytes.size();
        bytes.resize(at + AnswerHeaderBytes);
        EXPECT_EQ(ReadExact(fd, bytes.data() + at, AnswerHeaderBytes, 2000), TIoStatus::Ok) << k;
        const std::size_t data = DecodeAnswerHeader(bytes.data() + at).dataSize;
        bytes.resize(at + AnswerHeaderBytes + data);
        EXPECT_EQ(ReadExact(fd, bytes.data() + at + AnswerHeaderBytes, data, 2000), TIoStatus::Ok) << k;
    }
    return bytes;
}

// The emulator answers requests that arrive one at a time, together, or cut
// anywhere as the device answers them: each once, in order, requests larger
// than it keeps at hand among them.
TEST(EmulatorServer, RequestsAreAnsweredAsTheDeviceAnswersThemHoweverTheyArrive)
{
    const auto request = [](std::uint32_t code, std::vector<std::uint8_t> in, std::uint32_t outSize,
                            std::uint32_t sendSize) {
        std::vector<std::uint8_t> bytes(RequestHeaderBytes);
        EncodeRequestHeader({code, static_cast<std::uint32_t>(in.size()), outSize, sendSize}, bytes.data());
        bytes.insert(bytes.end(), in.begin(), in.end());
        for (std::uint32_t i = 0; i < sendSize; ++i)
            bytes.push_back(static_cast<std::uint8_t>(i * 7));
        return bytes;
    };
    std::vector<std::uint8_t> version(70000, 0);
    version[0] = qv7emu::VersionRequestType;
    version[1] = qv7emu::VersionRequestCode;
    std::vector<std::vector<std::uint8_t>> requests = {
        request(IOCTL_EZUSB_GET_PIPE_INFO, {}, 256, 0),
        request(IOCTL_EZUSB_RESETPIPE, {0, 0, 0, 0}, 0, 0),
        request(IOCTL_EZUSB_BULK_WRITE, {1, 0, 0, 0}, 100000, 100000),
        // The version request, its input far longer than it needs.
        request(IOCTL_EZUSB_VENDOR_REQUEST, version, 8, 0),
        request(IOCTL_EZUSB_ABORTPIPE, {9, 0, 0, 0}, 0, 0),
        request(IOCTL_EZUSB_GET_PIPE_INFO, {}, 64, 0),
        request(IOCTL_EZUSB_GET_PIPE_INFO, {}, 256, 0),
    };
    // Small requests, more of them than the device reads at once, so that
    // one is cut where its read ends; scattered pipe numbers, valid or not,
    // so that an answer out of place shows.
    for (std::uint32_t k = 0; requests.size() < 3500; ++k) {
        const auto pipe = static_cast<std::uint8_t>((k * 2654435761u >> 13) % 11);
        requests.push_back(request(k % 3 ? IOCTL_EZUSB_RESETPIPE : IOCTL_EZUSB_ABORTPIPE, {pipe, 0, 0, 0}, 0, 0));
    }
    requests.push_back(request(IOCTL_EZUSB_GET_PIPE_INFO, {}, 256, 0));
    std::vector<std::uint8_t> together;
    for (const auto& r : requests)
        together.insert(together.end(), r.begin(), r.end());

    // What the device answers to each, asked without the socket in between.
    std::vector<std::uint8_t> expected;
    {
        qv7test::TEmulated emu;
        std::vector<std::uint8_t> spare;
        for (const auto& r : requests) {
            const TRequestHeader h = DecodeRequestHeader(r.data());
            const std::span<const std::uint8_t> body(r.data() + RequestHeaderBytes, r.size() - RequestHeaderBytes);
            const qv7emu::TIoAnswer a =
                emu.Device->Call(h.code, body.first(h.inSize), body.subspan(h.inSize), h.outSize, spare);
            const std::size_t at = expected.size();
            expected.resize(at + AnswerHeaderBytes);
            EncodeAnswerHeader({a.Ok ? 1u : 0u, a.BytesReturned, static_cast<std::uint32_t>(a.Data.size())},
                               expected.data() + at);
            expected.insert(expected.end(), a.Data.begin(), a.Data.end());
        }
    }
    // The version request among them is answered, with its data.
    ASSERT_GT(expected.size(), requests.size() * AnswerHeaderBytes + 136 + 8);

    const auto connect = [](qv7test::TEmulated& emu) {
        TUniqueFd fd = ConnectRaw(emu.Path());
        std::uint8_t greeting = 0;
        EXPECT_EQ(ReadExact(fd.Get(), &greeting, 1, 1000), TIoStatus::Ok);
        EXPECT_EQ(greeting, DeviceGreetingOpen);
        return fd;
    };
    {
        qv7test::TEmulated emu;
        TUniqueFd fd = connect(emu);
        std::vector<std::uint8_t> oneByOne;
        for (const auto& r : requests) {
            ASSERT_EQ(WriteAll(fd.Get(), r.data(), r.size(), 2000), TIoStatus::Ok);
            const auto answer = ReadAnswers(fd.Get(), 1);
            oneByOne.insert(oneByOne.end(), answer.begin(), answer.end());
        }
        EXPECT_EQ(oneByOne, expected);
    }

    // All in one write; and cut into parts of a few bytes, inside headers and data alike.
    for (const std::size_t part : {together.size(), std::size_t{7}, std::size_t{1000}}) {
        SCOPED_TRACE(part);
        qv7test::TEmulated emu;
        TUniqueFd fd = connect(emu);
        std::jthread host([&] {
            for (std::size_t at = 0; at < together.size(); at += part)
                ASSERT_EQ(WriteAll(fd.Get(), together.data() + at, std::min(part, together.size() - at), 2000),
                          TIoStatus::Ok);
        });
        EXPECT_EQ(ReadAnswers(fd.Get(), requests.size()), expected);
        host.join();
        // Nothing more than one answer per request.
        EXPECT_FALSE(PeerHungUp(fd.Get()));
        std::uint8_t b;
        EXPECT_EQ(::recv(fd.Get(), &b, 1, MSG_DONTWAIT), -1);
    }
}

TEST(EmulatorServer, OversizedRequestEndsTheConnectionAndFreesTheDevice)
{
    qv7test::TEmulated emu;
    {
        TUniqueFd raw = ConnectRaw(emu.Path());
        std::uint8_t greeting = 0;
        ASSERT_EQ(ReadExact(raw.Get(), &greeting, 1, 1000), TIoStatus::Ok);
        ASSERT_EQ(greeting, DeviceGreetingOpen);
        std::uint8_t header[RequestHeaderBytes];
        EncodeRequestHeader({IOCTL_EZUSB_BULK_WRITE, 4, 0x7FFFFFFF, 0x7FFFFFFF}, header);
        ASSERT_EQ(WriteAll(raw.Get(), header, sizeof header, 1000), TIoStatus::Ok);
        std::uint8_t b;
        EXPECT_EQ(ReadExact(raw.Get(), &b, 1, 2000), TIoStatus::Closed);
    }
    TUsbIo usb(std::make_shared<TMessageQueue>(), std::make_shared<TSocketTransportOpener>(2000));
    EXPECT_TRUE(usb.Open(emu.Path()));
    EXPECT_EQ(usb.PipeCount(), 6);
}

}  // namespace
}  // namespace qv7
