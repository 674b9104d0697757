#include "usb/LibUsbTransport.h"

#include "base/ByteOrder.h"
#include "base/LibraryLog.h"
#include "usb/DevIoCtl.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <span>

namespace qv7 {

namespace {

// What the driver reports as the largest transfer of a pipe; libusb splits
// larger ones itself, so this is a figure, not a limit.
constexpr std::uint32_t ReportedMaximumTransferSize = 0x10000;
constexpr std::size_t MaxVendorAnswerBytes = 4096;
// Reads of the streaming pipe kept queued while a stream runs, as pieces of a
// block read are: the device never waits for the host to ask again.
constexpr std::size_t StreamReadsAhead = 8;
constexpr int FirstInterface = 0;
// Bus number and up to seven port numbers: USB nests hubs no deeper.
constexpr int MaxPortDepth = 7;

std::uint32_t PipeType(std::uint8_t attributes)
{
    // The driver's pipe types (control, isochronous, bulk, interrupt) are the
    // transfer types of the endpoint's attributes, in the same order.
    return attributes & LIBUSB_TRANSFER_TYPE_MASK;
}

struct TCloseHandle {
    void operator()(libusb_device_handle* h) const { libusb_close(h); }
};
using THandle = std::unique_ptr<libusb_device_handle, TCloseHandle>;

struct TFreeTransfer {
    void operator()(libusb_transfer* t) const { libusb_free_transfer(t); }
};

struct TFreeConfig {
    void operator()(libusb_config_descriptor* c) const { libusb_free_config_descriptor(c); }
};

struct TFreeDeviceList {
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};

// The devices present now with a listed id, each with its path, ordered by bus
// and port path so that the first device stays the first from walk to walk.
struct TListedDevice {
    TUsbPort port;
    TUsbId id;
    std::string path;
    libusb_device* device = nullptr;  // valid while the list lives
};

class TDeviceList {
public:
    TDeviceList(libusb_context* context, const std::vector<TUsbId>& ids)
    {
        libusb_device** raw = nullptr;
        const ssize_t n = libusb_get_device_list(context, &raw);
        if (n < 0)
            return;
        list_.reset(raw);
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(raw[i], &d) != 0 || !ListsId(ids, d.idVendor, d.idProduct))
                continue;
            std::array<std::uint8_t, MaxPortDepth> ports{};
            const int depth = libusb_get_port_numbers(raw[i], ports.data(), static_cast<int>(ports.size()));
            if (depth < 0)
                continue;
            TListedDevice e;
            e.port.Bus = libusb_get_bus_number(raw[i]);
            e.port.Ports.assign(ports.begin(), ports.begin() + depth);
            e.path = e.port.Path();
            e.id = {d.idVendor, d.idProduct};
            e.device = raw[i];
            devices_.push_back(std::move(e));
        }
        std::sort(devices_.begin(), devices_.end(),
                  [](const TListedDevice& a, const TListedDevice& b) { return a.port < b.port; });
    }
    const std::vector<TListedDevice>& Devices() const { return devices_; }

private:
    std::unique_ptr<libusb_device*, TFreeDeviceList> list_;
    std::vector<TListedDevice> devices_;
};

// The device record the search lists for a device, as Windows would write
// its instance id: bus ids, then the place.
TDeviceID DeviceRecord(const TListedDevice& d, std::uint32_t number)
{
    char ids[32];
    std::snprintf(ids, sizeof ids, "USB\\VID_%04X&PID_%04X\\", d.id.Vendor, d.id.Product);
    return {number, ids + d.path.substr(4), d.path};
}

void LogPassedOver(const TListedDevice& d, const std::string& why)
{
    LogPassedOver(DeviceRecord(d, 0), why);
}

// Why a libusb call failed, in libusb's own words.
std::string Because(const char* what, int error)
{
    return std::string(what) + " (" + libusb_error_name(error) + ")";
}

void LogOpenFailure(const TListedDevice& d, const char* what, int error)
{
    if (error == LIBUSB_ERROR_ACCESS)
        LogPassedOver(d, "no permission to open it; install the udev rule udev/60-qv7.rules (see the README) and "
                         "plug the device in again");
    else
        LogPassedOver(d, Because(what, error));
}

// The endpoints the library's pipes are, in descriptor order: pipe 0
// commands, 1 firmware, 2 unused, 3 answers, 4 block data, 5 streaming
// data. Pipe n is endpoint n, so an endpoint missing or out of place would
// send a command down the wrong pipe or leave a fetch without its pipe.
constexpr std::array<std::uint8_t, 6> OscilloscopeEndpoints = {0x01, 0x02, 0x86, 0x81, 0x82, 0x84};

// An endpoint address as the log shows it: two hexadecimal digits.
std::string AddressText(std::uint8_t address)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02x", address);
    return text;
}

