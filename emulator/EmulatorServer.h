#pragma once
// Serves one emulated oscilloscope on a Unix-domain socket: the device path of
// the library. One connection is the device's one open handle; a second
// connection while it is held gets the busy greeting. Closing the connection
// from this side is the device's removal as the library sees it.

#include "emulator/Qv7Device.h"
#include "instrument/src/base/UniqueFd.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv7emu {

class TEmulatorServer {
public:
    // Binds and listens at once (throws std::runtime_error when it cannot);
    // the device answers from then on.
    TEmulatorServer(std::shared_ptr<TQv7Device> device, std::string socketPath);
    ~TEmulatorServer();
    TEmulatorServer(const TEmulatorServer&) = delete;
    TEmulatorServer& operator=(const TEmulatorServer&) = delete;

    const std::string& Path() const { return path_; }
    TQv7Device& Device() { return *device_; }

    // Ends the open connection, if any, as an unplugged device would.
    void DropConnection();
    // Stops serving: the connection ends, the socket file is removed.
    void Stop();
    // Accepts and greets, but never answers a call: a hung device.
    void SetSilent(bool silent) { silent_ = silent; }
    int ConnectionsAccepted() const { return accepted_; }

private:
    void Run(std::stop_token stop);
    void Serve(int fd);
    bool SendAnswers(int fd);
    // Whether an abort or reset of the streaming pipe has arrived behind the
    // request being served; takes in what has arrived meanwhile.
    bool StreamAbortQueued(int fd);
    void CloseConnection();

    std::shared_ptr<TQv7Device> device_;
    std::string path_;
    qv7::TUniqueFd listen_;
    qv7::TUniqueFd wake_;
    // The server thread's alone: the connection, the requests read from it
    // and not yet served (inbox_[inboxBegin_, inboxEnd_)), the answers made
    // and not yet sent, and the buffers they reuse from one round to the next.
    qv7::TUniqueFd connection_;
    std::vector<std::uint8_t> inbox_;
    std::size_t inboxBegin_ = 0;
    std::size_t inboxEnd_ = 0;
    std::vector<TIoAnswer> answers_;
    std::vector<std::vector<std::uint8_t>> spares_;
    std::size_t answerCount_ = 0;
    std::size_t answerBytes_ = 0;
    std::atomic<bool> silent_{false};
    std::atomic<bool> dropRequested_{false};
    std::atomic<int> accepted_{0};
    std::jthread thread_;
};

}  // namespace qv7emu
