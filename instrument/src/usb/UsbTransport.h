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
#include <optional>
#include <span>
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

    // A call made just before a pieced read, such as the command that makes
    // the device send the data; ok and bytesReturned tell how it went.
    struct TLeadCall {
        std::uint32_t code = 0;
        const std::uint8_t* in = nullptr;
        std::size_t inSize = 0;
        std::uint8_t* out = nullptr;
        std::size_t outSize = 0;
        bool ok = false;
        std::uint32_t bytesReturned = 0;
    };
    static constexpr std::size_t MaxLeadCalls = 4;

    enum class TPiecesResult { Done, Failed, Empty };
    // Makes the lead calls (at most MaxLeadCalls), then reads total bytes into
    // out by calls of code with the input in, each asking for at most piece
    // bytes and taking its data where the one before ended, until total bytes
    // have come. A lead call that fails does not stop the read. Failed: a call
    // of the read failed, or the lead calls could not be made; Empty: a call
    // brought nothing. received: the bytes that came. This form makes one call
    // after the other; a transport may keep several on the wire.
    virtual TPiecesResult CallPieces(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                                     std::size_t total, std::size_t piece, std::size_t& received,
                                     std::span<TLeadCall> lead = {});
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

// How many piece requests of a pieced read the socket transport puts on the
// wire before it reads their answers, as a host queues bulk transfers: the
// device answers one while the next is on its way.
constexpr int DefaultPiecesInFlight = 8;
constexpr int MaxPiecesInFlight = 16;

class TSocketTransport final : public IUsbTransport {
public:
    // Connects to the device socket and waits for its greeting, at most
    // greetingTimeoutMs (negative: the call limit timeoutMs).
    static std::unique_ptr<TSocketTransport> Connect(const std::string& path, int timeoutMs, int greetingTimeoutMs = -1,
                                                     int piecesInFlight = DefaultPiecesInFlight);
    ~TSocketTransport() override;

    bool Call(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize,
              std::uint32_t& bytesReturned) override;
    bool HungUp() override;
    // The lead calls go out with the first piece requests, in one write.
    TPiecesResult CallPieces(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                             std::size_t total, std::size_t piece, std::size_t& received,
                             std::span<TLeadCall> lead = {}) override;

private:
    // One answer as the device gave it; Broken when the framing is lost.
    enum class TAnswer { Ok, Failed, Broken };

    TSocketTransport(int fd, int timeoutMs, int piecesInFlight);
    void Drop();
    bool WriteRequest(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                      std::uint32_t outSize, bool sendsOutBuffer);
    // behindAnother: the answer follows one just read from the same write of
    // requests, so its bytes are probably there already. firstByteTimeoutMs:
    // how long the answer may take to begin (negative: no limit).
    TAnswer ReadAnswer(std::uint8_t* out, std::uint32_t outSize, bool sendsOutBuffer, bool moreFollow,
                       bool behindAnother, std::uint32_t& bytesReturned, int firstByteTimeoutMs);
    // An abort or reset of the streaming pipe while a read of it waits for
    // its block goes out at once, behind the read, instead of waiting for the
    // read's turn to end; none when no such read waits (the call then takes
    // its turn as usual).
    std::optional<bool> CallPastStreamRead(std::uint32_t code, const std::uint8_t* in, std::size_t inSize);
    // The stream read's answer has been read (framingIntact) or the read has
    // failed; the answer of a call made past it is read now, and handed over.
    void EndStreamRead(bool framingIntact);

    TTurnLock lock_;
    // Open for the transport's whole life, so that the removal check can look
    // at it without the lock: a call in progress (a streaming read waits for a
    // whole block) must not hold that check up. Giving up the connection shuts
    // the socket down, which the device sees as the handle's end.
    const int fd_;
    std::atomic<bool> dropped_{false};
    int timeoutMs_;
    int piecesInFlight_;

    // A call made past a waiting stream read: its request follows the read's
    // on the wire, so the reader, who holds the turn, takes its answer too.
    std::mutex pastCaller_;  // one such call at a time
    std::mutex streamLock_;
    std::condition_variable pastAnswered_;
    bool streamReadOpen_ = false;  // under streamLock_: a stream read's answer is awaited
    bool pastPending_ = false;     // under streamLock_: a call made past it awaits its answer
    bool pastOk_ = false;          // under streamLock_
    // Under streamLock_: aborts of the streaming pipe that found no read
    // waiting and wait for their turn; no stream read starts meanwhile.
    int abortsQueued_ = 0;
    struct TAbortQueued {
        TSocketTransport* t;
        ~TAbortQueued();
    };
};

class TSocketTransportOpener final : public ITransportOpener {
public:
    explicit TSocketTransportOpener(int timeoutMs, int greetingTimeoutMs = -1,
                                    int piecesInFlight = DefaultPiecesInFlight)
        : timeoutMs_(timeoutMs), greetingTimeoutMs_(greetingTimeoutMs), piecesInFlight_(piecesInFlight)
    {
    }
    std::unique_ptr<IUsbTransport> Open(const std::string& path) override;

private:
    int timeoutMs_;
    int greetingTimeoutMs_;
    int piecesInFlight_;
};

// Time limit of one driver call, unless QV7_TRANSFER_TIMEOUT_MS says otherwise.
constexpr int DefaultTransferTimeoutMs = 3000;
int TransferTimeoutFromEnvironment();

}  // namespace qv7
