#include "usb/UsbTransport.h"

#include "base/ByteOrder.h"
#include "usb/DevIoCtl.h"
#include "usb/EzUsb.h"
#include "usb/UsbWire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace qv7 {

using namespace wire;

namespace {

bool NamesStreamPipe(const std::uint8_t* in, std::size_t inSize)
{
    return in && inSize >= 4 && GetLe32(in) == PipeStreamData;
}

// A read of the streaming pipe waits as long as its block takes to sample,
// which only the device's settings tell: at a slow sample clock far longer
// than any transfer may take.
bool IsStreamRead(std::uint32_t code, const std::uint8_t* in, std::size_t inSize)
{
    return code == IOCTL_EZUSB_BULK_READ && NamesStreamPipe(in, inSize);
}

// What ends such a read before its block is there: the device cancels the
// read when the pipe is aborted or reset.
bool EndsStreamRead(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, const std::uint8_t* out,
                    std::size_t outSize)
{
    return (code == IOCTL_EZUSB_ABORTPIPE || code == IOCTL_EZUSB_RESETPIPE) && NamesStreamPipe(in, inSize) &&
           (!out || outSize == 0);
}

}  // namespace

IUsbTransport::TPiecesResult IUsbTransport::CallPieces(std::uint32_t code, const std::uint8_t* in, std::size_t inSize,
                                                       std::uint8_t* out, std::size_t total, std::size_t piece,
                                                       std::size_t& received, std::span<TLeadCall> lead)
{
    received = 0;
    if (lead.size() > MaxLeadCalls)
        return TPiecesResult::Failed;
    for (TLeadCall& c : lead)
        c.ok = Call(c.code, c.in, c.inSize, c.out, c.outSize, c.bytesReturned);
    while (received < total) {
        std::uint32_t returned = 0;
        if (!Call(code, in, inSize, out + received, std::min(piece, total - received), returned))
            return TPiecesResult::Failed;
        if (returned == 0)
            return TPiecesResult::Empty;
        received += returned;
    }
    return TPiecesResult::Done;
}

void TTurnLock::lock()
{
    std::unique_lock<std::mutex> g(lock_);
    const std::uint64_t ticket = next_++;
    turn_.wait(g, [&] { return serving_ == ticket; });
}

void TTurnLock::unlock()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        ++serving_;
    }
    turn_.notify_all();
}

std::unique_ptr<TSocketTransport> TSocketTransport::Connect(const std::string& path, int timeoutMs,
                                                            int greetingTimeoutMs, int piecesInFlight)
{
    if (greetingTimeoutMs < 0)
        greetingTimeoutMs = timeoutMs;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(addr.sun_path))
        return nullptr;
    std::memcpy(addr.sun_path, path.data(), path.size());

    // Non-blocking throughout: a device that never accepts (its queue of
    // pending connections full) must not stop the caller in connect().
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<TSocketTransport> t(new TSocketTransport(fd, timeoutMs, piecesInFlight));
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    } while (r < 0 && errno == EINTR);
    if (r < 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        if (::poll(&p, 1, greetingTimeoutMs) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 ||
            error != 0)
            return nullptr;
        r = 0;
    }
    if (r < 0)
        return nullptr;
    std::uint8_t greeting = 0;
    if (ReadExact(fd, &greeting, 1, greetingTimeoutMs) != TIoStatus::Ok || greeting != DeviceGreetingOpen)
        return nullptr;
    return t;
}

TSocketTransport::TSocketTransport(int fd, int timeoutMs, int piecesInFlight)
    : fd_(fd), timeoutMs_(timeoutMs), piecesInFlight_(std::clamp(piecesInFlight, 1, MaxPiecesInFlight))
{
}

TSocketTransport::~TSocketTransport()
{
    std::lock_guard<TTurnLock> g(lock_);
    ::close(fd_);
}

void TSocketTransport::Drop()
{
    if (!dropped_.exchange(true))
        ::shutdown(fd_, SHUT_RDWR);
}

