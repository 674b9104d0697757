// Feeds arbitrary pipe-information answers to the driver channel as it opens a device: the
// driver's success flag, its count of bytes returned and the bytes themselves are all the
// device's word. The pipe table may only hold entries that lie inside the bytes returned.
//
// Input: byte 0 bit 0 is the call's success, bytes 1-4 the bytes-returned count (LE), the rest
// is what the driver writes into the 1024-byte buffer (cut to its size).
#include "instrument/src/base/MessageQueue.h"
#include "instrument/src/usb/DevIoCtl.h"
#include "instrument/src/usb/EzUsb.h"
#include "instrument/src/usb/UsbTransport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class TAnswerTransport final : public qv7::IUsbTransport {
public:
    TAnswerTransport(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Call(std::uint32_t code, const std::uint8_t*, std::size_t, std::uint8_t* out, std::size_t outSize,
              std::uint32_t& bytesReturned) override
    {
        bytesReturned = 0;
        if (code != qv7::IOCTL_EZUSB_GET_PIPE_INFO || size_ < 5)
            return false;
        bytesReturned = static_cast<std::uint32_t>(data_[1] | (data_[2] << 8) | (data_[3] << 16)) |
                        (static_cast<std::uint32_t>(data_[4]) << 24);
        if (out)
            std::memcpy(out, data_ + 5, std::min(outSize, size_ - 5));
        return (data_[0] & 1) != 0;
    }
    bool HungUp() override { return false; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

class TAnswerOpener final : public qv7::ITransportOpener {
public:
    TAnswerOpener(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::unique_ptr<qv7::IUsbTransport> Open(const std::string&) override
    {
        return std::make_unique<TAnswerTransport>(data_, size_);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto queue = std::make_shared<qv7::TMessageQueue>();
    qv7::TUsbIo usb(queue, std::make_shared<TAnswerOpener>(data, size));
    if (!usb.Open("fuzz"))
        std::abort();
    std::uint32_t returned = 0;
    if (size >= 5)
        returned = static_cast<std::uint32_t>(data[1] | (data[2] << 8) | (data[3] << 16)) |
                   (static_cast<std::uint32_t>(data[4]) << 24);
    const std::size_t count = static_cast<std::size_t>(usb.PipeCount());
    if (count > 0 && qv7::InterfaceInfoHeaderBytes + count * qv7::PipeInfoBytes >
                         std::min<std::size_t>(returned, qv7::PipeInfoBufferBytes))
        std::abort();
    qv7::TPipeInfo entry;
    for (int i = -1; i <= usb.PipeCount(); ++i)
        if (usb.GetPipeInfo(i, entry) != (i >= 0 && i < usb.PipeCount()))
            std::abort();
    queue->ProcessMessages();
    usb.Close();
    return 0;
}