// What the interface has, in descriptor order; an endpoint of another type
// than bulk says which.
std::string EndpointLayout(const libusb_interface_descriptor& itf)
{
    if (itf.bNumEndpoints == 0)
        return "no endpoints";
    static constexpr const char* types[] = {" (control)", " (isochronous)", "", " (interrupt)"};
    std::string layout = "the endpoints";
    for (int i = 0; i < itf.bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& e = itf.endpoint[i];
        layout += " " + AddressText(e.bEndpointAddress) + types[PipeType(e.bmAttributes)];
    }
    return layout;
}

std::string OscilloscopeLayout()
{
    std::string layout = "the bulk endpoints";
    for (const std::uint8_t address : OscilloscopeEndpoints)
        layout += " " + AddressText(address);
    return layout;
}

bool HasOscilloscopePipes(const libusb_interface_descriptor& itf)
{
    if (itf.bNumEndpoints < OscilloscopeEndpoints.size())
        return false;
    for (std::size_t i = 0; i < OscilloscopeEndpoints.size(); ++i) {
        const libusb_endpoint_descriptor& e = itf.endpoint[i];
        if (e.bEndpointAddress != OscilloscopeEndpoints[i] || PipeType(e.bmAttributes) != LIBUSB_TRANSFER_TYPE_BULK)
            return false;
    }
    return true;
}

// Interface 0 of the configuration, when its endpoints are the pipes the
// library drives; else null, and why is set.
const libusb_interface_descriptor* OscilloscopeInterface(const libusb_config_descriptor& config, std::string& why)
{
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& itf = config.interface[i];
        if (itf.num_altsetting <= 0 || itf.altsetting[0].bInterfaceNumber != FirstInterface)
            continue;
        const libusb_interface_descriptor& d = itf.altsetting[0];
        if (HasOscilloscopePipes(d))
            return &d;
        why = "interface 0 has " + EndpointLayout(d) + ", the oscilloscope's are " + OscilloscopeLayout();
        return nullptr;
    }
    why = "it has no interface 0";
    return nullptr;
}

}  // namespace

std::vector<TPipeInfo> PipeTableFromDescriptor(const libusb_interface_descriptor& descriptor)
{
    std::vector<TPipeInfo> pipes;
    pipes.reserve(descriptor.bNumEndpoints);
    for (int i = 0; i < descriptor.bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& e = descriptor.endpoint[i];
        TPipeInfo p;
        // Bits 11 and 12 count extra transactions per microframe of periodic
        // endpoints; the packet size is the rest.
        p.MaximumPacketSize = static_cast<std::uint16_t>(e.wMaxPacketSize & 0x7FF);
        p.EndpointAddress = e.bEndpointAddress;
        p.Interval = e.bInterval;
        p.PipeType = PipeType(e.bmAttributes);
        p.MaximumTransferSize = ReportedMaximumTransferSize;
        pipes.push_back(p);
    }
    return pipes;
}

std::vector<std::uint8_t> InterfaceInformation(const libusb_interface_descriptor& descriptor, std::size_t outSize)
{
    const std::vector<TPipeInfo> pipes = PipeTableFromDescriptor(descriptor);
    const std::size_t size = InterfaceInfoHeaderBytes + PipeInfoBytes * pipes.size();
    if (size > outSize)
        return {};
    std::vector<std::uint8_t> info(size, 0);
    PutLe16(info.data(), static_cast<std::uint16_t>(size));
    info[2] = descriptor.bInterfaceNumber;
    info[3] = descriptor.bAlternateSetting;
    info[4] = descriptor.bInterfaceClass;
    info[5] = descriptor.bInterfaceSubClass;
    info[6] = descriptor.bInterfaceProtocol;
    PutLe32(info.data() + 12, static_cast<std::uint32_t>(pipes.size()));
    for (std::size_t i = 0; i < pipes.size(); ++i) {
        std::uint8_t* at = info.data() + InterfaceInfoHeaderBytes + PipeInfoBytes * i;
        PutLe16(at, pipes[i].MaximumPacketSize);
        at[2] = pipes[i].EndpointAddress;
        at[3] = pipes[i].Interval;
        PutLe32(at + 4, pipes[i].PipeType);
        PutLe32(at + 12, pipes[i].MaximumTransferSize);
    }
    return info;
}

std::string TUsbPort::Path() const
{
    std::string path = "usb:" + std::to_string(Bus);
    for (std::size_t i = 0; i < Ports.size(); ++i) {
        path += i == 0 ? '-' : '.';
        path += std::to_string(Ports[i]);
    }
    return path;
}

bool TLogRateLimit::Admit(TClock::time_point now, std::uint64_t& heldBack)
{
    if (now - windowStart_ >= Window) {
        windowStart_ = now;
        lines_ = 0;
    }
    if (lines_ >= Lines) {
        ++heldBack_;
        return false;
    }
    ++lines_;
    heldBack = std::exchange(heldBack_, 0);
    return true;
}

TPieceQueue::TPieceQueue(std::size_t total, std::size_t piece, std::size_t depth)
    : total_(total), piece_(piece), depth_(std::clamp<std::size_t>(depth, 1, MaxDepth))
{
}