bool TSocketTransport::WriteRequest(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                                    std::uint32_t outSize, bool sendsOutBuffer)
{
    TRequestHeader h;
    h.code = code;
    h.inSize = inSize;
    h.outSize = outSize;
    h.sendSize = sendsOutBuffer ? outSize : 0;
    std::uint8_t header[RequestHeaderBytes];
    EncodeRequestHeader(h, header);
    iovec request[] = {{header, sizeof header}, {const_cast<std::uint8_t*>(in), h.inSize}, {out, h.sendSize}};
    return WriteAllV(fd_, request, std::size(request), timeoutMs_) == TIoStatus::Ok;
}

TSocketTransport::TAnswer TSocketTransport::ReadAnswer(std::uint8_t* out, std::uint32_t outSize, bool sendsOutBuffer,
                                                       bool moreFollow, bool behindAnother,
                                                       std::uint32_t& bytesReturned, int firstByteTimeoutMs)
{
    bytesReturned = 0;
    // The device never speaks unasked and answers in the order it was asked,
    // so what arrives now is the answer to the oldest request still open.
    // When it is the only one, its header and its data are taken together,
    // straight into the caller's buffer; when more answers follow, the header
    // comes first, so that a short answer's room never takes the next one's
    // bytes. A bulk write's buffer is what was sent, not a place for answers.
    std::uint8_t answer[AnswerHeaderBytes];
    const std::size_t room = sendsOutBuffer || moreFollow ? 0 : outSize;
    iovec first[] = {{answer, sizeof answer}, {out, room}};
    std::size_t received = 0;
    if (ReadSomeV(fd_, first, room ? 2 : 1, firstByteTimeoutMs, received, behindAnother) != TIoStatus::Ok ||
        (received < sizeof answer &&
         ReadExact(fd_, answer + received, sizeof answer - received, timeoutMs_) != TIoStatus::Ok))
        return TAnswer::Broken;
    const std::size_t dataReceived = received > sizeof answer ? received - sizeof answer : 0;
    const TAnswerHeader a = DecodeAnswerHeader(answer);
    if (a.dataSize > outSize || a.bytesReturned > outSize || dataReceived > a.dataSize)
        return TAnswer::Broken;
    if (a.dataSize > dataReceived &&
        ReadExact(fd_, out + dataReceived, a.dataSize - dataReceived, timeoutMs_) != TIoStatus::Ok)
        return TAnswer::Broken;
    // A transfer into the buffer that counts more bytes than it brought would
    // pass off what the buffer held before as data: it failed. The framing is
    // intact, so the connection stays.
    if (!sendsOutBuffer && a.bytesReturned > a.dataSize)
        return TAnswer::Failed;
    bytesReturned = a.bytesReturned;
    return a.ok != 0 ? TAnswer::Ok : TAnswer::Failed;
}

bool TSocketTransport::Call(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                            std::size_t outSize, std::uint32_t& bytesReturned)
{
    bytesReturned = 0;
    const bool endsStreamRead = EndsStreamRead(code, in, inSize, out, outSize);
    if (endsStreamRead)
        if (const auto ok = CallPastStreamRead(code, in, inSize))
            return *ok;
    // One request and its answer must not interleave with another thread's.
    std::lock_guard<TTurnLock> g(lock_);
    // An abort that found no read waiting now has its turn: a stream read
    // that took the turn before it has already failed (see below).
    const TAbortQueued abortDone{endsStreamRead ? this : nullptr};
    if (dropped_ || inSize > MaxTransferBytes || outSize > MaxTransferBytes)
        return false;
    const bool sendsOutBuffer = (code & 3u) == 1u && out != nullptr;
    const auto inBytes = static_cast<std::uint32_t>(in ? inSize : 0);
    const auto outBytes = static_cast<std::uint32_t>(out ? outSize : 0);
    const bool streamRead = IsStreamRead(code, in, inSize);
    // A call that times out or breaks the framing leaves the stream out of step
    // with the device, so the connection is given up; the owner then sees the
    // device as removed.
    bool written;
    if (streamRead) {
        std::lock_guard<std::mutex> s(streamLock_);
        // An abort of the pipe waits for the turn this read holds: the read
        // fails as an aborted one would, rather than waiting for its block
        // with the abort behind it.
        if (abortsQueued_ > 0)
            return false;
        written = WriteRequest(code, in, inBytes, out, outBytes, sendsOutBuffer);
        streamReadOpen_ = written;
    } else {
        written = WriteRequest(code, in, inBytes, out, outBytes, sendsOutBuffer);
    }
    if (!written) {
        Drop();
        return false;
    }
    // A stream read's answer may be followed by that of a call made past it,
    // whose bytes its buffer must not take.
    const TAnswer a =
        ReadAnswer(out, outBytes, sendsOutBuffer, streamRead, false, bytesReturned, streamRead ? -1 : timeoutMs_);
    if (a == TAnswer::Broken)
        Drop();
    if (streamRead)
        EndStreamRead(a != TAnswer::Broken);
    return a == TAnswer::Ok;
}

