#pragma once
// The oscilloscope on a real USB port: libusb-1.0 over the kernel's usbfs
// takes the place of the Windows driver. A driver call becomes a transfer on
// the endpoint behind the pipe it names; the pipe table is interface 0's
// endpoints in descriptor order, so pipe n is endpoint n of that list.
//
// Events: every context runs one thread of its own that handles libusb's
// events (transfer completions, hot-plug notices) for as long as the context
// lives. A caller submits its transfers and waits on a condition for them;
// the two threads that use one channel (commands, streaming) wait each for
// their own transfers, and neither has to take turns handling events.

#include "base/Clock.h"
#include "usb/EzUsb.h"
#include "usb/Structs.h"
#include "usb/UsbIds.h"
#include "usb/UsbTransport.h"

#include <libusb.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qv7 {

// The pipe table the driver would report for an interface: one entry per
// endpoint, in descriptor order.
std::vector<TPipeInfo> PipeTableFromDescriptor(const libusb_interface_descriptor& descriptor);

// The answer to the pipe-information call (the driver's interface
// information: a 16-byte header, then 20 bytes per pipe); empty when it
// would not fit into outSize bytes.
std::vector<std::uint8_t> InterfaceInformation(const libusb_interface_descriptor& descriptor, std::size_t outSize);

// Where a device is plugged in: its bus and the ports from the root hub down.
// Devices are listed in this order (bus, then port by port), which stays the
// same from walk to walk as long as nothing is replugged.
struct TUsbPort {
    std::uint8_t Bus = 0;
    std::vector<std::uint8_t> Ports;
    // "usb:<bus>-<port>.<port>...", the kernel's name of the port: the device path.
    std::string Path() const;
    friend auto operator<=>(const TUsbPort&, const TUsbPort&) = default;
};

// Where the transfers of a pieced read put their data. Transfers on one
// endpoint complete in the order they were queued; each writes to its own
// place in the caller's buffer, so one that comes short leaves a gap, which
// the data after it closes when it is taken. No transfer is placed beyond the
// buffer's end: after short pieces the queue may first have to drain before
// the last ones go out.
class TPieceQueue {
public:
    static constexpr std::size_t MaxDepth = 16;
    struct TPlace {
        std::size_t slot = 0;  // 0 .. depth-1, reused in turn
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    // total bytes in pieces of at most piece bytes, at most depth in flight.
    TPieceQueue(std::size_t total, std::size_t piece, std::size_t depth);
    // The next transfer to queue; none while the queue is full, all is asked
    // for, or the rest must wait for the queue to drain.
    std::optional<TPlace> Next() const;
    void Queued();  // Next() went out
    bool InFlight() const { return open_ > 0; }
    const TPlace& Oldest() const { return places_[head_]; }
    // The oldest came with n bytes (at most its length); they are moved to
    // where the data before them ends.
    void Take(std::uint8_t* buffer, std::size_t n);
    // The oldest is given up (it failed, or a piece before it did).
    void Drop();
    std::size_t Received() const { return received_; }

private:
    std::size_t total_;
    std::size_t piece_;
    std::size_t depth_;
    std::array<TPlace, MaxDepth> places_{};
    std::size_t head_ = 0;
    std::size_t open_ = 0;
    std::size_t outstanding_ = 0;  // bytes asked for by the transfers in flight
    std::size_t next_ = 0;         // where the next transfer's data goes
    std::size_t received_ = 0;
};

// How often a device's failed transfers are logged: a device that fails every
// transfer would otherwise fill the log. At most Lines lines a second; what is
// held back meanwhile is counted and told with the next line let through.
class TLogRateLimit {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr int Lines = 3;
    static constexpr TClock::duration Window = std::chrono::seconds(1);
    // True when a line may go out at now; heldBack is then the number of
    // lines held back since the last one that went out.
    bool Admit(TClock::time_point now, std::uint64_t& heldBack);

private:
    TClock::time_point windowStart_{};
    int lines_ = 0;
    std::uint64_t heldBack_ = 0;
};

// What the event thread does when libusb's event handling fails: it says so
// in the log once per error, and pauses before it tries again, longer each
// time the error comes back in a row, so that an error that stays does not
// keep a processor busy. A round that succeeds ends the pauses.
class TEventErrorPause {
public:
    static constexpr int FirstPauseMs = 10;
    static constexpr int LongestPauseMs = 1000;
    // The pause in ms after a round of event handling that answered result.
    int After(int result);

private:
    int pauseMs_ = 0;
    std::vector<int> told_;
};

// One libusb context and its event thread.
class TLibUsbContext {
public:
    // Null when libusb cannot start (logged). The event thread pauses on clock.
    static std::shared_ptr<TLibUsbContext> Create(std::shared_ptr<IClock> clock = SystemClock());
    ~TLibUsbContext();
    TLibUsbContext(const TLibUsbContext&) = delete;
    TLibUsbContext& operator=(const TLibUsbContext&) = delete;

    libusb_context* Get() const { return context_; }
    // gone is set when libusb reports the device's departure, for as long as
    // the flag lives.
    void WatchDeparture(libusb_device* device, const std::shared_ptr<std::atomic<bool>>& gone);

private:
    TLibUsbContext(libusb_context* context, std::shared_ptr<IClock> clock);
    static int LIBUSB_CALL DeviceLeft(libusb_context* context, libusb_device* device, libusb_hotplug_event event,
                                      void* self);
    void HandleEvents();
    void Pause(int ms);

    libusb_context* context_;
    std::shared_ptr<IClock> clock_;
    bool hotplug_ = false;
    libusb_hotplug_callback_handle hotplugHandle_{};
    std::mutex watchLock_;
    std::vector<std::pair<libusb_device*, std::weak_ptr<std::atomic<bool>>>> watched_;
    std::atomic<bool> stopping_{false};
    // Last: the thread starts when everything it uses is there, and is joined
    // before any of it goes.
    std::thread events_;
};

// The present devices with the listed ids, ordered by bus and port path.
class TLibUsbDeviceLister final : public IDeviceLister {
public:
    TLibUsbDeviceLister(std::shared_ptr<TLibUsbContext> context, std::vector<TUsbId> ids)
        : context_(std::move(context)), ids_(std::move(ids))
    {
    }
    std::vector<TDeviceID> PresentDevices(const TGuid& interfaceClass) override;

private:
    std::shared_ptr<TLibUsbContext> context_;
    std::vector<TUsbId> ids_;
};

// Opens a listed device by its path: exclusively (interface 0 claimed; a
// device another program holds is not opened), the kernel's own driver
// detached while it is held. A device whose interface 0 does not have the
// oscilloscope's endpoints, in their order, is not opened. Every device not
// opened is named in the library's log, once per process, with why.
class TLibUsbTransportOpener final : public ITransportOpener {
public:
    TLibUsbTransportOpener(std::shared_ptr<TLibUsbContext> context, std::vector<TUsbId> ids, int timeoutMs)
        : context_(std::move(context)), ids_(std::move(ids)), timeoutMs_(timeoutMs)
    {
    }
    std::unique_ptr<IUsbTransport> Open(const std::string& path) override;

private:
    std::shared_ptr<TLibUsbContext> context_;
    std::vector<TUsbId> ids_;
    int timeoutMs_;
};

}  // namespace qv7