std::optional<TPieceQueue::TPlace> TPieceQueue::Next() const
{
    if (open_ >= depth_)
        return std::nullopt;
    // The transfers in flight and the gaps before them lie below next_, so
    // what fits below the end is never more than the device has left to send.
    const std::size_t at = open_ == 0 ? received_ : next_;
    const std::size_t n = std::min(piece_, total_ - at);
    if (n == 0)
        return std::nullopt;
    return TPlace{(head_ + open_) % depth_, at, n};
}

void TPieceQueue::Queued()
{
    if (const auto p = Next()) {
        places_[p->slot] = *p;
        next_ = p->offset + p->length;
        outstanding_ += p->length;
        ++open_;
    }
}

void TPieceQueue::Take(std::uint8_t* buffer, std::size_t n)
{
    const TPlace& p = Oldest();
    n = std::min(n, p.length);
    if (n && p.offset != received_)
        std::memmove(buffer + received_, buffer + p.offset, n);
    received_ += n;
    Drop();
}

void TPieceQueue::Drop()
{
    if (open_ == 0)
        return;
    outstanding_ -= places_[head_].length;
    head_ = (head_ + 1) % depth_;
    --open_;
}

// ---------------------------------------------------------------------------
// Context

int TEventErrorPause::After(int result)
{
    // An interruption is the destructor's wake-up call, no error.
    if (result == 0 || result == LIBUSB_ERROR_INTERRUPTED) {
        pauseMs_ = 0;
        return 0;
    }
    if (std::find(told_.begin(), told_.end(), result) == told_.end()) {
        told_.push_back(result);
        LibraryLog(std::string("USB event handling failed (") + libusb_error_name(result) +
                   "); it is tried again after a pause, up to " + std::to_string(LongestPauseMs) + " ms");
    }
    pauseMs_ = std::clamp(pauseMs_ * 2, FirstPauseMs, LongestPauseMs);
    return pauseMs_;
}

std::shared_ptr<TLibUsbContext> TLibUsbContext::Create(std::shared_ptr<IClock> clock)
{
    libusb_context* context = nullptr;
    const int r = libusb_init(&context);
    if (r != 0) {
        LibraryLog(std::string("USB cannot be used: ") + libusb_strerror(r));
        return nullptr;
    }
    return std::shared_ptr<TLibUsbContext>(new TLibUsbContext(context, std::move(clock)));
}

TLibUsbContext::TLibUsbContext(libusb_context* context, std::shared_ptr<IClock> clock)
    : context_(context), clock_(std::move(clock))
{
    // Without hot-plug notices a device that goes is noticed at its next
    // transfer, which then answers "no device".
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
        hotplug_ =
            libusb_hotplug_register_callback(context_, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0, LIBUSB_HOTPLUG_MATCH_ANY,
                                             LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                             &TLibUsbContext::DeviceLeft, this, &hotplugHandle_) == LIBUSB_SUCCESS;
    events_ = std::thread([this] { HandleEvents(); });
}

TLibUsbContext::~TLibUsbContext()
{
    stopping_ = true;
    if (hotplug_)
        libusb_hotplug_deregister_callback(context_, hotplugHandle_);
    libusb_interrupt_event_handler(context_);
    events_.join();
    libusb_exit(context_);
}

void TLibUsbContext::HandleEvents()
{
    TEventErrorPause errors;
    while (!stopping_) {
        // The interruption at the end wakes it at once; the time limit is only
        // a second line of defence.
        timeval limit{0, 500000};
        Pause(errors.After(libusb_handle_events_timeout_completed(context_, &limit, nullptr)));
    }
}

void TLibUsbContext::Pause(int ms)
{
    // In short steps: the destructor waits for this thread to end.
    constexpr int StepMs = 10;
    for (int slept = 0; slept < ms && !stopping_; slept += StepMs)
        clock_->SleepMs(std::min(StepMs, ms - slept));
}

void TLibUsbContext::WatchDeparture(libusb_device* device, const std::shared_ptr<std::atomic<bool>>& gone)
{
    std::lock_guard<std::mutex> g(watchLock_);
    std::erase_if(watched_, [](const auto& w) { return w.second.expired(); });
    watched_.emplace_back(device, gone);
}

int LIBUSB_CALL TLibUsbContext::DeviceLeft(libusb_context*, libusb_device* device, libusb_hotplug_event, void* self)
{
    auto& context = *static_cast<TLibUsbContext*>(self);
    std::lock_guard<std::mutex> g(context.watchLock_);
    // A watched device is held open, so its libusb_device cannot have been
    // given to another device meanwhile.
    for (const auto& [watched, flag] : context.watched_)
        if (watched == device)
            if (const auto gone = flag.lock())
                *gone = true;
    return 0;  // stay registered
}

// ---------------------------------------------------------------------------
// Transport