std::optional<bool> TSocketTransport::CallPastStreamRead(std::uint32_t code, const std::uint8_t* in, std::size_t inSize)
{
    std::lock_guard<std::mutex> caller(pastCaller_);
    std::unique_lock<std::mutex> s(streamLock_);
    if (!streamReadOpen_) {
        // It takes its turn as any call; until it has had it, no stream read
        // starts (a read taking the turn first would hold it for a block).
        ++abortsQueued_;
        return std::nullopt;
    }
    if (dropped_ || inSize > MaxTransferBytes ||
        !WriteRequest(code, in, static_cast<std::uint32_t>(inSize), nullptr, 0, false)) {
        Drop();
        return false;
    }
    pastPending_ = true;
    const auto answered = [&] { return !pastPending_; };
    if (!pastAnswered_.wait_for(s, std::chrono::milliseconds(timeoutMs_), answered)) {
        // Neither the read nor the abort was answered: the device does not
        // answer. Giving the connection up also ends the read's wait.
        Drop();
        pastAnswered_.wait(s, answered);
    }
    return pastOk_;
}

TSocketTransport::TAbortQueued::~TAbortQueued()
{
    if (!t)
        return;
    std::lock_guard<std::mutex> s(t->streamLock_);
    --t->abortsQueued_;
}

void TSocketTransport::EndStreamRead(bool framingIntact)
{
    std::lock_guard<std::mutex> s(streamLock_);
    streamReadOpen_ = false;
    if (!pastPending_)
        return;
    pastOk_ = false;
    if (framingIntact) {
        std::uint32_t returned = 0;
        const TAnswer a = ReadAnswer(nullptr, 0, false, false, false, returned, timeoutMs_);
        if (a == TAnswer::Broken)
            Drop();
        pastOk_ = a == TAnswer::Ok;
    }
    pastPending_ = false;
    pastAnswered_.notify_all();
}

