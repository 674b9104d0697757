#pragma once
// TUsbIo: one open handle to the oscilloscope's driver, synchronous bulk
// transfers on numbered pipes, the vendor request, pipe reset and abort, the
// pipe table, and the removal notice.
//
// Two threads use one channel: the thread that opened it (commands, removal)
// and the streaming thread (reads of the streaming pipe, its two commands).
// A call holds its own reference to the handle, so closing the channel while
// the other thread is inside a call leaves that call to end on its own; the
// transport keeps the two threads' requests apart.

#include "base/MessageQueue.h"
#include "usb/DevChange.h"
#include "usb/DevIoCtl.h"
#include "usb/UsbTransport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace qv7 {

// USBD_PIPE_INFORMATION as the driver reports it (20 bytes, 32-bit layout).
struct TPipeInfo {
    std::uint16_t MaximumPacketSize = 0;
    std::uint8_t EndpointAddress = 0;
    std::uint8_t Interval = 0;
    std::uint32_t PipeType = 0;
    std::uint32_t PipeHandle = 0;
    std::uint32_t MaximumTransferSize = 0;
    std::uint32_t PipeFlags = 0;
};

constexpr std::size_t PipeInfoBytes = 20;
constexpr std::size_t InterfaceInfoHeaderBytes = 16;
constexpr std::size_t PipeInfoBufferBytes = 1024;
constexpr std::size_t MaxCommandBytes = 64;

// Pipes by their index in the pipe table.
constexpr std::uint32_t PipeCommand = 0;
constexpr std::uint32_t PipeFirmware = 1;
constexpr std::uint32_t PipeAnswer = 3;
constexpr std::uint32_t PipeBlockData = 4;
constexpr std::uint32_t PipeStreamData = 5;

class TUsbIo {
public:
    using TNotify = std::function<void(TUsbIo& sender)>;

    TUsbIo(std::shared_ptr<TMessageQueue> queue, std::shared_ptr<ITransportOpener> opener);
    virtual ~TUsbIo();
    TUsbIo(const TUsbIo&) = delete;
    TUsbIo& operator=(const TUsbIo&) = delete;

    bool IsOpen() const;
    // Open, and the connection to the device has not ended.
    bool Alive() const;
    const std::string& DevicePath() const { return devicePath_; }
    bool Open(const std::string& path);
    void Close();
    void Configure() {}

    // 1 on success, 0 on failure (always 0 while closed, without calling the driver).
    int DeviceIoCall(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                     std::uint32_t* bytesReturned);
    // length: the buffer size on input, the bytes received on output.
    int BulkRead(void* buffer, std::uint32_t pipe, std::uint32_t& length);
    int ReadPipe(std::uint32_t pipe, void* buffer, std::uint32_t& length) { return BulkRead(buffer, pipe, length); }
    // A bulk write that goes out just ahead of a pieced read.
    struct TPipeWrite {
        std::uint32_t pipe = 0;
        const void* data = nullptr;
        std::uint32_t length = 0;
    };
    // Reads length bytes in bulk transfers of at most piece bytes, one after
    // the other on the pipe, several of them queued at once, and queued
    // behind the writes before it (at most four), as a host queues the
    // command that asks for data with the transfers that take it. 1 when all
    // came; 0 when a transfer failed (the pipe is then aborted, as after a
    // failed BulkRead) or brought nothing. A write that fails does not stop
    // the read; its pipe is aborted after it, as after a failed BulkWrite.
    int ReadPipePieces(std::uint32_t pipe, void* buffer, std::uint32_t length, std::uint32_t piece,
                       std::span<const TPipeWrite> writesBefore = {});
    int BulkWrite(const void* buffer, std::uint32_t pipe, std::uint32_t length);
    int WritePipe(std::uint32_t pipe, const void* buffer, std::uint32_t length)
    {
        return BulkWrite(buffer, pipe, length);
    }
    int ResetPipe(std::uint32_t pipe);
    int AbortPipe(std::uint32_t pipe);
    int VendorRequest(void* answer, std::uint32_t answerSize, const std::uint8_t (&request)[10]);
    bool SendCommand(const void* data, std::uint32_t length, void* answer, std::uint32_t answerLength);
    bool SendByteCommand(std::uint8_t command, void* answer, std::uint32_t answerLength);

    int ReadPipeInfo();
    bool GetPipeInfo(int index, TPipeInfo& entry) const;
    int PipeCount() const { return static_cast<int>(pipes_.size()); }

    TNotify OnError;
    TNotify OnRemoved;

protected:
    virtual void DoError();
    virtual void DoRemoved();

private:
    void WindowProc(std::uint32_t message, std::uintptr_t param);
    std::shared_ptr<IUsbTransport> Handle() const;
    int PipeCall(std::uint32_t code, std::uint32_t pipe, void* data, std::uint32_t size, std::uint32_t* bytesReturned);

    std::shared_ptr<ITransportOpener> opener_;
    mutable std::mutex handleLock_;
    std::shared_ptr<IUsbTransport> handle_;
    std::string devicePath_;
    std::unique_ptr<TMessageWindow> window_;
    std::unique_ptr<THandleNotification> notification_;
    std::vector<TPipeInfo> pipes_;
};

// The private message the channel posts to itself when its device is gone.
constexpr std::uint32_t WM_USB_REMOVED = WM_USER + 14;

}  // namespace qv7