namespace {

class TLibUsbTransport final : public IUsbTransport {
public:
    TLibUsbTransport(std::shared_ptr<TLibUsbContext> context, THandle handle,
                     const libusb_interface_descriptor& descriptor, int timeoutMs, std::string path);
    ~TLibUsbTransport() override;

    bool Call(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize,
              std::uint32_t& bytesReturned) override;
    bool HungUp() override { return *gone_; }
    TPiecesResult CallPieces(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                             std::size_t total, std::size_t piece, std::size_t& received,
                             std::span<TLeadCall> lead = {}) override;

private:
    // One libusb transfer and what became of it. Whoever submits it waits
    // until it is no longer busy before it lets go of it or of its buffer, so
    // no completion ever lands in memory that is gone.
    struct TTransfer {
        TLibUsbTransport* owner = nullptr;
        std::unique_ptr<libusb_transfer, TFreeTransfer> transfer;
        std::uint8_t endpoint = 0;
        bool busy = false;
        libusb_transfer_status status = LIBUSB_TRANSFER_ERROR;
        int actual = 0;
    };
    using TLock = std::unique_lock<std::mutex>;
    // A stream read waits as long as its block takes to sample, which only
    // the device's settings tell; it ends with a stop, an abort, the close or
    // the device's departure.
    enum class TWaitLimit { Transfer, None };

    static void LIBUSB_CALL Completed(libusb_transfer* transfer);
    // The endpoint behind a pipe, when the pipe exists, carries data (bulk or
    // interrupt) and goes the asked direction.
    bool DataEndpoint(const std::uint8_t* in, std::size_t inSize, bool toHost, const TPipeInfo*& pipe) const;
    bool Submit(TLock& held, TTransfer& x, const TPipeInfo& pipe, std::uint8_t* data, std::size_t length);
    // setupAndData: the setup packet, then room for the data stage.
    bool SubmitControl(TLock& held, TTransfer& x, std::uint8_t* setupAndData);
    bool Launch(TLock& held, TTransfer& x);
    // Waits for the transfer, with Transfer at most timeoutMs; one that takes
    // longer makes the device one that does not answer. True when it
    // completed in time. A transfer that ended badly is logged.
    bool Wait(TLock& held, TTransfer& x, TWaitLimit limit = TWaitLimit::Transfer);
    // The device is taken as gone: every transfer in flight is cancelled and
    // no new one goes out.
    void GiveUp(TLock& held);
    void LogFailure(TLock& held, const TTransfer& x, const char* how, const char* consequence);
    void Cancel(TLock& held, TTransfer& x);
    void WaitIdle(TLock& held, std::span<TTransfer> xs);
    // Cancels the endpoint's transfers in flight and waits until they are done.
    void Abort(TLock& held, std::uint8_t endpoint);
    bool Transfer(const TPipeInfo& pipe, std::uint8_t* data, std::size_t length, std::uint32_t& bytesReturned);
    bool StreamRead(const TPipeInfo& pipe, std::uint8_t* out, std::size_t length, std::uint32_t& bytesReturned);
    // Cancels the streaming pipe's queued reads and waits for them.
    void StopReadingAhead(TLock& held);
    bool VendorRequest(const std::uint8_t* block, std::size_t blockSize, std::uint8_t* out, std::size_t outSize,
                       std::uint32_t& bytesReturned);
    bool ResetPipe(const std::uint8_t* in, std::size_t inSize);

    std::shared_ptr<TLibUsbContext> context_;
    THandle handle_;
    std::vector<TPipeInfo> pipes_;
    std::vector<std::uint8_t> interfaceInfo_;
    int timeoutMs_;
    std::string path_;
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);

    std::mutex lock_;
    std::condition_variable done_;
    std::vector<TTransfer*> inFlight_;  // under lock_
    TLogRateLimit logLimit_;            // under lock_

    // The streaming pipe's reads queued ahead, a ring whose head is the
    // oldest. An abort or reset of the pipe starts a new epoch: what the ring
    // holds from before is thrown away.
    std::mutex streamReader_;  // one reader of the ring at a time
    std::array<TTransfer, StreamReadsAhead> ahead_;
    std::array<std::vector<std::uint8_t>, StreamReadsAhead> aheadData_;
    std::size_t aheadHead_ = 0;
    std::size_t aheadLength_ = 0;  // 0: the ring is not running
    std::uint64_t aheadEpoch_ = 0;
    std::uint64_t streamEpoch_ = 0;  // under lock_
};

TLibUsbTransport::TLibUsbTransport(std::shared_ptr<TLibUsbContext> context, THandle handle,
                                   const libusb_interface_descriptor& descriptor, int timeoutMs, std::string path)
    : context_(std::move(context)), handle_(std::move(handle)), pipes_(PipeTableFromDescriptor(descriptor)),
      interfaceInfo_(InterfaceInformation(descriptor, PipeInfoBufferBytes)), timeoutMs_(timeoutMs),
      path_(std::move(path))
{
    context_->WatchDeparture(libusb_get_device(handle_.get()), gone_);
}

