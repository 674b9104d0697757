#pragma once
// The path from a driver call to the device. The first transport is a
// Unix-domain socket to an emulated oscilloscope; a transport for real hardware
// can be added behind the same interface.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace qv7 {

class IUsbTransport {
public:
    virtual ~IUsbTransport() = default;
    // One driver call. For "in direct" control codes the output buffer also
    // carries the data to the device (a bulk write). bytesReturned is always set.
    // Answers false when the call failed, timed out or the device is gone.
    virtual bool Call(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                      std::size_t outSize, std::uint32_t& bytesReturned) = 0;
    // True once the connection to the device has ended; never waits.
    virtual bool HungUp() = 0;
};

// Opens devices by path. The default opener connects to the socket at the path.
class ITransportOpener {
public:
    virtual ~ITransportOpener() = default;
    // Null when there is no such device, the device is held by another handle
    // or does not answer within the time limit.
    virtual std::unique_ptr<IUsbTransport> Open(const std::string& path) = 0;
};

// A lock that hands itself over in the order it was asked for. The streaming
// thread asks for the channel again the moment it lets go of it; with a plain
// mutex it could keep the commands of the other thread waiting indefinitely.
class TTurnLock {
public:
    void lock();
    void unlock();

private:
    std::mutex lock_;
    std::condition_variable turn_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
};

class TSocketTransport final : public IUsbTransport {
public:
    // Connects to the device socket and waits for its greeting, at most
    // greetingTimeoutMs (negative: the call limit timeoutMs).
    static std::unique_ptr<TSocketTransport> Connect(const std::string& path, int timeoutMs,
                                                     int greetingTimeoutMs = -1);
    ~TSocketTransport() override;

    bool Call(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize,
              std::uint32_t& bytesReturned) override;
    bool HungUp() override;

private:
    TSocketTransport(int fd, int timeoutMs);
    void Drop();

    TTurnLock lock_;
    // Open for the transport's whole life, so that the removal check can look
    // at it without the lock: a call in progress (a streaming read waits for a
    // whole block) must not hold that check up. Giving up the connection shuts
    // the socket down, which the device sees as the handle's end.
    const int fd_;
    std::atomic<bool> dropped_{false};
    int timeoutMs_;
};

class TSocketTransportOpener final : public ITransportOpener {
public:
    explicit TSocketTransportOpener(int timeoutMs, int greetingTimeoutMs = -1)
        : timeoutMs_(timeoutMs), greetingTimeoutMs_(greetingTimeoutMs)
    {
    }
    std::unique_ptr<IUsbTransport> Open(const std::string& path) override;

private:
    int timeoutMs_;
    int greetingTimeoutMs_;
};

// Time limit of one driver call, unless QV7_TRANSFER_TIMEOUT_MS says otherwise.
constexpr int DefaultTransferTimeoutMs = 3000;
int TransferTimeoutFromEnvironment();

}  // namespace qv7
