#include "emulator/EmulatorServer.h"

#include "usb/UsbWire.h"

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
                connection_.Reset();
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
                    connection_.Reset();
                const std::uint8_t greeting = connection_ ? DeviceGreetingBusy : DeviceGreetingOpen;
                if (WriteAll(incoming.Get(), &greeting, 1, RequestTimeoutMs) == TIoStatus::Ok && !connection_) {
                    connection_ = std::move(incoming);
                    ++accepted_;
                }
            }
        }
        if (count == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
            Serve(connection_.Get());
    }
    connection_.Reset();
    dropRequested_ = false;
}

void TEmulatorServer::Serve(int fd)
{
    std::uint8_t header[RequestHeaderBytes];
    if (ReadExact(fd, header, sizeof header, RequestTimeoutMs) != TIoStatus::Ok) {
        connection_.Reset();
        return;
    }
    const TRequestHeader h = DecodeRequestHeader(header);
    if (h.inSize > MaxTransferBytes || h.outSize > MaxTransferBytes || h.sendSize > h.outSize) {
        connection_.Reset();
        return;
    }
    // The pipe number is all most requests carry: it fits in place.
    std::array<std::uint8_t, 16> smallIn;
    std::vector<std::uint8_t> largeIn;
    std::span<std::uint8_t> in;
    if (h.inSize <= smallIn.size()) {
        in = std::span<std::uint8_t>(smallIn).first(h.inSize);
    } else {
        largeIn.resize(h.inSize);
        in = largeIn;
    }
    std::vector<std::uint8_t> sent(h.sendSize);
    iovec request[] = {{in.data(), in.size()}, {sent.data(), sent.size()}};
    if (ReadAllV(fd, request, std::size(request), RequestTimeoutMs) != TIoStatus::Ok) {
        connection_.Reset();
        return;
    }
    if (silent_)
        return;
    // Sample pieces are made in one buffer that goes back and forth, so that
    // a fetch does not allocate one per piece.
    TIoAnswer a = device_->Call(h.code, in, sent, h.outSize, spareData_);
    if (a.Vanish) {
        connection_.Reset();
        return;
    }
    if (a.Data.size() > h.outSize)
        a.Data.resize(h.outSize);
    std::uint8_t answerHeader[AnswerHeaderBytes];
    EncodeAnswerHeader({a.Ok ? 1u : 0u, a.BytesReturned, static_cast<std::uint32_t>(a.Data.size())}, answerHeader);
    iovec answer[] = {{answerHeader, sizeof answerHeader}, {a.Data.data(), a.Data.size()}};
    if (WriteAllV(fd, answer, std::size(answer), RequestTimeoutMs) != TIoStatus::Ok)
        connection_.Reset();
    if (a.Data.capacity() > spareData_.capacity())
        spareData_ = std::move(a.Data);
}

}  // namespace qv7emu