TLibUsbTransport::~TLibUsbTransport()
{
    {
        // Only the queued stream reads can still be in flight: every call
        // waits for its own transfers before it returns.
        TLock g(lock_);
        StopReadingAhead(g);
    }
    libusb_release_interface(handle_.get(), FirstInterface);
}

void LIBUSB_CALL TLibUsbTransport::Completed(libusb_transfer* transfer)
{
    auto& x = *static_cast<TTransfer*>(transfer->user_data);
    TLibUsbTransport& self = *x.owner;
    {
        std::lock_guard<std::mutex> g(self.lock_);
        x.status = transfer->status;
        x.actual = transfer->actual_length;
        x.busy = false;
        std::erase(self.inFlight_, &x);
        if (x.status == LIBUSB_TRANSFER_NO_DEVICE)
            *self.gone_ = true;
        // Under the lock: a waiter that sees the transfer done may return and
        // destroy the transport, condition variable and all, the moment the
        // lock is free.
        self.done_.notify_all();
    }
}

bool TLibUsbTransport::DataEndpoint(const std::uint8_t* in, std::size_t inSize, bool toHost,
                                    const TPipeInfo*& pipe) const
{
    if (!in || inSize < 4)
        return false;
    const std::uint32_t n = GetLe32(in);
    if (n >= pipes_.size())
        return false;
    const TPipeInfo& p = pipes_[n];
    if (p.PipeType != LIBUSB_TRANSFER_TYPE_BULK && p.PipeType != LIBUSB_TRANSFER_TYPE_INTERRUPT)
        return false;
    if (((p.EndpointAddress & LIBUSB_ENDPOINT_IN) != 0) != toHost)
        return false;
    pipe = &p;
    return true;
}

bool TLibUsbTransport::Submit(TLock& held, TTransfer& x, const TPipeInfo& pipe, std::uint8_t* data, std::size_t length)
{
    if (!x.transfer)
        x.transfer.reset(libusb_alloc_transfer(0));
    if (!x.transfer || length > static_cast<std::size_t>(INT32_MAX))
        return false;
    x.endpoint = pipe.EndpointAddress;
    // No time limit of libusb's own: the waiting caller keeps the limit, so
    // that the streaming pipe's queued reads can wait as long as a stream is
    // quiet.
    if (pipe.PipeType == LIBUSB_TRANSFER_TYPE_INTERRUPT)
        libusb_fill_interrupt_transfer(x.transfer.get(), handle_.get(), x.endpoint, data, static_cast<int>(length),
                                       &TLibUsbTransport::Completed, &x, 0);
    else
        libusb_fill_bulk_transfer(x.transfer.get(), handle_.get(), x.endpoint, data, static_cast<int>(length),
                                  &TLibUsbTransport::Completed, &x, 0);
    return Launch(held, x);
}

bool TLibUsbTransport::SubmitControl(TLock& held, TTransfer& x, std::uint8_t* setupAndData)
{
    if (!x.transfer)
        x.transfer.reset(libusb_alloc_transfer(0));
    if (!x.transfer)
        return false;
    x.endpoint = 0;
    libusb_fill_control_transfer(x.transfer.get(), handle_.get(), setupAndData, &TLibUsbTransport::Completed, &x, 0);
    return Launch(held, x);
}

bool TLibUsbTransport::Launch(TLock&, TTransfer& x)
{
    // libusb never completes a transfer inside its submission, so it may be
    // made under the lock; the completion takes the lock on the event thread.
    if (*gone_) {
        x.status = LIBUSB_TRANSFER_NO_DEVICE;
        return false;
    }
    x.owner = this;
    x.busy = true;
    x.actual = 0;
    inFlight_.push_back(&x);
    const int r = libusb_submit_transfer(x.transfer.get());
    if (r == 0)
        return true;
    x.busy = false;
    x.status = r == LIBUSB_ERROR_NO_DEVICE ? LIBUSB_TRANSFER_NO_DEVICE : LIBUSB_TRANSFER_ERROR;
    std::erase(inFlight_, &x);
    if (r == LIBUSB_ERROR_NO_DEVICE)
        *gone_ = true;
    return false;
}

void TLibUsbTransport::Cancel(TLock&, TTransfer& x)
{
    // Safe under the lock: libusb runs a completion without holding anything
    // that a cancellation takes, and a cancelled transfer always completes.
    if (x.busy)
        libusb_cancel_transfer(x.transfer.get());
}

