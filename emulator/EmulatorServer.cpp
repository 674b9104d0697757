#include "emulator/EmulatorServer.h"

#include "emulator/EmulatorByteOrder.h"
#include "emulator/Qv7DeviceProtocol.h"
#include "instrument/src/usb/DevIoCtl.h"
#include "instrument/src/usb/UsbWire.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

namespace qv7emu {

using namespace qv7::wire;

namespace {

// The rest of a request must follow its first byte within this time.
constexpr int RequestTimeoutMs = 2000;
// Requests up to this size are served from the inbox, larger ones (firmware
// and other bulk writes) from a buffer of their own.
constexpr std::size_t InboxBytes = 64 * 1024;
// The answers to the requests that arrived together go out together, up to
// these limits.
constexpr std::size_t MaxAnswersAtOnce = 32;
constexpr std::size_t MaxAnswerBytesAtOnce = 1u << 20;
// Room in the connection for a host's queued pieces: the device hands over
// all their answers without waiting for the host to read the first.
constexpr int SendBufferBytes = 1 << 20;

}  // namespace

TEmulatorServer::TEmulatorServer(std::shared_ptr<TQv7Device> device, std::string socketPath)
    : device_(std::move(device)), path_(std::move(socketPath))
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path_.empty() || path_.size() >= sizeof(addr.sun_path))
        throw std::runtime_error("socket path too long: " + path_);
    std::memcpy(addr.sun_path, path_.data(), path_.size());
    listen_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listen_)
        throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    ::unlink(path_.c_str());
    if (::bind(listen_.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0 ||
        ::listen(listen_.Get(), 4) < 0)
        throw std::runtime_error("cannot listen on " + path_ + ": " + std::strerror(errno));
    wake_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_)
        throw std::runtime_error("eventfd: " + std::string(std::strerror(errno)));
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TEmulatorServer::~TEmulatorServer()
{
    Stop();
}

void TEmulatorServer::Stop()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_.Get(), &one, sizeof one);
        // A paced stream read can take long at a slow sample clock.
        device_->SetWaitsInterrupted(true);
        thread_.join();
        device_->SetWaitsInterrupted(false);
    }
    if (listen_) {
        listen_.Reset();
        ::unlink(path_.c_str());
    }
}

void TEmulatorServer::DropConnection()
{
    dropRequested_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.Get(), &one, sizeof one);
    // Wait until the server thread has let go of the connection, so that the
    // caller sees the removal in place when this returns.
    while (dropRequested_ && thread_.joinable())
        std::this_thread::yield();
}

