/*
 * Encodes and decodes the fixed little-endian headers of the socket framing, and moves bytes over
 * the socket against a deadline. The vector transfers first try recvmsg or sendmsg with
 * MSG_DONTWAIT and only poll when the call would block. After each partial transfer they advance
 * the iovec array in place, and the single-buffer forms wrap one iovec around them. One deadline
 * is fixed when a transfer starts, so every wait inside it shares that deadline. PeerHungUp looks,
 * without waiting, for an ended connection; it peeks so that it never takes a late answer away
 * from its reader.
 */
#include "usb/UsbWire.h"

#include "base/ByteOrder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <chrono>

namespace qv7::wire {

void EncodeRequestHeader(const TRequestHeader& h, std::uint8_t* out)
{
    // The offsets 0, 4, 8 and 12 fill the 16 bytes of RequestHeaderBytes, each value little-endian
    // whatever the host order.
    PutLe32(out, h.code);
    PutLe32(out + 4, h.inSize);
    PutLe32(out + 8, h.outSize);
    PutLe32(out + 12, h.sendSize);
}

TRequestHeader DecodeRequestHeader(const std::uint8_t* in)
{
    // Brace initialisation follows declaration order (code, inSize, outSize, sendSize), which
    // matches the encoder's offsets.
    return {GetLe32(in), GetLe32(in + 4), GetLe32(in + 8), GetLe32(in + 12)};
}

void EncodeAnswerHeader(const TAnswerHeader& h, std::uint8_t* out)
{
    // The three values at 0, 4 and 8 fill the 12 bytes of AnswerHeaderBytes.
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
    // The remaining time is truncated to whole milliseconds: 0.7 ms left gives 0, so poll only
    // checks and does not wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline must give 0 and not a negative number, because a negative poll timeout
    // means waiting without limit.
    return left > 0 ? static_cast<int>(left) : 0;
}

TIoStatus WaitFor(int fd, short events, bool limited, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // Remaining is worked out again on each pass, so a wait interrupted by a signal does not
        // restart the full time.
        const int r = ::poll(&p, 1, Remaining(limited, deadline));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return TIoStatus::Failed;
        }
        if (r == 0)
            return TIoStatus::TimedOut;
        // A hangup or error counts as Ok, so that the caller's next recvmsg or sendmsg meets the
        // end or the error and reports it; any other event, such as POLLNVAL, is Failed.
        if (p.revents & (events | POLLHUP | POLLERR))
            return TIoStatus::Ok;
        return TIoStatus::Failed;
    }
}

}  // namespace

TIoStatus ReadExact(int fd, std::uint8_t* data, std::size_t len, int timeoutMs)
{
    iovec v{data, len};
    return ReadAllV(fd, &v, 1, timeoutMs);
}

TIoStatus WriteAll(int fd, const std::uint8_t* data, std::size_t len, int timeoutMs)
{
    // iovec holds a non-const pointer; sendmsg only reads through it.
    iovec v{const_cast<std::uint8_t*>(data), len};
    return WriteAllV(fd, &v, 1, timeoutMs);
}

namespace {

// Steps over n transferred bytes; answers false once every piece is done.
bool Advance(iovec*& pieces, std::size_t& count, std::size_t n)
{
    // Drops the pieces that n covers completely. For example, pieces of 16 and 100 bytes with n =
    // 20 leave the second piece 4 bytes in, with 96 left.
    while (count > 0 && n >= pieces->iov_len) {
        n -= pieces->iov_len;
        ++pieces;
        --count;
    }
    if (count == 0)
        return false;
    // Here n is smaller than the front piece's length, so the front piece stays non-empty.
    pieces->iov_base = static_cast<std::uint8_t*>(pieces->iov_base) + n;
    pieces->iov_len -= n;
    return true;
}

// Drops the empty pieces at the front, so that a transfer of nothing is done at once.
void SkipEmpty(iovec*& pieces, std::size_t& count)
{
    while (count > 0 && pieces->iov_len == 0) {
        ++pieces;
        --count;
    }
}

}  // namespace