bool TLibUsbTransport::Wait(TLock& held, TTransfer& x, TWaitLimit limit)
{
    const auto finished = [&] { return !x.busy; };
    if (limit == TWaitLimit::None) {
        done_.wait(held, finished);
    } else if (!done_.wait_until(held, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_),
                                 finished)) {
        // A device that lets a transfer run out of time is one that does not
        // answer: each of the transfers after it would wait out the limit
        // again, and a program would stand still for minutes. It is given up
        // as if it had gone, until a new search finds it again.
        GiveUp(held);
        done_.wait(held, finished);
        LogFailure(held, x, libusb_error_name(LIBUSB_ERROR_TIMEOUT), "the device does not answer");
        return false;
    }
    // A cancelled transfer is the library's own doing, not the device's.
    if (x.status == LIBUSB_TRANSFER_COMPLETED || x.status == LIBUSB_TRANSFER_CANCELLED)
        return true;
    // Nothing the library sends on the command pipe is refused by a device
    // that works: one that stalls it takes no command any more, and every
    // poll of the caller would only be refused again.
    const bool commandRefused = x.status == LIBUSB_TRANSFER_STALL && PipeCommand < pipes_.size() &&
                                x.endpoint == pipes_[PipeCommand].EndpointAddress;
    if (commandRefused)
        GiveUp(held);
    LogFailure(held, x, libusb_error_name(x.status), commandRefused ? "the device takes no commands" : nullptr);
    return true;
}

void TLibUsbTransport::GiveUp(TLock&)
{
    *gone_ = true;
    for (TTransfer* t : inFlight_)
        libusb_cancel_transfer(t->transfer.get());
}

void TLibUsbTransport::LogFailure(TLock&, const TTransfer& x, const char* how, const char* consequence)
{
    std::uint64_t heldBack = 0;
    if (!logLimit_.Admit(TLogRateLimit::TClock::now(), heldBack))
        return;
    char endpoint[8];
    std::snprintf(endpoint, sizeof endpoint, "0x%02x", x.endpoint);
    std::string line =
        path_ + ": transfer on endpoint " + endpoint + ": " + how + ", " + std::to_string(x.actual) + " bytes received";
    if (consequence)
        line += std::string("; ") + consequence;
    if (heldBack)
        line += " (" + std::to_string(heldBack) + " failed transfers before it not logged)";
    LibraryLog(line);
}

void TLibUsbTransport::WaitIdle(TLock& held, std::span<TTransfer> xs)
{
    done_.wait(held, [&] { return std::none_of(xs.begin(), xs.end(), [](const TTransfer& x) { return x.busy; }); });
}

void TLibUsbTransport::Abort(TLock& held, std::uint8_t endpoint)
{
    for (TTransfer* x : inFlight_)
        if (x->endpoint == endpoint)
            libusb_cancel_transfer(x->transfer.get());
    if (PipeStreamData < pipes_.size() && pipes_[PipeStreamData].EndpointAddress == endpoint)
        ++streamEpoch_;
    done_.wait(held, [&] {
        return std::none_of(inFlight_.begin(), inFlight_.end(),
                            [&](const TTransfer* x) { return x->endpoint == endpoint; });
    });
}

bool TLibUsbTransport::Transfer(const TPipeInfo& pipe, std::uint8_t* data, std::size_t length,
                                std::uint32_t& bytesReturned)
{
    TTransfer x;
    TLock g(lock_);
    if (!Submit(g, x, pipe, data, length))
        return false;
    const bool inTime = Wait(g, x);
    bytesReturned = static_cast<std::uint32_t>(x.actual);
    return inTime && x.status == LIBUSB_TRANSFER_COMPLETED;
}

void TLibUsbTransport::StopReadingAhead(TLock& held)
{
    for (TTransfer& x : ahead_)
        Cancel(held, x);
    WaitIdle(held, ahead_);
    aheadLength_ = 0;
}

bool TLibUsbTransport::StreamRead(const TPipeInfo& pipe, std::uint8_t* out, std::size_t length,
                                  std::uint32_t& bytesReturned)
{
    std::lock_guard<std::mutex> reader(streamReader_);
    TLock g(lock_);
    if (length == 0)
        return false;
    if (aheadLength_ != length || aheadEpoch_ != streamEpoch_) {
        // A new stream, or one whose reads were aborted: start the ring again.
        StopReadingAhead(g);
        aheadEpoch_ = streamEpoch_;
        aheadLength_ = length;
        aheadHead_ = 0;
        for (std::size_t i = 0; i < ahead_.size(); ++i) {
            aheadData_[i].resize(length);
            if (!Submit(g, ahead_[i], pipe, aheadData_[i].data(), length)) {
                StopReadingAhead(g);
                return false;
            }
        }
    }
    TTransfer& head = ahead_[aheadHead_];
    const bool inTime = Wait(g, head, TWaitLimit::None);
    if (!inTime || head.status != LIBUSB_TRANSFER_COMPLETED || aheadEpoch_ != streamEpoch_) {
        StopReadingAhead(g);
        return false;
    }
    const auto n = static_cast<std::size_t>(head.actual);
    std::memcpy(out, aheadData_[aheadHead_].data(), n);
    bytesReturned = static_cast<std::uint32_t>(n);
    // The buffer is taken; it goes to the back of the queue.
    if (!Submit(g, head, pipe, aheadData_[aheadHead_].data(), length))
        StopReadingAhead(g);
    aheadHead_ = (aheadHead_ + 1) % ahead_.size();
    return true;
}

