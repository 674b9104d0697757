#pragma once
// A proxy in front of the oscilloscope's socket, on a thread of its own (the
// library waits for its answers on the GUI thread). Cut, it closes every
// connection and closes each new one at once, as an unplugged device leaves
// the library; restored, it forwards again. The device has one open handle:
// a client that closed its connection before it opened the next one has let
// go of the device first, through the proxy as without it.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace gx514test {

class TSocketProxy {
public:
    TSocketProxy(const std::string& listenPath, const std::string& targetPath) : target_(targetPath)
    {
        ::unlink(listenPath.c_str());
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un a = Address(listenPath);
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 4) != 0)
            return;
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ >= 0)
            thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    }
    ~TSocketProxy()
    {
        if (thread_.joinable()) {
            thread_.request_stop();
            Wake();
            thread_.join();
        }
        for (int fd : {listen_, wake_})
            if (fd >= 0)
                ::close(fd);
    }
    TSocketProxy(const TSocketProxy&) = delete;
    TSocketProxy& operator=(const TSocketProxy&) = delete;

    bool Valid() const { return thread_.joinable(); }
    void Cut()
    {
        cut_ = true;
        Wake();
    }
    void Restore() { cut_ = false; }
    // Connections the library tried while the proxy was cut.
    int AttemptsWhileCut() const { return attempts_; }

private:
    struct TPair {
        int Client = -1, Upstream = -1;
    };

    static sockaddr_un Address(const std::string& path)
    {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        return a;
    }
    void Wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }
    static void Close(TPair& p)
    {
        ::close(p.Client);
        ::close(p.Upstream);
        p = {};
    }
    // Everything that can be read from `from` goes to `to`; false at its end.
    static bool Forward(int from, int to)
    {
        char buf[65536];
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n <= 0)
            return false;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buf + done, std::size_t(n - done));
            if (w <= 0)
                return false;
            done += w;
        }
        return true;
    }

    // A client that has hung up ends its pair, what it sent last passed on.
    static void EndIfHungUp(TPair& p)
    {
        pollfd c{p.Client, POLLRDHUP, 0};
        if (p.Client < 0 || ::poll(&c, 1, 0) != 1 || !(c.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            return;
        while (Forward(p.Client, p.Upstream)) {
        }
        Close(p);
    }

    void Run(std::stop_token stop)
    {
        std::vector<TPair> pairs;
        while (!stop.stop_requested()) {
            if (cut_)
                for (TPair& p : pairs)
                    Close(p);
            std::erase_if(pairs, [](const TPair& p) { return p.Client < 0; });
            std::vector<pollfd> fds{{wake_, POLLIN, 0}, {listen_, POLLIN, 0}};
            for (const TPair& p : pairs) {
                fds.push_back({p.Client, POLLIN, 0});
                fds.push_back({p.Upstream, POLLIN, 0});
            }
            // Pairs accepted below have no entry in fds yet; they are polled from the next round.
            const std::size_t polled = pairs.size();
            if (::poll(fds.data(), fds.size(), 1000) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                std::uint64_t v = 0;
                [[maybe_unused]] const ssize_t n = ::read(wake_, &v, sizeof v);
            }
            if (fds[1].revents & POLLIN) {
                // The hang-up and the next connection can come in one round:
                // the device must see the old handle go before the new one.
                for (TPair& p : pairs)
                    EndIfHungUp(p);
                const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    const int upstream = cut_ ? -1 : ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    const sockaddr_un a = Address(target_);
                    if (upstream >= 0 && ::connect(upstream, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
                        pairs.push_back({client, upstream});
                    } else {
                        if (cut_)
                            ++attempts_;
                        ::close(client);
                        if (upstream >= 0)
                            ::close(upstream);
                    }
                }
            }
            for (std::size_t i = 0; i < polled; ++i) {
                if (pairs[i].Client < 0)
                    continue;
                const pollfd& c = fds[2 + 2 * i];
                const pollfd& u = fds[3 + 2 * i];
                bool open = true;
                if (c.revents & (POLLIN | POLLHUP | POLLERR))
                    open = Forward(pairs[i].Client, pairs[i].Upstream);
                if (open && (u.revents & (POLLIN | POLLHUP | POLLERR)))
                    open = Forward(pairs[i].Upstream, pairs[i].Client);
                if (!open)
                    Close(pairs[i]);
            }
        }
        for (TPair& p : pairs)
            if (p.Client >= 0)
                Close(p);
    }

    std::string target_;
    int listen_ = -1;
    int wake_ = -1;
    std::atomic<bool> cut_{false};
    std::atomic<int> attempts_{0};
    // Last: the thread uses everything above.
    std::jthread thread_;
};

}  // namespace gx514test