IUsbTransport::TPiecesResult TSocketTransport::CallPieces(std::uint32_t code, const std::uint8_t* in,
                                                          std::size_t inSize, std::uint8_t* out, std::size_t total,
                                                          std::size_t piece, std::size_t& received,
                                                          std::span<TLeadCall> lead)
{
    // The pieces of one read and their answers must not interleave with
    // another thread's calls.
    std::lock_guard<TTurnLock> g(lock_);
    received = 0;
    for (TLeadCall& c : lead) {
        c.ok = false;
        c.bytesReturned = 0;
    }
    if (dropped_ || inSize > MaxTransferBytes || piece == 0 || !out || lead.size() > MaxLeadCalls)
        return TPiecesResult::Failed;
    for (const TLeadCall& c : lead)
        if (c.inSize > MaxTransferBytes || c.outSize > MaxTransferBytes)
            return TPiecesResult::Failed;
    piece = std::min<std::size_t>(piece, MaxTransferBytes);
    const auto inBytes = static_cast<std::uint32_t>(in ? inSize : 0);

    // The sizes asked for by the requests on the wire, oldest first. Each
    // answer's data lands where the data before it ended, so a short piece
    // moves the next ones up, as when one piece is asked for after the other.
    std::array<std::uint32_t, MaxPiecesInFlight> asked{};
    std::size_t oldest = 0;
    std::size_t open = 0;
    std::size_t outstanding = 0;
    TPiecesResult result = TPiecesResult::Done;
    // The requests that go out together, in one write: the lead calls (the
    // first time) and the pieces' requests.
    std::array<std::array<std::uint8_t, RequestHeaderBytes>, MaxLeadCalls + MaxPiecesInFlight> headers;
    std::array<iovec, 3 * MaxLeadCalls + 2 * MaxPiecesInFlight> requests;
    std::size_t written = 0;
    for (const TLeadCall& c : lead) {
        const bool sendsOutBuffer = (c.code & 3u) == 1u && c.out != nullptr;
        const auto leadIn = static_cast<std::uint32_t>(c.in ? c.inSize : 0);
        const auto leadOut = static_cast<std::uint32_t>(c.out ? c.outSize : 0);
        auto& header = headers[written / 3];
        EncodeRequestHeader({c.code, leadIn, leadOut, sendsOutBuffer ? leadOut : 0}, header.data());
        requests[written++] = {header.data(), RequestHeaderBytes};
        requests[written++] = {const_cast<std::uint8_t*>(c.in), leadIn};
        requests[written++] = {c.out, sendsOutBuffer ? leadOut : 0};
    }
    bool leadAnswered = lead.empty();
    std::size_t answered = lead.size();
    for (;;) {
        // More requests only while every answer so far was good.
        std::size_t added = 0;
        while (result == TPiecesResult::Done && open < static_cast<std::size_t>(piecesInFlight_) &&
               received + outstanding < total) {
            const auto n = static_cast<std::uint32_t>(std::min(piece, total - received - outstanding));
            // The data lands in the caller's buffer, never beyond total.
            auto& header = headers[lead.size() + added];
            EncodeRequestHeader({code, inBytes, n, 0}, header.data());
            requests[written++] = {header.data(), RequestHeaderBytes};
            requests[written++] = {const_cast<std::uint8_t*>(in), inBytes};
            ++added;
            asked[(oldest + open) % asked.size()] = n;
            ++open;
            outstanding += n;
        }
        if (written > 0 && WriteAllV(fd_, requests.data(), written, timeoutMs_) != TIoStatus::Ok) {
            Drop();
            return TPiecesResult::Failed;
        }
        written = 0;
        // The lead calls' answers come first; what they say is the caller's
        // to judge, as after calls of their own.
        for (std::size_t k = 0; !leadAnswered && k < lead.size(); ++k) {
            TLeadCall& c = lead[k];
            const bool sendsOutBuffer = (c.code & 3u) == 1u && c.out != nullptr;
            const auto leadOut = static_cast<std::uint32_t>(c.out ? c.outSize : 0);
            const TAnswer a = ReadAnswer(c.out, leadOut, sendsOutBuffer, true, k > 0, c.bytesReturned, timeoutMs_);
            if (a == TAnswer::Broken) {
                Drop();
                return TPiecesResult::Failed;
            }
            c.ok = a == TAnswer::Ok;
        }
        leadAnswered = true;
        if (open == 0)
            return result;
        const std::uint32_t n = asked[oldest];
        oldest = (oldest + 1) % asked.size();
        --open;
        outstanding -= n;
        // After a failed piece the answers still on the wire are read (the
        // stream must stay in step) into the place the failed one left.
        std::uint32_t returned = 0;
        const TAnswer a = ReadAnswer(out + received, n, false, open > 0, answered++ > 0, returned, timeoutMs_);
        if (a == TAnswer::Broken) {
            Drop();
            return TPiecesResult::Failed;
        }
        if (result != TPiecesResult::Done)
            continue;
        if (a == TAnswer::Failed)
            result = TPiecesResult::Failed;
        else if (returned == 0)
            result = TPiecesResult::Empty;
        else
            received += returned;
    }
}

bool TSocketTransport::HungUp()
{
    // Only looks: a late answer that another thread's call is about to read
    // stays in place (PeerHungUp peeks), and a call that is merely slow is no
    // removal.
    return dropped_ || PeerHungUp(fd_);
}

std::unique_ptr<IUsbTransport> TSocketTransportOpener::Open(const std::string& path)
{
    return TSocketTransport::Connect(path, timeoutMs_, greetingTimeoutMs_, piecesInFlight_);
}

int TransferTimeoutFromEnvironment()
{
    if (const char* v = std::getenv("QV7_TRANSFER_TIMEOUT_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(v, &end, 10);
        if (end != v && *end == '\0' && ms > 0 && ms <= 600000)
            return static_cast<int>(ms);
    }
    return DefaultTransferTimeoutMs;
}

}  // namespace qv7
