#include "UsbWire.h"

#include "ByteOrder.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace qv7::wire {

void EncodeRequestHeader(const TRequestHeader& h, std::uint8_t* out)
{
    PutLe32(out, h.code);
    PutLe32(out + 4, h.inSize);
    PutLe32(out + 8, h.outSize);
    PutLe32(out + 12, h.sendSize);
}

TRequestHeader DecodeRequestHeader(const std::uint8_t* in)
{
    return {GetLe32(in), GetLe32(in + 4), GetLe32(in + 8), GetLe32(in + 12)};
}

void EncodeAnswerHeader(const TAnswerHeader& h, std::uint8_t* out)
{
    PutLe32(out, h.ok);
    PutLe32(out + 4, h.bytesReturned);
    PutLe32(out + 8, h.dataSize);
}

TAnswerHeader DecodeAnswerHeader(const std::uint8_t* in)
{
    return {GetLe32(in), GetLe32(in + 4), GetLe32(in + 8)};
}

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, -1 for no limit, 0 when it passed.
int Remaining(bool limited, Clock::time_point deadline)
{
    if (!limited)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

TIoStatus WaitFor(int fd, short events, bool limited, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, Remaining(limited, deadline));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return TIoStatus::Failed;
        }
        if (r == 0)
            return TIoStatus::TimedOut;
        if (p.revents & (events | POLLHUP | POLLERR))
            return TIoStatus::Ok;
        return TIoStatus::Failed;
    }
}

} // namespace

TIoStatus ReadExact(int fd, std::uint8_t* data, std::size_t len, int timeoutMs)
{
    const bool limited = timeoutMs >= 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    std::size_t done = 0;
    while (done < len) {
        const TIoStatus w = WaitFor(fd, POLLIN, limited, deadline);
        if (w != TIoStatus::Ok)
            return w;
        const ssize_t n = ::recv(fd, data + done, len - done, 0);
        if (n == 0)
            return TIoStatus::Closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return errno == ECONNRESET ? TIoStatus::Closed : TIoStatus::Failed;
        }
        done += static_cast<std::size_t>(n);
    }
    return TIoStatus::Ok;
}

TIoStatus WriteAll(int fd, const std::uint8_t* data, std::size_t len, int timeoutMs)
{
    const bool limited = timeoutMs >= 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    std::size_t done = 0;
    while (done < len) {
        const TIoStatus w = WaitFor(fd, POLLOUT, limited, deadline);
        if (w != TIoStatus::Ok)
            return w;
        const ssize_t n = ::send(fd, data + done, len - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return (errno == EPIPE || errno == ECONNRESET) ? TIoStatus::Closed : TIoStatus::Failed;
        }
        done += static_cast<std::size_t>(n);
    }
    return TIoStatus::Ok;
}

bool PeerHungUp(int fd)
{
    pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return r < 0;
    if (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL))
        return true;
    if (p.revents & POLLIN) {
        // The device never speaks unasked; readable means end of stream unless
        // a late answer is waiting, which a peek tells apart.
        std::uint8_t b;
        const ssize_t n = ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    return false;
}

} // namespace qv7::wire