bool TLibUsbTransport::VendorRequest(const std::uint8_t* block, std::size_t blockSize, std::uint8_t* out,
                                     std::size_t outSize, std::uint32_t& bytesReturned)
{
    // The request block: the request type's bit fields in the first byte
    // (direction in bit 7), the request, a padding byte, value and index.
    constexpr std::size_t RequestBlockBytes = 10;
    if (!block || blockSize < RequestBlockBytes || outSize > MaxVendorAnswerBytes || (outSize && !out))
        return false;
    const std::uint8_t requestType = block[0];
    const bool toHost = (requestType & LIBUSB_ENDPOINT_IN) != 0;
    std::vector<std::uint8_t> buffer(LIBUSB_CONTROL_SETUP_SIZE + outSize, 0);
    libusb_fill_control_setup(buffer.data(), requestType, block[1], GetLe16(block + 3), GetLe16(block + 5),
                              static_cast<std::uint16_t>(outSize));
    if (!toHost && outSize)
        std::memcpy(buffer.data() + LIBUSB_CONTROL_SETUP_SIZE, out, outSize);
    TTransfer x;
    TLock g(lock_);
    if (!SubmitControl(g, x, buffer.data()))
        return false;
    const bool inTime = Wait(g, x);
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(x.actual), outSize);
    if (toHost && n)
        std::memcpy(out, buffer.data() + LIBUSB_CONTROL_SETUP_SIZE, n);
    bytesReturned = static_cast<std::uint32_t>(n);
    return inTime && x.status == LIBUSB_TRANSFER_COMPLETED;
}

bool TLibUsbTransport::ResetPipe(const std::uint8_t* in, std::size_t inSize)
{
    if (!in || inSize < 4 || GetLe32(in) >= pipes_.size())
        return false;
    const std::uint8_t endpoint = pipes_[GetLe32(in)].EndpointAddress;
    {
        // Reads queued on the pipe would otherwise carry data from before the
        // reset into what comes after it.
        TLock g(lock_);
        Abort(g, endpoint);
    }
    const int r = libusb_clear_halt(handle_.get(), endpoint);
    if (r == LIBUSB_ERROR_NO_DEVICE)
        *gone_ = true;
    return r == 0;
}

bool TLibUsbTransport::Call(std::uint32_t code, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                            std::size_t outSize, std::uint32_t& bytesReturned)
{
    bytesReturned = 0;
    if (*gone_)
        return false;
    const TPipeInfo* pipe = nullptr;
    switch (code) {
    case IOCTL_EZUSB_GET_PIPE_INFO:
        if (!out || outSize < interfaceInfo_.size() || interfaceInfo_.empty())
            return false;
        std::memcpy(out, interfaceInfo_.data(), interfaceInfo_.size());
        bytesReturned = static_cast<std::uint32_t>(interfaceInfo_.size());
        return true;
    case IOCTL_EZUSB_RESETPIPE: return ResetPipe(in, inSize);
    case IOCTL_EZUSB_ABORTPIPE: {
        if (!in || inSize < 4 || GetLe32(in) >= pipes_.size())
            return false;
        TLock g(lock_);
        Abort(g, pipes_[GetLe32(in)].EndpointAddress);
        return true;
    }
    case IOCTL_EZUSB_BULK_READ:
        if (!DataEndpoint(in, inSize, true, pipe) || (outSize && !out))
            return false;
        if (GetLe32(in) == PipeStreamData)
            return StreamRead(*pipe, out, outSize, bytesReturned);
        return Transfer(*pipe, out, outSize, bytesReturned);
    case IOCTL_EZUSB_BULK_WRITE:
        // An "in direct" call: the output buffer holds the bytes to send.
        if (!DataEndpoint(in, inSize, false, pipe) || (outSize && !out))
            return false;
        return Transfer(*pipe, out, outSize, bytesReturned);
    case IOCTL_EZUSB_VENDOR_REQUEST: return VendorRequest(in, inSize, out, outSize, bytesReturned);
    default: return false;
    }
}

