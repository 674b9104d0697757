#pragma once
// Framing of driver calls on the Unix-domain socket that stands in for the
// oscilloscope's kernel driver. One call is one request and one answer:
//
//   request: code, input size, output size, size of the data sent (all u32 LE),
//            the input bytes, then the data sent (the output buffer of an
//            "in direct" call such as a bulk write)
//   answer:  success (0/1), bytes returned, size of the data that follows (u32 LE),
//            then that data (never more than the output size)
//
// Right after accepting a connection the device sends one byte: DeviceGreetingOpen
// when the connection is the device's one open handle, DeviceGreetingBusy when
// another handle holds the device (the connection is then closed).

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv7::wire {

constexpr std::uint8_t DeviceGreetingOpen = 'O';
constexpr std::uint8_t DeviceGreetingBusy = 'B';

// No driver call moves more than this in one direction.
constexpr std::uint32_t MaxTransferBytes = 1u << 22;

struct TRequestHeader {
    std::uint32_t code = 0;
    std::uint32_t inSize = 0;
    std::uint32_t outSize = 0;
    std::uint32_t sendSize = 0;
};

struct TAnswerHeader {
    std::uint32_t ok = 0;
    std::uint32_t bytesReturned = 0;
    std::uint32_t dataSize = 0;
};

constexpr std::size_t RequestHeaderBytes = 16;
constexpr std::size_t AnswerHeaderBytes = 12;

void EncodeRequestHeader(const TRequestHeader& h, std::uint8_t* out);
TRequestHeader DecodeRequestHeader(const std::uint8_t* in);
void EncodeAnswerHeader(const TAnswerHeader& h, std::uint8_t* out);
TAnswerHeader DecodeAnswerHeader(const std::uint8_t* in);

enum class TIoStatus { Ok, Closed, TimedOut, Failed };

// Reads exactly len bytes; gives up when timeoutMs (negative: no limit) passes
// without the bytes arriving.
TIoStatus ReadExact(int fd, std::uint8_t* data, std::size_t len, int timeoutMs);
TIoStatus WriteAll(int fd, const std::uint8_t* data, std::size_t len, int timeoutMs);
// The same over several buffers in turn, in as few system calls as the socket
// allows (one, when it has the room or the bytes). The pieces are consumed:
// their pointers and lengths change.
TIoStatus ReadAllV(int fd, iovec* pieces, std::size_t count, int timeoutMs);
TIoStatus WriteAllV(int fd, iovec* pieces, std::size_t count, int timeoutMs);
// Waits until bytes arrive, then takes what is there into the pieces in one
// system call: received is at least 1 when it answers Ok. For an answer that
// is still being made the wait comes first; when the bytes are probably there
// already (an answer queued behind one just read), the read is tried first.
TIoStatus ReadSomeV(int fd, iovec* pieces, std::size_t count, int timeoutMs, std::size_t& received,
                    bool probablyThere = false);

// True when the peer has closed the connection or it failed; does not wait.
bool PeerHungUp(int fd);

}  // namespace qv7::wire
