#include "tracer/tests/support/EmulatedScope.h"

#include "emulator/EepromImageBuilder.h"
#include "emulator/EmulatorServer.h"
#include "emulator/Qv7Device.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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

// Passes every connection to the device, byte for byte; before every
// connection after the first it runs a step, so that what the library's
// search finds changes before the device is opened for use.
class TOpeningProxy {
public:
    TOpeningProxy(const std::string& path, std::string device, std::function<void()> beforeLater)
        : device_(std::move(device)), beforeLater_(std::move(beforeLater)), listen_(::socket(AF_UNIX, SOCK_STREAM, 0))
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
            // Before the device greets: the library's opening waits for that.
            if (accepted++ > 0)
                beforeLater_();
            TFd device(::socket(AF_UNIX, SOCK_STREAM, 0));
            const sockaddr_un a = Address(device_);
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

    std::string device_;
    std::function<void()> beforeLater_;
    TFd listen_;
    std::jthread thread_;  // last: stops before the socket closes
};

}  // namespace

struct TEmulatedScope::TImpl {
    std::filesystem::path folder;
    std::unique_ptr<qv7emu::TEmulatorServer> server;
    std::unique_ptr<TOpeningProxy> proxy;
    std::string path;
    std::string firmware;
    ~TImpl()
    {
        proxy.reset();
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
    if (inputs.FirmwareGoneAfterSearch) {
        const std::filesystem::path firmware = impl_->folder / "firmware";
        std::filesystem::create_directory(firmware);
        for (const auto& file : std::filesystem::directory_iterator(GX514_TEST_FIRMWARE_DIR))
            std::filesystem::copy(file.path(), firmware / file.path().filename());
        impl_->firmware = firmware.string() + "/";
        impl_->path = (impl_->folder / "proxy.sock").string();
        impl_->proxy = std::make_unique<TOpeningProxy>(impl_->path, impl_->server->Path(), [firmware] {
            std::error_code ec;
            for (const auto& file : std::filesystem::directory_iterator(firmware, ec))
                std::filesystem::remove(file.path(), ec);
        });
    }
}

TEmulatedScope::~TEmulatedScope() = default;

std::string TEmulatedScope::Path() const
{
    return impl_->path;
}

std::string TEmulatedScope::FirmwareFolder() const
{
    return impl_->firmware;
}

}  // namespace gx514test
