// Feeds arbitrary answer streams to the socket transport: a device on a real Unix-domain socket
// greets, then sends the fuzz bytes as its answers to every request and closes its side. The
// transport makes the same series of driver calls each time (the pipe table, a bulk read, a bulk
// write, a pipe reset, another read); whatever the stream holds, no call may write beyond its
// output buffer or report more bytes than the buffer holds, and none may wait for its time limit.
//
// Input: bytes 0-1 the output size of the bulk calls (LE, at most 65535), the rest the stream.
#include "instrument/src/usb/DevIoCtl.h"
#include "instrument/src/usb/UsbTransport.h"
#include "instrument/src/usb/UsbWire.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kTimeoutMs = 5000;

// Greets, sends the stream while taking in whatever the host writes, closes its sending side
// and reads on until the host hangs up.
void ServeOne(int listenFd, const std::uint8_t* stream, std::size_t size)
{
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    std::vector<std::uint8_t> out(1 + size);
    out[0] = qv7::wire::DeviceGreetingOpen;
    std::copy_n(stream, size, out.begin() + 1);
    std::size_t sent = 0;
    std::vector<std::uint8_t> sink(65536);
    for (;;) {
        const bool sending = sent < out.size();
        pollfd p{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, kTimeoutMs) <= 0)
            break;
        if (p.revents & POLLIN) {
            const ssize_t n = ::recv(fd, sink.data(), sink.size(), 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
        } else if (p.revents & (POLLHUP | POLLERR)) {
            break;
        }
        if (sending && (p.revents & POLLOUT)) {
            const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                if (sent == out.size())
                    ::shutdown(fd, SHUT_WR);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                break;
            }
        }
    }
    ::close(fd);
}

// The device: a listening socket and one thread that serves one connection per input, made
// once for the whole run (a thread per input would cost more than the input).
class TDevice {
public:
    TDevice()
    {
        char folder[] = "/tmp/fuzz-socket-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        folder_ = folder;
        path_ = folder_ + "/device.sock";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0)
            std::abort();
        thread_ = std::thread([this] { Run(); });
    }
    ~TDevice()
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
        ::close(fd_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    const std::string& Path() const { return path_; }

    // Lets the next connection be served with this stream.
    void Begin(const std::uint8_t* stream, std::size_t size)
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            stream_ = stream;
            size_ = size;
            pending_ = true;
        }
        changed_.notify_all();
    }
    // Waits until that connection has ended.
    void End()
    {
        std::unique_lock<std::mutex> g(lock_);
        changed_.wait(g, [this] { return !pending_; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> g(lock_);
        for (;;) {
            changed_.wait(g, [this] { return quit_ || pending_; });
            if (quit_)
                return;
            g.unlock();
            ServeOne(fd_, stream_, size_);
            g.lock();
            pending_ = false;
            changed_.notify_all();
        }
    }

    std::string folder_;
    std::string path_;
    int fd_ = -1;
    std::mutex lock_;
    std::condition_variable changed_;
    const std::uint8_t* stream_ = nullptr;
    std::size_t size_ = 0;
    bool pending_ = false;
    bool quit_ = false;
    std::thread thread_;
};

void Check(qv7::IUsbTransport& t, std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::size_t outSize)
{
    // Exactly the size asked for, so that AddressSanitizer sees a write past it.
    std::vector<std::uint8_t> out(outSize, 0x5A);
    std::uint32_t returned = 0xFFFFFFFF;
    t.Call(code, in, inSize, outSize ? out.data() : nullptr, outSize, returned);
    if (returned > outSize)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TDevice device;
    if (size < 2)
        return 0;
    const std::size_t bulk = static_cast<std::size_t>(data[0] | (data[1] << 8));
    device.Begin(data + 2, size - 2);
    const auto start = std::chrono::steady_clock::now();
    {
        auto t = qv7::TSocketTransport::Connect(device.Path(), kTimeoutMs);
        if (t) {
            const std::uint8_t pipe4[4] = {4, 0, 0, 0};
            const std::uint8_t pipe1[4] = {1, 0, 0, 0};
            Check(*t, qv7::IOCTL_EZUSB_GET_PIPE_INFO, nullptr, 0, 1024);
            Check(*t, qv7::IOCTL_EZUSB_BULK_READ, pipe4, sizeof pipe4, bulk);
            Check(*t, qv7::IOCTL_EZUSB_BULK_WRITE, pipe1, sizeof pipe1, bulk);
            Check(*t, qv7::IOCTL_EZUSB_RESETPIPE, pipe4, sizeof pipe4, 0);
            Check(*t, qv7::IOCTL_EZUSB_BULK_READ, pipe4, sizeof pipe4, 8);
            (void)t->HungUp();
        }
    }
    device.End();
    // The device always ends its stream, so running into the time limit is a framing fault.
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kTimeoutMs))
        std::abort();
    return 0;
}
