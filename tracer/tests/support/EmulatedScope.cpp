#include "tracer/tests/support/EmulatedScope.h"

#include "emulator/EepromImageBuilder.h"
#include "emulator/EmulatorServer.h"
#include "emulator/Qv7Device.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace gx514test {

namespace {

class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFd(TFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    TFd& operator=(TFd&&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

sockaddr_un Address(const std::string& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path)
        throw std::runtime_error("socket path too long");
    std::copy(path.begin(), path.end(), a.sun_path);
    return a;
}

// Hands the first connection to one device and every later one to another,
// byte for byte, so that one device path answers the library's search and
// its opening for use differently.
class TSwitchingProxy {
public:
    TSwitchingProxy(const std::string& path, std::string first, std::string later)
        : first_(std::move(first)), later_(std::move(later)), listen_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        const sockaddr_un a = Address(path);
        if (listen_.Get() < 0 || ::bind(listen_.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_.Get(), 4) != 0)
            throw std::runtime_error("proxy socket failed");
        thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    }

private:
    void Run(std::stop_token stop)
    {
        std::vector<std::jthread> pipes;
        int accepted = 0;
        while (!stop.stop_requested()) {
            pollfd p{listen_.Get(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            TFd client(::accept(listen_.Get(), nullptr, nullptr));
            if (client.Get() < 0)
                continue;
            TFd device(::socket(AF_UNIX, SOCK_STREAM, 0));
            const sockaddr_un a = Address(accepted++ == 0 ? first_ : later_);
            if (::connect(device.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
                continue;
            pipes.emplace_back([c = std::move(client), d = std::move(device)](std::stop_token s) { Pipe(s, c, d); });
        }
    }

    static void Pipe(std::stop_token stop, const TFd& a, const TFd& b)
    {
        pollfd p[2] = {{a.Get(), POLLIN, 0}, {b.Get(), POLLIN, 0}};
        char buffer[65536];
        while (!stop.stop_requested()) {
            if (::poll(p, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
                if (n <= 0)
                    return;  // either end closed: the other one closes with the pipe
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(p[1 - i].fd, buffer + done, size_t(n - done));
                    if (w <= 0)
                        return;
                    done += w;
                }
            }
        }
    }

    std::string first_, later_;
    TFd listen_;
    std::jthread thread_;  // last: stops before the socket closes
};

}  // namespace

struct TEmulatedScope::TImpl {
    std::filesystem::path folder;
    std::unique_ptr<qv7emu::TEmulatorServer> server;
    std::unique_ptr<qv7emu::TEmulatorServer> failing;
    std::unique_ptr<TSwitchingProxy> proxy;
    std::string path;
    ~TImpl()
    {
        proxy.reset();
        failing.reset();
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

TEmulatedScope::TEmulatedScope(const TScopeInputs& inputs) : impl_(std::make_unique<TImpl>())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "gx514-scope-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    impl_->folder = pattern;

    qv7emu::TEepromOptions eeprom;
    eeprom.SerialNumber = inputs.SerialNumber;
    eeprom.CalibrationDate = {std::uint16_t(inputs.CalibrationYear), std::uint16_t(inputs.CalibrationMonth),
                              std::uint16_t(inputs.CalibrationDay), 12, 0};
    qv7emu::TDeviceOptions options = qv7emu::DeviceOptionsFor(eeprom);
    options.Signals.Dc = inputs.Dc;
    options.Signals.ExternalPeriodMs = inputs.ExternalPeriodMs;
    auto device = std::make_shared<qv7emu::TQv7Device>(qv7emu::BuildEepromContent(eeprom), options);
    impl_->server = std::make_unique<qv7emu::TEmulatorServer>(device, (impl_->folder / "qv7.sock").string());
    impl_->path = impl_->server->Path();
    if (inputs.EepromFailsAfterSearch) {
        qv7emu::TEepromOptions garbled = eeprom;
        garbled.Password = "not the library's";  // deciphers to garbage: the checksum fails
        auto bad = std::make_shared<qv7emu::TQv7Device>(qv7emu::BuildEepromContent(garbled), options);
        impl_->failing = std::make_unique<qv7emu::TEmulatorServer>(bad, (impl_->folder / "bad.sock").string());
        impl_->path = (impl_->folder / "proxy.sock").string();
        impl_->proxy = std::make_unique<TSwitchingProxy>(impl_->path, impl_->server->Path(), impl_->failing->Path());
    }
}

TEmulatedScope::~TEmulatedScope() = default;

std::string TEmulatedScope::Path() const
{
    return impl_->path;
}

}  // namespace gx514test