IUsbTransport::TPiecesResult TLibUsbTransport::CallPieces(std::uint32_t code, const std::uint8_t* in,
                                                          std::size_t inSize, std::uint8_t* out, std::size_t total,
                                                          std::size_t piece, std::size_t& received,
                                                          std::span<TLeadCall> lead)
{
    received = 0;
    const TPipeInfo* pipe = nullptr;
    const bool leadsAreWrites = std::all_of(lead.begin(), lead.end(), [](const TLeadCall& c) {
        return c.code == IOCTL_EZUSB_BULK_WRITE && (c.out || c.outSize == 0);
    });
    if (*gone_ || code != IOCTL_EZUSB_BULK_READ || piece == 0 || !out || lead.size() > MaxLeadCalls ||
        !DataEndpoint(in, inSize, true, pipe) || GetLe32(in) == PipeStreamData || !leadsAreWrites) {
        // Anything but a pieced bulk read behind bulk writes goes call by call.
        return IUsbTransport::CallPieces(code, in, inSize, out, total, piece, received, lead);
    }

    // The lead writes go out first, then the reads are queued behind them,
    // before any of them has completed.
    std::array<TTransfer, MaxLeadCalls> writes;
    std::array<TTransfer, DefaultPiecesInFlight> reads;
    TLock g(lock_);
    for (std::size_t k = 0; k < lead.size(); ++k) {
        TLeadCall& c = lead[k];
        c.ok = false;
        c.bytesReturned = 0;
        const TPipeInfo* target = nullptr;
        if (DataEndpoint(c.in, c.inSize, false, target))
            Submit(g, writes[k], *target, c.out, c.outSize);
    }

    TPiecesResult result = TPiecesResult::Done;
    TPieceQueue pieces(total, piece, reads.size());
    const auto queueReads = [&] {
        while (result == TPiecesResult::Done) {
            const auto p = pieces.Next();
            if (!p)
                break;
            if (!Submit(g, reads[p->slot], *pipe, out + p->offset, p->length)) {
                result = TPiecesResult::Failed;
                break;
            }
            pieces.Queued();
        }
    };
    const auto cancelReads = [&] {
        for (TTransfer& x : reads)
            Cancel(g, x);
    };
    queueReads();

    for (std::size_t k = 0; k < lead.size(); ++k) {
        TTransfer& x = writes[k];
        if (!x.transfer)
            continue;
        const bool inTime = Wait(g, x);
        lead[k].ok = inTime && x.status == LIBUSB_TRANSFER_COMPLETED;
        lead[k].bytesReturned = static_cast<std::uint32_t>(x.actual);
    }

    while (pieces.InFlight()) {
        TTransfer& x = reads[pieces.Oldest().slot];
        const bool inTime = Wait(g, x);
        if (result != TPiecesResult::Done) {
            pieces.Drop();  // drained after a failure
            continue;
        }
        if (!inTime || x.status != LIBUSB_TRANSFER_COMPLETED || x.actual == 0) {
            result = !inTime || x.status != LIBUSB_TRANSFER_COMPLETED ? TPiecesResult::Failed : TPiecesResult::Empty;
            pieces.Drop();
            cancelReads();
            continue;
        }
        pieces.Take(out, static_cast<std::size_t>(x.actual));
        received = pieces.Received();
        queueReads();
    }
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Discovery and opening

std::vector<TDeviceID> TLibUsbDeviceLister::PresentDevices(const TGuid&)
{
    std::vector<TDeviceID> devices;
    const TDeviceList list(context_->Get(), ids_);
    for (const TListedDevice& d : list.Devices())
        devices.push_back(DeviceRecord(d, static_cast<std::uint32_t>(devices.size() + 1)));
    return devices;
}

std::unique_ptr<IUsbTransport> TLibUsbTransportOpener::Open(const std::string& path)
{
    const TDeviceList list(context_->Get(), ids_);
    const auto it = std::find_if(list.Devices().begin(), list.Devices().end(),
                                 [&](const TListedDevice& d) { return d.path == path; });
    if (it == list.Devices().end())
        return nullptr;
    // The descriptors first: a device without the oscilloscope's pipes is
    // not taken from a kernel driver that may be bound to it.
    libusb_config_descriptor* rawConfig = nullptr;
    int r = libusb_get_active_config_descriptor(it->device, &rawConfig);
    if (r != 0) {
        LogPassedOver(*it, Because("its configuration cannot be read", r));
        return nullptr;
    }
    const std::unique_ptr<libusb_config_descriptor, TFreeConfig> config(rawConfig);
    std::string why;
    const libusb_interface_descriptor* itf = OscilloscopeInterface(*config, why);
    if (!itf) {
        LogPassedOver(*it, why);
        return nullptr;
    }
    libusb_device_handle* raw = nullptr;
    r = libusb_open(it->device, &raw);
    if (r != 0) {
        LogOpenFailure(*it, "it cannot be opened", r);
        return nullptr;
    }
    THandle handle(raw);
    // Where the kernel has bound a driver of its own to the interface, it
    // lets go while we hold the interface and gets it back afterwards.
    libusb_set_auto_detach_kernel_driver(handle.get(), 1);
    r = libusb_claim_interface(handle.get(), FirstInterface);
    if (r == LIBUSB_ERROR_BUSY) {
        // Another program holds the device: it is passed over, as a socket
        // that is already connected is.
        LogPassedOver(*it, "another program holds it");
        return nullptr;
    }
    if (r != 0) {
        LogOpenFailure(*it, "interface 0 cannot be claimed", r);
        return nullptr;
    }
    return std::make_unique<TLibUsbTransport>(context_, std::move(handle), *itf, timeoutMs_, path);
}

}  // namespace qv7
