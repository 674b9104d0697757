/*
 * Turns each bulk, pipe and vendor operation into a device-I/O call on one transport, with the
 * pipe index packed as a little-endian 32-bit word. The handle lives under handleLock_, and each
 * call copies it out first, so Close can drop it while another thread's call finishes on its own
 * reference. A failed read or write aborts its pipe and raises OnError. Close raises OnRemoved,
 * and the removal notice reaches Close through the message window. Open reads the pipe table once,
 * and GetPipeInfo serves it from then on.
 */
#include "usb/EzUsb.h"

#include "base/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv7 {

TUsbIo::TUsbIo(std::shared_ptr<TMessageQueue> queue, std::shared_ptr<ITransportOpener> opener)
    : opener_(std::move(opener)),
      window_(std::make_unique<TMessageWindow>(std::move(queue),
                                               [this](std::uint32_t m, std::uintptr_t p) { WindowProc(m, p); }))
{
}

TUsbIo::~TUsbIo()
{
    Close();
    // Close runs first so that DoRemoved sees a live window; the window then goes before pipes_
    // and notification_, whose destruction would otherwise precede it.
    window_.reset();
}

bool TUsbIo::IsOpen() const
{
    std::lock_guard<std::mutex> g(handleLock_);
    return handle_ != nullptr;
}

bool TUsbIo::Alive() const
{
    const auto handle = Handle();
    return handle && !handle->HungUp();
}

std::shared_ptr<IUsbTransport> TUsbIo::Handle() const
{
    std::lock_guard<std::mutex> g(handleLock_);
    return handle_;
}

bool TUsbIo::Open(const std::string& path)
{
    // Opening a channel that is already open fails rather than replacing its handle.
    if (IsOpen() || !opener_)
        return false;
    std::shared_ptr<IUsbTransport> handle = opener_->Open(path);
    if (!handle)
        return false;
    {
        std::lock_guard<std::mutex> g(handleLock_);
        handle_ = handle;
    }
    // If registration fails the channel stays open but gets no removal notice.
    if (!RegisterHandleNotification(*window_, *handle, notification_))
        notification_.reset();
    devicePath_ = path;
    // Its result is not checked: a failed read leaves pipes_ empty, and Open still returns true.
    ReadPipeInfo();
    return true;
}

void TUsbIo::Close()
{
    // Closing an already closed channel does nothing, so OnRemoved fires once per open.
    if (!IsOpen())
        return;
    notification_.reset();
    std::shared_ptr<IUsbTransport> handle;
    {
        std::lock_guard<std::mutex> g(handleLock_);
        handle = std::move(handle_);
    }
    // A call the streaming thread has in progress keeps the transport until it returns.
    handle.reset();
    devicePath_.clear();
    pipes_.clear();
    DoRemoved();
}

void TUsbIo::DoError()
{
    if (OnError)
        OnError(*this);
}

void TUsbIo::DoRemoved()
{
    if (OnRemoved)
        OnRemoved(*this);
}

void TUsbIo::WindowProc(std::uint32_t message, std::uintptr_t param)
{
    // A notice can still be queued when its handle is long closed and another
    // one is open; only a handle that has really ended is closed.
    if (message == WM_DEVICECHANGE) {
        // The removal is posted rather than handled here, so Close runs later from the queue after
        // the HungUp check.
        if (DeviceChangeEvent(param) == DBT_DEVICEREMOVECOMPLETE && DeviceChangeType(param) == DBT_DEVTYP_HANDLE)
            window_->Post(WM_USB_REMOVED);
    } else if (message == WM_USB_REMOVED) {
        const auto handle = Handle();
        if (handle && handle->HungUp())
            Close();
    }
}

int TUsbIo::DeviceIoCall(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                         std::uint32_t* bytesReturned)
{
    std::uint32_t returned = 0;
    int result = 0;
    // A null in or out buffer has its size passed as 0, so the transport never gets a size without
    // a buffer.
    if (const auto handle = Handle())
        result = handle->Call(code, static_cast<const std::uint8_t*>(in), in ? inSize : 0,
                              static_cast<std::uint8_t*>(out), out ? outSize : 0, returned)
                     ? 1
                     : 0;
    // Stays 0 while the channel is closed.
    if (bytesReturned)
        *bytesReturned = returned;
    return result;
}

int TUsbIo::PipeCall(std::uint32_t code, std::uint32_t pipe, void* data, std::uint32_t size,
                     std::uint32_t* bytesReturned)
{
    std::uint8_t pipeNumber[4];
    PutLe32(pipeNumber, pipe);
    return DeviceIoCall(code, pipeNumber, sizeof pipeNumber, data, size, bytesReturned);
}

int TUsbIo::BulkRead(void* buffer, std::uint32_t pipe, std::uint32_t& length)
{
    std::uint32_t received = 0;
    if (PipeCall(IOCTL_EZUSB_BULK_READ, pipe, buffer, length, &received)) {
        length = received;
        return 1;
    }
    // On failure, length still reports what arrived before the error.
    length = received;
    AbortPipe(pipe);
    DoError();
    return 0;
}

