#include "UsbTransport.h"

#include "UsbWire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace qv7 {

using namespace wire;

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
                                                            int greetingTimeoutMs)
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
    std::unique_ptr<TSocketTransport> t(new TSocketTransport(fd, timeoutMs));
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

TSocketTransport::TSocketTransport(int fd, int timeoutMs) : fd_(fd), timeoutMs_(timeoutMs) {}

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

bool TSocketTransport::Call(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                            std::size_t outSize, std::uint32_t& bytesReturned)
{
    // One request and its answer must not interleave with another thread's.
    std::lock_guard<TTurnLock> g(lock_);
    bytesReturned = 0;
    if (dropped_ || inSize > MaxTransferBytes || outSize > MaxTransferBytes)
        return false;
    const bool sendsOutBuffer = (code & 3u) == 1u && out != nullptr;
    TRequestHeader h;
    h.code = code;
    h.inSize = static_cast<std::uint32_t>(in ? inSize : 0);
    h.outSize = static_cast<std::uint32_t>(out ? outSize : 0);
    h.sendSize = sendsOutBuffer ? h.outSize : 0;
    std::uint8_t header[RequestHeaderBytes];
    EncodeRequestHeader(h, header);

    // A call that times out or breaks the framing leaves the stream out of step
    // with the device, so the connection is given up; the owner then sees the
    // device as removed.
    iovec request[] = {{header, sizeof header}, {const_cast<std::uint8_t*>(in), h.inSize}, {out, h.sendSize}};
    if (WriteAllV(fd_, request, std::size(request), timeoutMs_) != TIoStatus::Ok) {
        Drop();
        return false;
    }
    // The device never speaks unasked and this call has the connection to
    // itself, so whatever arrives now is this answer: its header and its data
    // are taken together, straight into the caller's buffer. A bulk write's
    // buffer is what was sent, not a place for answers.
    std::uint8_t answer[AnswerHeaderBytes];
    const std::size_t room = sendsOutBuffer ? 0 : h.outSize;
    iovec first[] = {{answer, sizeof answer}, {out, room}};
    std::size_t received = 0;
    if (ReadSomeV(fd_, first, room ? 2 : 1, timeoutMs_, received) != TIoStatus::Ok ||
        (received < sizeof answer &&
         ReadExact(fd_, answer + received, sizeof answer - received, timeoutMs_) != TIoStatus::Ok)) {
        Drop();
        return false;
    }
    const std::size_t dataReceived = received > sizeof answer ? received - sizeof answer : 0;
    const TAnswerHeader a = DecodeAnswerHeader(answer);
    if (a.dataSize > h.outSize || a.bytesReturned > h.outSize || dataReceived > a.dataSize) {
        Drop();
        return false;
    }
    if (a.dataSize > dataReceived &&
        ReadExact(fd_, out + dataReceived, a.dataSize - dataReceived, timeoutMs_) != TIoStatus::Ok) {
        Drop();
        return false;
    }
    // A transfer into the buffer that counts more bytes than it brought would
    // pass off what the buffer held before as data: it failed. The framing is
    // intact, so the connection stays.
    if (!sendsOutBuffer && a.bytesReturned > a.dataSize)
        return false;
    bytesReturned = a.bytesReturned;
    return a.ok != 0;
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
    return TSocketTransport::Connect(path, timeoutMs_, greetingTimeoutMs_);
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