// The transfer is tried first and the wait comes only when it would block:
// on a busy connection the bytes are usually there (or the room is), and a
// poll before every call would double the system calls of a transfer.
TIoStatus ReadAllV(int fd, iovec* pieces, std::size_t count, int timeoutMs)
{
    const bool limited = timeoutMs >= 0;
    // The deadline is fixed once, so a transfer of many partial reads still ends within timeoutMs
    // in total.
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    SkipEmpty(pieces, count);
    while (count > 0) {
        msghdr m{};
        m.msg_iov = pieces;
        m.msg_iovlen = count;
        const ssize_t n = ::recvmsg(fd, &m, MSG_DONTWAIT);
        // The front piece is never empty here, so 0 bytes can only mean that the peer ended the
        // stream.
        if (n == 0)
            return TIoStatus::Closed;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                const TIoStatus w = WaitFor(fd, POLLIN, limited, deadline);
                if (w != TIoStatus::Ok)
                    return w;
                continue;
            }
            // A reset is reported as Closed, the same as an orderly end, so callers see both as
            // the connection gone.
            return errno == ECONNRESET ? TIoStatus::Closed : TIoStatus::Failed;
        }
        if (!Advance(pieces, count, static_cast<std::size_t>(n)))
            break;
    }
    return TIoStatus::Ok;
}

TIoStatus ReadSomeV(int fd, iovec* pieces, std::size_t count, int timeoutMs, std::size_t& received, bool probablyThere)
{
    received = 0;
    const bool limited = timeoutMs >= 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    // Only the first pass may skip the wait, when probablyThere is set; every later pass waits,
    // because the try before it found nothing.
    for (bool wait = !probablyThere;; wait = true) {
        if (wait) {
            const TIoStatus w = WaitFor(fd, POLLIN, limited, deadline);
            if (w != TIoStatus::Ok)
                return w;
        }
        msghdr m{};
        m.msg_iov = pieces;
        m.msg_iovlen = count;
        // Takes whatever is queued, up to the room the pieces have, in one call. The pieces are
        // not advanced; the caller goes by received.
        const ssize_t n = ::recvmsg(fd, &m, MSG_DONTWAIT);
        if (n == 0)
            return TIoStatus::Closed;
        if (n > 0) {
            received = static_cast<std::size_t>(n);
            return TIoStatus::Ok;
        }
        // EINTR and EAGAIN loop back to the wait. EAGAIN after a probablyThere try just means the
        // bytes had not come yet.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno == ECONNRESET ? TIoStatus::Closed : TIoStatus::Failed;
    }
}

TIoStatus WriteAllV(int fd, iovec* pieces, std::size_t count, int timeoutMs)
{
    const bool limited = timeoutMs >= 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    SkipEmpty(pieces, count);
    while (count > 0) {
        msghdr m{};
        m.msg_iov = pieces;
        m.msg_iovlen = count;
        // With MSG_NOSIGNAL, writing to a closed peer gives EPIPE, reported as Closed, instead of
        // raising SIGPIPE.
        const ssize_t n = ::sendmsg(fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                const TIoStatus w = WaitFor(fd, POLLOUT, limited, deadline);
                if (w != TIoStatus::Ok)
                    return w;
                continue;
            }
            return (errno == EPIPE || errno == ECONNRESET) ? TIoStatus::Closed : TIoStatus::Failed;
        }
        if (!Advance(pieces, count, static_cast<std::size_t>(n)))
            break;
    }
    return TIoStatus::Ok;
}

bool PeerHungUp(int fd)
{
    // POLLRDHUP reports that the peer has shut its writing side even when the socket otherwise
    // only shows readable.
    pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    // 0 means nothing is pending, so the connection is open; a poll error other than EINTR counts
    // as hung up.
    if (r <= 0)
        return r < 0;
    if (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL))
        return true;
    if (p.revents & POLLIN) {
        // The device never speaks unasked; readable means end of stream unless
        // a late answer is waiting, which a peek tells apart.
        std::uint8_t b;
        const ssize_t n = ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        // 0 bytes is end of stream. A byte waiting is a late answer and not a hangup; the peek
        // leaves it queued for its reader.
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    return false;
}

}  // namespace qv7::wire