int TUsbIo::ReadPipePieces(std::uint32_t pipe, void* buffer, std::uint32_t length, std::uint32_t piece,
                           std::span<const TPipeWrite> writesBefore)
{
    const auto handle = Handle();
    // More than MaxLeadCalls writes fail at once, and nothing is sent.
    if (!handle || writesBefore.size() > IUsbTransport::MaxLeadCalls)
        return 0;
    std::array<std::array<std::uint8_t, 4>, IUsbTransport::MaxLeadCalls> writePipes;
    std::array<IUsbTransport::TLeadCall, IUsbTransport::MaxLeadCalls> writes;
    for (std::size_t k = 0; k < writesBefore.size(); ++k) {
        const TPipeWrite& w = writesBefore[k];
        PutLe32(writePipes[k].data(), w.pipe);
        // An "in direct" call only reads its output buffer.
        writes[k] = {IOCTL_EZUSB_BULK_WRITE, writePipes[k].data(), writePipes[k].size(),
                     static_cast<std::uint8_t*>(const_cast<void*>(w.data)), w.length};
    }
    std::uint8_t pipeNumber[4];
    PutLe32(pipeNumber, pipe);
    std::size_t received = 0;
    const auto result =
        handle->CallPieces(IOCTL_EZUSB_BULK_READ, pipeNumber, sizeof pipeNumber, static_cast<std::uint8_t*>(buffer),
                           length, piece, received, std::span(writes).first(writesBefore.size()));
    // Each failed lead write aborts its own pipe; the read's result is judged separately
    // afterwards.
    for (std::size_t k = 0; k < writesBefore.size(); ++k)
        if (!writes[k].ok) {
            AbortPipe(writesBefore[k].pipe);
            DoError();
        }
    if (result == IUsbTransport::TPiecesResult::Done)
        return 1;
    // An empty result, where a piece brought nothing, returns 0 without aborting the pipe.
    if (result == IUsbTransport::TPiecesResult::Failed) {
        AbortPipe(pipe);
        DoError();
    }
    return 0;
}

int TUsbIo::BulkWrite(const void* buffer, std::uint32_t pipe, std::uint32_t length)
{
    std::uint32_t written = 0;
    // An "in direct" call only reads its output buffer.
    if (PipeCall(IOCTL_EZUSB_BULK_WRITE, pipe, const_cast<void*>(buffer), length, &written))
        return 1;
    AbortPipe(pipe);
    DoError();
    return 0;
}

int TUsbIo::ResetPipe(std::uint32_t pipe)
{
    return PipeCall(IOCTL_EZUSB_RESETPIPE, pipe, nullptr, 0, nullptr);
}

int TUsbIo::AbortPipe(std::uint32_t pipe)
{
    return PipeCall(IOCTL_EZUSB_ABORTPIPE, pipe, nullptr, 0, nullptr);
}

int TUsbIo::VendorRequest(void* answer, std::uint32_t answerSize, const std::uint8_t (&request)[10])
{
    return DeviceIoCall(IOCTL_EZUSB_VENDOR_REQUEST, request, sizeof request, answer, answerSize, nullptr);
}

bool TUsbIo::SendCommand(const void* data, std::uint32_t length, void* answer, std::uint32_t answerLength)
{
    // Commands longer than 64 bytes are refused before anything is sent.
    if (length > MaxCommandBytes)
        return false;
    const bool written = WritePipe(PipeCommand, data, length) != 0;
    // The answer is read only after a successful write and when its buffer holds 1 to 64 bytes.
    // Otherwise the write's result alone is returned: answerLength 100 skips the read and returns
    // true.
    if (written && answer && answerLength >= 1 && answerLength <= MaxCommandBytes) {
        std::uint32_t n = answerLength;
        // The number of bytes actually received is not passed back to the caller.
        return ReadPipe(PipeAnswer, answer, n) != 0;
    }
    return written;
}

bool TUsbIo::SendByteCommand(std::uint8_t command, void* answer, std::uint32_t answerLength)
{
    return SendCommand(&command, 1, answer, answerLength);
}

int TUsbIo::ReadPipeInfo()
{
    pipes_.clear();
    // 1024 bytes hold the 16-byte header and up to 50 entries of 20 bytes.
    std::vector<std::uint8_t> buffer(PipeInfoBufferBytes, 0);
    std::uint32_t returned = 0;
    const int result = DeviceIoCall(IOCTL_EZUSB_GET_PIPE_INFO, nullptr, 0, buffer.data(),
                                    static_cast<std::uint32_t>(buffer.size()), &returned);
    if (result == 1 && returned <= buffer.size() && returned >= InterfaceInfoHeaderBytes) {
        // The count is the driver's word; only the entries that were actually
        // returned are taken, so a wrong count cannot read past the buffer.
        const std::size_t announced = GetLe32(buffer.data() + 12);
        // For example, with returned at 136, (136 - 16) / 20 gives 6 entries, even if the header
        // announces more.
        const std::size_t present = (returned - InterfaceInfoHeaderBytes) / PipeInfoBytes;
        const std::size_t count = std::min(announced, present);
        pipes_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = buffer.data() + InterfaceInfoHeaderBytes + i * PipeInfoBytes;
            TPipeInfo& e = pipes_[i];
            e.MaximumPacketSize = GetLe16(p);
            e.EndpointAddress = p[2];
            e.Interval = p[3];
            e.PipeType = GetLe32(p + 4);
            e.PipeHandle = GetLe32(p + 8);
            e.MaximumTransferSize = GetLe32(p + 12);
            e.PipeFlags = GetLe32(p + 16);
        }
    }
    return result;
}

bool TUsbIo::GetPipeInfo(int index, TPipeInfo& entry) const
{
    // An out-of-range index leaves entry untouched.
    if (index < 0 || static_cast<std::size_t>(index) >= pipes_.size())
        return false;
    entry = pipes_[static_cast<std::size_t>(index)];
    return true;
}

}  // namespace qv7
