// The proxy in front of the oscilloscope's socket keeps the order in which a
// client lets go of the device and opens it again: the device, which has one
// open handle, must see the old connection end before the new one arrives.
#include "tracer/tests/support/SocketProxy.h"

#include "testsupport/BenchProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

using gx514test::TSocketProxy;

class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }
    void Reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

sockaddr_un AddressOf(const std::string& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    return a;
}

int Listening(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = AddressOf(path);
    if (fd >= 0 && (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int Connected(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = AddressOf(path);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Ready(int fd, short events, int limitMs)
{
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, limitMs) == 1 && (p.revents & events);
}

bool HungUp(int fd)
{
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

constexpr int LimitMs = 5000;

// One client through a fresh proxy: its last words still on their way (the
// device reads slowly) when it closes and connects again. The device must see
// the old connection end, with all it carried, before the new one arrives,
// which then reaches it too.
void CloseAndConnectAgain()
{
    testsupport::TTempFolder folder;
    const std::string devicePath = folder.File("device.sock");
    const std::string proxyPath = folder.File("proxy.sock");
    TFd device(Listening(devicePath));
    ASSERT_GE(device.Get(), 0);
    TSocketProxy proxy(proxyPath, devicePath);
    ASSERT_TRUE(proxy.Valid());

    TFd first(Connected(proxyPath));
    ASSERT_GE(first.Get(), 0);
    ASSERT_TRUE(Ready(device.Get(), POLLIN, LimitMs));
    TFd firstAtDevice(::accept4(device.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(firstAtDevice.Get(), 0);

    // Written until the proxy takes no more: the way to the device is full.
    ASSERT_EQ(::fcntl(first.Get(), F_SETFL, O_NONBLOCK), 0);
    std::array<char, 4096> block{};
    std::size_t sent = 0;
    do {
        ssize_t n;
        while ((n = ::write(first.Get(), block.data(), block.size())) > 0)
            sent += std::size_t(n);
        ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
    } while (Ready(first.Get(), POLLOUT, 50));
    first.Reset();
    TFd second(Connected(proxyPath));
    ASSERT_GE(second.Get(), 0);

    // The device reads in small pieces and looks for a new connection before each.
    std::size_t received = 0;
    while (!Ready(device.Get(), POLLIN, 0)) {
        ASSERT_TRUE(Ready(firstAtDevice.Get(), POLLIN, LimitMs)) << received << " of " << sent;
        const ssize_t n = ::read(firstAtDevice.Get(), block.data(), block.size());
        ASSERT_GE(n, 0);
        if (n == 0) {
            ASSERT_TRUE(Ready(device.Get(), POLLIN, LimitMs));
            break;
        }
        received += std::size_t(n);
    }
    EXPECT_TRUE(HungUp(firstAtDevice.Get()))
        << "new connection while the old one was open, " << received << " of " << sent << " bytes through";
    ssize_t n;
    while ((n = ::read(firstAtDevice.Get(), block.data(), block.size())) > 0)
        received += std::size_t(n);
    EXPECT_EQ(received, sent);

    TFd secondAtDevice(::accept4(device.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(secondAtDevice.Get(), 0);
    ASSERT_EQ(::write(second.Get(), "Q", 1), 1);
    char answer = 0;
    ASSERT_TRUE(Ready(secondAtDevice.Get(), POLLIN, LimitMs));
    ASSERT_EQ(::read(secondAtDevice.Get(), &answer, 1), 1);
    EXPECT_EQ(answer, 'Q');
}

}  // namespace

// Whether the proxy sees the hang-up and the new connection in one round
// depends on its thread's timing: several rounds make that case certain.
TEST(SocketProxyTest, ANewConnectionReachesTheDeviceAfterTheClosedOneEnded)
{
    for (int round = 0; round < 8 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        CloseAndConnectAgain();
    }
}