void TEmulatorServer::Run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        pollfd fds[3] = {{wake_.Get(), POLLIN, 0}, {listen_.Get(), POLLIN, 0}, {connection_.Get(), POLLIN, 0}};
        const nfds_t count = connection_ ? 3 : 2;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t v;
            [[maybe_unused]] const ssize_t n = ::read(wake_.Get(), &v, sizeof v);
            if (dropRequested_) {
                CloseConnection();
                dropRequested_ = false;
            }
            continue;
        }
        if (fds[1].revents & POLLIN) {
            qv7::TUniqueFd incoming(::accept4(listen_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (incoming) {
                // A handle that was closed a moment ago frees the device even
                // when its end has not been read yet.
                if (connection_ && PeerHungUp(connection_.Get()))
                    CloseConnection();
                const std::uint8_t greeting = connection_ ? DeviceGreetingBusy : DeviceGreetingOpen;
                if (WriteAll(incoming.Get(), &greeting, 1, RequestTimeoutMs) == TIoStatus::Ok && !connection_) {
                    // Best effort: a smaller buffer only makes the device wait.
                    ::setsockopt(incoming.Get(), SOL_SOCKET, SO_SNDBUF, &SendBufferBytes, sizeof SendBufferBytes);
                    connection_ = std::move(incoming);
                    inbox_.resize(InboxBytes);
                    ++accepted_;
                }
            }
        }
        if (count == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
            Serve(connection_.Get());
    }
    CloseConnection();
    dropRequested_ = false;
}

void TEmulatorServer::CloseConnection()
{
    connection_.Reset();
    inboxBegin_ = inboxEnd_ = 0;
    answerCount_ = answerBytes_ = 0;
}

bool TEmulatorServer::SendAnswers(int fd)
{
    std::array<std::array<std::uint8_t, AnswerHeaderBytes>, MaxAnswersAtOnce> headers;
    std::array<iovec, 2 * MaxAnswersAtOnce> pieces;
    for (std::size_t k = 0; k < answerCount_; ++k) {
        const TIoAnswer& a = answers_[k];
        EncodeAnswerHeader({a.Ok ? 1u : 0u, a.BytesReturned, static_cast<std::uint32_t>(a.Data.size())},
                           headers[k].data());
        pieces[2 * k] = {headers[k].data(), AnswerHeaderBytes};
        pieces[2 * k + 1] = {const_cast<std::uint8_t*>(a.Data.data()), a.Data.size()};
    }
    const bool sent = WriteAllV(fd, pieces.data(), 2 * answerCount_, RequestTimeoutMs) == TIoStatus::Ok;
    for (std::size_t k = 0; k < answerCount_; ++k)
        if (answers_[k].Data.capacity() > spares_[k].capacity())
            spares_[k] = std::move(answers_[k].Data);
    answerCount_ = answerBytes_ = 0;
    return sent;
}

bool TEmulatorServer::StreamAbortQueued(int fd)
{
    // Taken in where the requests already in wait, so the order stays; what
    // finds no room here is read when its turn comes.
    if (inboxEnd_ < inbox_.size()) {
        const ssize_t got = ::recv(fd, inbox_.data() + inboxEnd_, inbox_.size() - inboxEnd_, MSG_DONTWAIT);
        if (got > 0)
            inboxEnd_ += static_cast<std::size_t>(got);
    }
    for (std::size_t at = inboxBegin_; inboxEnd_ - at >= RequestHeaderBytes + 4;) {
        const TRequestHeader h = DecodeRequestHeader(inbox_.data() + at);
        if ((h.code == qv7::IOCTL_EZUSB_ABORTPIPE || h.code == qv7::IOCTL_EZUSB_RESETPIPE) && h.inSize >= 4 &&
            GetLe32(inbox_.data() + at + RequestHeaderBytes) == PipeStreamData)
            return true;
        const std::size_t size = RequestHeaderBytes + std::size_t{h.inSize} + h.sendSize;
        if (size > inboxEnd_ - at)
            break;
        at += size;
    }
    return false;
}

// Serves every request that has arrived, in order, and sends their answers
// together: a host that queued several transfers gets all it asked for in one
// go, and the device reads and writes once for them instead of once each.
void TEmulatorServer::Serve(int fd)
{
    if (inboxBegin_ == inboxEnd_)
        inboxBegin_ = inboxEnd_ = 0;
    const ssize_t got = ::recv(fd, inbox_.data() + inboxEnd_, inbox_.size() - inboxEnd_, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        CloseConnection();
        return;
    }
    if (got > 0)
        inboxEnd_ += static_cast<std::size_t>(got);
    while (inboxBegin_ < inboxEnd_) {
        // What is not in the inbox yet is read where it goes; the rest of a
        // request follows its first byte within the time limit.
        std::uint8_t header[RequestHeaderBytes];
        const std::size_t headerHeld = std::min(inboxEnd_ - inboxBegin_, RequestHeaderBytes);
        std::memcpy(header, inbox_.data() + inboxBegin_, headerHeld);
        inboxBegin_ += headerHeld;
        if (headerHeld < RequestHeaderBytes &&
            ReadExact(fd, header + headerHeld, RequestHeaderBytes - headerHeld, RequestTimeoutMs) != TIoStatus::Ok) {
            CloseConnection();
            return;
        }
        const TRequestHeader h = DecodeRequestHeader(header);
        if (h.inSize > MaxTransferBytes || h.outSize > MaxTransferBytes || h.sendSize > h.outSize) {
            CloseConnection();
            return;
        }
        const std::size_t body = std::size_t{h.inSize} + h.sendSize;
        const std::size_t held = std::min(inboxEnd_ - inboxBegin_, body);
        std::span<const std::uint8_t> request;
        std::vector<std::uint8_t> large;
        if (inboxBegin_ + body <= inbox_.size()) {
            // Served in place: the bytes stay put until the next round.
            if (held < body &&
                ReadExact(fd, inbox_.data() + inboxEnd_, body - held, RequestTimeoutMs) != TIoStatus::Ok) {
                CloseConnection();
                return;
            }
            inboxEnd_ += body - held;
            request = {inbox_.data() + inboxBegin_, body};
            inboxBegin_ += body;
        } else {
            large.resize(body);
            std::memcpy(large.data(), inbox_.data() + inboxBegin_, held);
            if (ReadExact(fd, large.data() + held, body - held, RequestTimeoutMs) != TIoStatus::Ok) {
                CloseConnection();
                return;
            }
            request = large;
            inboxBegin_ = inboxEnd_;
        }
        const std::span<const std::uint8_t> in = request.first(h.inSize);
        const std::span<const std::uint8_t> sent = request.subspan(h.inSize);
        if (silent_)
            continue;
        if (answers_.size() <= answerCount_) {
            answers_.resize(answerCount_ + 1);
            spares_.resize(answerCount_ + 1);
        }
        // Sample pieces are made in buffers kept from one round to the next,
        // so that a fetch does not allocate one per piece.
        TIoAnswer& a = answers_[answerCount_];
        a = device_->Call(h.code, in, sent, h.outSize, spares_[answerCount_], [&] { return StreamAbortQueued(fd); });
        if (a.Vanish) {
            // What it answered before it went is on its way.
            SendAnswers(fd);
            CloseConnection();
            return;
        }
        if (a.Data.size() > h.outSize)
            a.Data.resize(h.outSize);
        ++answerCount_;
        answerBytes_ += a.Data.size();
        if ((answerCount_ == MaxAnswersAtOnce || answerBytes_ >= MaxAnswerBytesAtOnce) && !SendAnswers(fd)) {
            CloseConnection();
            return;
        }
    }
    if (answerCount_ > 0 && !SendAnswers(fd))
        CloseConnection();
}

}  // namespace qv7emu
