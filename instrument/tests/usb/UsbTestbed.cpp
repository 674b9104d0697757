#include "instrument/tests/usb/UsbTestbed.h"

#include "emulator/EmulatorByteOrder.h"
#include "instrument/src/usb/DevIoCtl.h"

#include <linux/capability.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace qv7usbtest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t SetupBytes = 8;
constexpr std::uint8_t EndpointIn = 0x80;
constexpr std::uint8_t ControlLane = 0x00;  // the OUT and control URBs, in order
constexpr std::uint32_t NoPipe = 0xFFFFFFFFu;

// One pipe of the device's pipe table: its endpoint and maximum packet size.
struct TPipe {
    std::uint8_t endpoint = 0;
    std::uint16_t maxPacket = 0;
};

// The pipe table as the device reports it to its driver.
std::vector<TPipe> PipeTable(qv7emu::TQv7Device& device)
{
    std::vector<std::uint8_t> spare;
    const auto info = device.Call(qv7::IOCTL_EZUSB_GET_PIPE_INFO, {}, {}, 1024, spare);
    if (!info.Ok || info.Data.size() < 16)
        throw std::runtime_error("the emulated device gave no pipe table");
    const std::uint32_t count = qv7emu::GetLe32(info.Data.data() + 12);
    std::vector<TPipe> pipes;
    for (std::uint32_t i = 0; i < count && 16 + 20 * (i + 1) <= info.Data.size(); ++i) {
        const std::uint8_t* entry = info.Data.data() + 16 + 20 * i;
        pipes.push_back({entry[2], qv7emu::GetLe16(entry)});
    }
    // Pipe n is endpoint n of the interface: the device clears the pipe table
    // in this order, and the host's transport counts endpoints the same way.
    device.ClearEvents();
    return pipes;
}

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

// Device, configuration, interface and endpoint descriptors, as sysfs keeps
// them in "descriptors": a vendor-class device with one interface whose
// endpoints are the given ones, in their order, or with no interface.
std::vector<std::uint8_t> Descriptors(std::uint16_t vendor, std::uint16_t product, const std::vector<TPipe>& endpoints,
                                      bool withInterface)
{
    std::vector<std::uint8_t> d = {18, 1, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 64, 0, 0, 0, 0, 0x00, 0x01, 0, 0, 0, 1};
    qv7emu::PutLe16(d.data() + 8, vendor);
    qv7emu::PutLe16(d.data() + 10, product);
    const std::size_t config = d.size();
    const std::uint16_t total = static_cast<std::uint16_t>(9 + (withInterface ? 9 + 7 * endpoints.size() : 0));
    d.insert(d.end(), {9, 2, 0, 0, static_cast<std::uint8_t>(withInterface ? 1 : 0), 1, 0, 0x80, 50});
    qv7emu::PutLe16(d.data() + config + 2, total);
    if (!withInterface)
        return d;
    d.insert(d.end(), {9, 4, 0, 0, static_cast<std::uint8_t>(endpoints.size()), 0xFF, 0, 0, 0});
    for (const TPipe& p : endpoints)
        d.insert(d.end(), {7, 5, p.endpoint, 2, static_cast<std::uint8_t>(p.maxPacket & 0xFF),
                           static_cast<std::uint8_t>(p.maxPacket >> 8), 0});
    return d;
}

// The endpoints interface 0 shows: the shape's, else the device's pipe table.
std::vector<TPipe> DescribedEndpoints(const TDeviceShape& shape, const std::vector<TPipe>& pipes)
{
    if (shape.NoInterface)
        return {};
    if (!shape.Endpoints)
        return pipes;
    std::vector<TPipe> endpoints;
    for (const std::uint8_t e : *shape.Endpoints)
        endpoints.push_back({e, 512});
    return endpoints;
}

// The next free address of the process's emulated bus (1 is the root hub's).
int NextAddress()
{
    static std::atomic<int> next{2};
    const int address = next++;
    if (address > 127)
        throw std::runtime_error("the emulated bus has no free address left");
    return address;
}

// Owns one reference to a GObject.
template <class T>
struct TGObjectRef {
    T* p = nullptr;
    TGObjectRef() = default;
    explicit TGObjectRef(T* owned) : p(owned) {}
    static TGObjectRef Share(T* object) { return TGObjectRef(static_cast<T*>(g_object_ref(object))); }
    TGObjectRef(TGObjectRef&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
    TGObjectRef& operator=(TGObjectRef&& o) noexcept
    {
        std::swap(p, o.p);
        return *this;
    }
    ~TGObjectRef()
    {
        if (p)
            g_object_unref(p);
    }
};
using TDataRef = TGObjectRef<UMockdevIoctlData>;
using TClientRef = TGObjectRef<UMockdevIoctlClient>;  // one open handle of a node

// One submitted URB. Its ioctl data is touched only on umockdev's thread; the
// lanes that serve it work on the copies in out and in.
struct TUrb {
    TDataRef urb;     // the usbdevfs_urb as resolved at submission
    TDataRef buffer;  // its buffer
    std::uint8_t type = 0;
    std::uint8_t endpoint = 0;
    int length = 0;
    std::vector<std::uint8_t> out;  // the setup packet and the data sent
    std::vector<std::uint8_t> in;   // the data received
    int status = 0;
    std::uint64_t outBefore = 0;  // OUT and control URBs submitted before it
    bool discarded = false;
    bool IsIn() const { return (endpoint & EndpointIn) != 0 && type != USBDEVFS_URB_TYPE_CONTROL; }
};
using TUrbPtr = std::unique_ptr<TUrb>;

}  // namespace

struct TUsbTestbed::TImpl {
    struct TDevice;

    // URBs of one endpoint (or the control lane), served in order on a thread
    // of its own.
    struct TLane {
        std::deque<TUrbPtr> queue;
        TUrb* serving = nullptr;
        int holdAfter = -1;  // URBs still served before the lane holds; -1: no hold
        std::thread thread;
    };

    struct TDevice {
        int number = 0;
        std::string node;     // "/dev/bus/usb/001/002"
        std::string sysPath;  // "/sys/devices/usb1/1-2"
        std::shared_ptr<qv7emu::TQv7Device> emulated;
        std::vector<TPipe> pipes;
        std::vector<TPipe> described;  // interface 0's endpoints as its descriptor lists them
        TDeviceShape shape;
        int reapError = 0;
        bool removed = false;
        bool unresponsive = false;
        std::vector<std::uint8_t> stalled;  // endpoints that refuse every URB
        std::uint64_t outSubmitted = 0;
        std::uint64_t outCompleted = 0;
        std::map<std::uint8_t, TLane> lanes;
        std::deque<TUrbPtr> done;
        TClientRef interfaceHolder;  // the handle that has claimed interface 0
    };

    UMockdevTestbed* testbed = nullptr;
    UMockdevIoctlBase* handler = nullptr;
    std::string rootDir;

    mutable std::mutex lock;
    std::condition_variable changed;
    // The testbed's own calls, one at a time: a device that vanishes is
    // unplugged from its lane's thread while the test may be plugging in another.
    std::mutex testbedCalls;
    std::map<int, std::unique_ptr<TDevice>> devices;
    std::map<std::string, TDevice*> byNode;
    bool stopping = false;
    TCost cost;

    TImpl()
    {
        const char* preload = std::getenv("LD_PRELOAD");
        if (!preload || !std::strstr(preload, "libumockdev-preload"))
            throw std::runtime_error("the USB testbed needs umockdev's preload library (umockdev-wrapper)");
        testbed = umockdev_testbed_new();
        gchar* root = umockdev_testbed_get_root_dir(testbed);
        rootDir = root;
        g_free(root);
        handler = umockdev_ioctl_base_new();
        g_signal_connect(handler, "handle-ioctl", G_CALLBACK(&TImpl::OnIoctl), this);
    }

    ~TImpl()
    {
        {
            std::lock_guard g(lock);
            stopping = true;
            for (auto& [n, d] : devices)
                d->emulated->SetWaitsInterrupted(true);
        }
        changed.notify_all();
        for (auto& [n, d] : devices)
            for (auto& [ep, lane] : d->lanes)
                if (lane.thread.joinable())
                    lane.thread.join();
        for (auto& [n, d] : devices)
            if (!d->removed)
                umockdev_testbed_detach_ioctl(testbed, d->node.c_str(), nullptr);
        g_object_unref(handler);
        g_object_unref(testbed);
    }

    TDevice& At(int number) const
    {
        const auto it = devices.find(number);
        if (it == devices.end())
            throw std::out_of_range("no such device on the testbed");
        return *it->second;
    }

    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
    {
        auto* impl = static_cast<TImpl*>(self);
        const auto started = Clock::now();
        const gboolean handled = impl->Handle(client);
        std::lock_guard g(impl->lock);
        impl->cost.busy += Clock::now() - started;
        ++impl->cost.ioctls;
        return handled;
    }

    static void Complete(UMockdevIoctlClient* client, int errorNumber)
    {
        umockdev_ioctl_client_complete(client, errorNumber == 0 ? 0 : -1, errorNumber);
    }

    gboolean Handle(UMockdevIoctlClient* client)
    {
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        TDevice* device = nullptr;
        {
            std::lock_guard g(lock);
            const auto it = byNode.find(umockdev_ioctl_client_get_devnode(client));
            if (it != byNode.end())
                device = it->second;
        }
        if (!device)
            return FALSE;

        switch (request) {
        case USBDEVFS_SUBMITURB: Complete(client, Submit(*device, arg)); return TRUE;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY: Complete(client, Reap(*device, arg)); return TRUE;
        case USBDEVFS_DISCARDURB: Complete(client, Discard(*device, arg)); return TRUE;
        case USBDEVFS_GET_CAPABILITIES: {
            if (Gone(*device)) {
                Complete(client, ENODEV);
                return TRUE;
            }
            // As a kernel on a host controller with scatter-gather (xHCI)
            // reports: libusb then submits a transfer of any length as one URB.
            // Without it libusb splits long transfers into URBs of 16 KiB
            // chained by "bulk continuation", whose end at a short one the
            // testbed does not model.
            TDataRef caps(umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr));
            std::uint32_t value = USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                  USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_REAP_AFTER_DISCONNECT |
                                  USBDEVFS_CAP_ZERO_PACKET;
            umockdev_ioctl_data_update(caps.p, 0, reinterpret_cast<guint8*>(&value), sizeof value);
            Complete(client, 0);
            return TRUE;
        }
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:
            // No kernel driver holds the interface.
            Complete(client, Gone(*device) ? ENODEV : ENODATA);
            return TRUE;
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_DISCONNECT_CLAIM: Complete(client, Claim(*device, client, arg, true)); return TRUE;
        case USBDEVFS_RELEASEINTERFACE: Complete(client, Claim(*device, client, arg, false)); return TRUE;
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESETEP:
        case USBDEVFS_RESET: Complete(client, Gone(*device) ? ENODEV : 0); return TRUE;
        default: Complete(client, Gone(*device) ? ENODEV : ENOTTY); return TRUE;
        }
    }

    // The interface number an ioctl names in its first four bytes (the claim,
    // the release and the claim that disconnects a kernel driver).
    static std::optional<unsigned> InterfaceOf(UMockdevIoctlData* arg)
    {
        TDataRef number(umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr));
        if (!number.p)
            return std::nullopt;
        unsigned n = 0;
        std::memcpy(&n, number.p->data, sizeof n);
        return n;
    }

    // Interface 0 is one handle's at a time, as the kernel gives it (the
    // kernel also frees it when that handle is closed). take: a claim, else
    // a release.
    int Claim(TDevice& device, UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool take)
    {
        const auto n = InterfaceOf(arg);
        if (!n)
            return EFAULT;
        std::lock_guard g(lock);
        if (device.removed)
            return ENODEV;
        if (*n != 0 || device.shape.NoInterface)
            return ENOENT;  // the device has interface 0 only, or none
        if (take && device.shape.ClaimError != 0)
            return device.shape.ClaimError;
        TClientRef& holder = device.interfaceHolder;
        if (!take) {
            if (holder.p != client)
                return EINVAL;
            holder = {};
            return 0;
        }
        if (holder.p && holder.p != client && umockdev_ioctl_client_get_connected(holder.p))
            return EBUSY;
        holder = TClientRef::Share(client);
        return 0;
    }

    bool Gone(const TDevice& device) const
    {
        std::lock_guard g(lock);
        return device.removed;
    }

    int Submit(TDevice& device, UMockdevIoctlData* arg)
    {
        auto urb = std::make_unique<TUrb>();
        urb->urb = TDataRef(umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr));
        if (!urb->urb.p)
            return EFAULT;
        const auto* raw = reinterpret_cast<const usbdevfs_urb*>(urb->urb.p->data);
        urb->type = raw->type;
        urb->endpoint = raw->endpoint;
        urb->length = raw->buffer_length;
        if (urb->length < 0 || (raw->type == USBDEVFS_URB_TYPE_CONTROL && urb->length < int(SetupBytes)))
            return EINVAL;
        if (urb->length > 0) {
            urb->buffer = TDataRef(umockdev_ioctl_data_resolve(urb->urb.p, offsetof(usbdevfs_urb, buffer),
                                                               static_cast<gsize>(urb->length), nullptr));
            if (!urb->buffer.p)
                return EFAULT;
        }
        // A control URB carries its setup packet before the data; an IN
        // control transfer sends only the packet.
        if (!urb->IsIn() && urb->buffer.p)
            urb->out.assign(urb->buffer.p->data, urb->buffer.p->data + urb->length);
        if (raw->type != USBDEVFS_URB_TYPE_BULK && raw->type != USBDEVFS_URB_TYPE_CONTROL)
            return EINVAL;

        std::lock_guard g(lock);
        if (device.removed)
            return ENODEV;
        // The kernel refuses an endpoint the interface does not have.
        if (urb->type == USBDEVFS_URB_TYPE_BULK &&
            std::none_of(device.described.begin(), device.described.end(),
                         [&](const TPipe& p) { return p.endpoint == urb->endpoint; }))
            return ENOENT;
        const auto lane = device.lanes.find(urb->IsIn() ? urb->endpoint : ControlLane);
        if (urb->IsIn())
            urb->outBefore = device.outSubmitted;
        else
            ++device.outSubmitted;
        lane->second.queue.push_back(std::move(urb));
        changed.notify_all();
        return 0;
    }

    int Reap(TDevice& device, UMockdevIoctlData* arg)
    {
        TUrbPtr urb;
        {
            std::lock_guard g(lock);
            if (device.reapError != 0)
                return device.reapError;
            if (device.done.empty())
                return device.removed ? ENODEV : EAGAIN;
            urb = std::move(device.done.front());
            device.done.pop_front();
        }
        if (urb->buffer.p && !urb->in.empty()) {
            const std::size_t at = urb->type == USBDEVFS_URB_TYPE_CONTROL ? SetupBytes : 0;
            umockdev_ioctl_data_update(urb->buffer.p, at, urb->in.data(), static_cast<gint>(urb->in.size()));
        }
        int actual = static_cast<int>(urb->IsIn() || urb->type == USBDEVFS_URB_TYPE_CONTROL ? urb->in.size() : 0);
        if (!urb->IsIn() && urb->type != USBDEVFS_URB_TYPE_CONTROL && urb->status == 0)
            actual = urb->length;
        umockdev_ioctl_data_update(urb->urb.p, offsetof(usbdevfs_urb, status), reinterpret_cast<guint8*>(&urb->status),
                                   sizeof urb->status);
        umockdev_ioctl_data_update(urb->urb.p, offsetof(usbdevfs_urb, actual_length),
                                   reinterpret_cast<guint8*>(&actual), sizeof actual);
        TDataRef slot(umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr));
        if (!slot.p)
            return EFAULT;
        umockdev_ioctl_data_set_ptr(slot.p, 0, urb->urb.p);
        return 0;
    }

    int Discard(TDevice& device, UMockdevIoctlData* arg)
    {
        const auto address = *reinterpret_cast<const unsigned long*>(arg->data);
        std::lock_guard g(lock);
        for (auto& [ep, lane] : device.lanes) {
            if (lane.serving && lane.serving->urb.p && lane.serving->urb.p->client_addr == address) {
                // Given back now, with its ioctl data, which stays on this
                // thread; the lane drops the device's answer when it comes.
                TUrb& serving = *lane.serving;
                serving.discarded = true;
                auto given = std::make_unique<TUrb>();
                given->urb = std::move(serving.urb);
                given->buffer = std::move(serving.buffer);
                given->type = serving.type;
                given->endpoint = serving.endpoint;
                given->length = serving.length;
                given->status = -ENOENT;
                device.done.push_back(std::move(given));
                changed.notify_all();
                return 0;
            }
            const auto it = std::find_if(lane.queue.begin(), lane.queue.end(),
                                         [&](const TUrbPtr& u) { return u->urb.p->client_addr == address; });
            if (it != lane.queue.end()) {
                (*it)->status = -ENOENT;
                (*it)->in.clear();
                if (!(*it)->IsIn())
                    ++device.outCompleted;
                device.done.push_back(std::move(*it));
                lane.queue.erase(it);
                changed.notify_all();
                return 0;
            }
        }
        return EINVAL;
    }

    // The pipe number of an endpoint: its place in the pipe table.
    static std::uint32_t PipeOf(const TDevice& device, std::uint8_t endpoint)
    {
        for (std::size_t i = 0; i < device.pipes.size(); ++i)
            if (device.pipes[i].endpoint == endpoint)
                return static_cast<std::uint32_t>(i);
        return NoPipe;
    }

    bool Ready(const TDevice& device, const TLane& lane) const
    {
        if (lane.queue.empty() || device.unresponsive || device.removed || lane.holdAfter == 0)
            return false;
        const TUrb& next = *lane.queue.front();
        return !next.IsIn() || device.outCompleted >= next.outBefore;
    }

    void Serve(TDevice* device, std::uint8_t laneKey)
    {
        TLane& lane = device->lanes.at(laneKey);
        std::vector<std::uint8_t> spare;
        std::unique_lock g(lock);
        for (;;) {
            changed.wait(g, [&] { return stopping || Ready(*device, lane); });
            if (stopping)
                return;
            TUrbPtr urb = std::move(lane.queue.front());
            lane.queue.pop_front();
            lane.serving = urb.get();
            if (lane.holdAfter > 0)
                --lane.holdAfter;
            const bool stalled =
                std::find(device->stalled.begin(), device->stalled.end(), urb->endpoint) != device->stalled.end();
            g.unlock();
            const auto started = Clock::now();
            bool vanished = false;
            if (stalled)
                urb->status = -EPIPE;
            else
                vanished = Transfer(*device, *urb, spare);
            const auto spent = Clock::now() - started;
            if (vanished)
                RemoveNode(*device, true);
            g.lock();
            lane.serving = nullptr;
            cost.busy += spent;
            ++cost.urbs;
            if (!urb->IsIn())
                ++device->outCompleted;
            // A discarded URB was given back when it was discarded.
            if (!urb->discarded) {
                if (device->removed && urb->status == 0)
                    urb->status = -ENODEV;
                device->done.push_back(std::move(urb));
            }
            changed.notify_all();
        }
    }

    // Hands one URB to the emulated device as its driver call; answers true
    // when the device went away instead of answering.
    bool Transfer(TDevice& device, TUrb& urb, std::vector<std::uint8_t>& spare)
    {
        std::uint8_t pipe[4];
        qv7emu::PutLe32(pipe, PipeOf(device, urb.endpoint));
        qv7emu::TIoAnswer answer;
        if (urb.type == USBDEVFS_URB_TYPE_CONTROL) {
            // The driver's request block: the request type and request as in the
            // setup packet, a padding byte, then value and index.
            const std::uint8_t* setup = urb.out.data();
            std::uint8_t block[10] = {setup[0], setup[1], 0, setup[2], setup[3], setup[4], setup[5], 0, 0, 0};
            const std::uint16_t length = qv7emu::GetLe16(setup + 6);
            answer = device.emulated->Call(qv7::IOCTL_EZUSB_VENDOR_REQUEST, block, {}, length, spare);
            if (answer.Ok)
                urb.in.assign(answer.Data.begin(),
                              answer.Data.begin() + std::min<std::size_t>(answer.Data.size(), length));
        } else if (urb.IsIn()) {
            answer = device.emulated->Call(qv7::IOCTL_EZUSB_BULK_READ, pipe, {}, static_cast<std::uint32_t>(urb.length),
                                           spare);
            if (answer.Ok) {
                const std::size_t n = std::min<std::size_t>(
                    {answer.BytesReturned, answer.Data.size(), static_cast<std::size_t>(urb.length)});
                urb.in.assign(answer.Data.begin(), answer.Data.begin() + static_cast<std::ptrdiff_t>(n));
                // The answer's storage comes back for the next read.
                spare = std::move(answer.Data);
            }
        } else {
            answer = device.emulated->Call(qv7::IOCTL_EZUSB_BULK_WRITE, pipe, urb.out, 0, spare);
        }
        if (answer.Vanish)
            return true;
        // A device that refuses a transfer stalls its endpoint.
        if (!answer.Ok)
            urb.status = -EPIPE;
        return false;
    }

    void RemoveNode(TDevice& device, bool announce)
    {
        {
            std::lock_guard g(lock);
            if (device.removed)
                return;
            device.removed = true;
            device.emulated->SetWaitsInterrupted(true);
            // What the device had not begun completes at once, as the host
            // controller gives back the URBs of a device that is gone.
            for (auto& [ep, lane] : device.lanes) {
                while (!lane.queue.empty()) {
                    TUrbPtr urb = std::move(lane.queue.front());
                    lane.queue.pop_front();
                    urb->status = -ENODEV;
                    urb->in.clear();
                    device.done.push_back(std::move(urb));
                }
            }
            changed.notify_all();
        }
        std::lock_guard calls(testbedCalls);
        if (announce)
            umockdev_testbed_uevent(testbed, device.sysPath.c_str(), "remove");
        umockdev_testbed_remove_device(testbed, device.sysPath.c_str());
    }
};

TUsbTestbed::TUsbTestbed() : impl_(std::make_unique<TImpl>()) {}

TUsbTestbed::~TUsbTestbed() = default;

int TUsbTestbed::Add(std::shared_ptr<qv7emu::TQv7Device> device, std::uint16_t vendor, std::uint16_t product,
                     const TDeviceShape& shape)
{
    auto d = std::make_unique<TImpl::TDevice>();
    d->emulated = std::move(device);
    d->pipes = PipeTable(*d->emulated);
    d->described = DescribedEndpoints(shape, d->pipes);
    d->shape = shape;
    const int address = NextAddress();
    d->number = address;
    char node[32];
    std::snprintf(node, sizeof node, "bus/usb/001/%03d", address);
    d->node = std::string("/dev/") + node;
    d->sysPath = "/sys/devices/usb1/1-" + std::to_string(address);

    TImpl::TDevice* raw = d.get();
    raw->lanes[ControlLane];
    for (const TPipe& p : raw->pipes)
        if (p.endpoint & EndpointIn)
            raw->lanes[p.endpoint];
    TImpl* impl = impl_.get();
    for (auto& [key, lane] : raw->lanes)
        lane.thread = std::thread([impl, raw, k = key] { impl->Serve(raw, k); });
    {
        std::lock_guard g(impl_->lock);
        impl_->byNode[raw->node] = raw;
        impl_->devices[address] = std::move(d);
    }

    std::lock_guard calls(impl_->testbedCalls);
    // The handler first, so that the node answers the moment the host hears of it.
    if (!umockdev_testbed_attach_ioctl(impl_->testbed, raw->node.c_str(), impl_->handler, nullptr))
        throw std::runtime_error("umockdev would not emulate " + raw->node);
    const std::string description = "P: /devices/usb1/1-" + std::to_string(address) +
                                    "\n"
                                    "N: " +
                                    node +
                                    "\n"
                                    "E: SUBSYSTEM=usb\n"
                                    "E: DEVTYPE=usb_device\n"
                                    "E: DRIVER=usb\n"
                                    "E: BUSNUM=001\n"
                                    "E: DEVNUM=" +
                                    std::string(node + 12) +
                                    "\n"
                                    "E: DEVNAME=" +
                                    raw->node +
                                    "\n"
                                    "A: busnum=1\\n\n"
                                    "A: devnum=" +
                                    std::to_string(address) +
                                    "\\n\n"
                                    "A: speed=480\\n\n"
                                    "A: bConfigurationValue=1\\n\n"
                                    "H: descriptors=" +
                                    Hex(Descriptors(vendor, product, raw->described, !shape.NoInterface)) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(impl_->testbed, description.c_str(), &error)) {
        const std::string why = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("umockdev would not add the device: " + why);
    }
    return address;
}

void TUsbTestbed::Remove(int device, bool announce)
{
    impl_->RemoveNode(impl_->At(device), announce);
}

void TUsbTestbed::DenyAccess(int device)
{
    // The mode's other bits mark the file as an emulated device node: they stay.
    const std::string path = impl_->rootDir + impl_->At(device).node;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || ::chmod(path.c_str(), st.st_mode & 07000) != 0)
        throw std::runtime_error("cannot take the rights to " + path);
}

void TUsbTestbed::SetUnresponsive(int device, bool unresponsive)
{
    std::lock_guard g(impl_->lock);
    impl_->At(device).unresponsive = unresponsive;
    impl_->changed.notify_all();
}

void TUsbTestbed::HoldEndpoint(int device, std::uint8_t endpoint, int afterUrbs)
{
    std::lock_guard g(impl_->lock);
    auto& lanes = impl_->At(device).lanes;
    const auto lane = lanes.find(endpoint & EndpointIn ? endpoint : ControlLane);
    if (lane == lanes.end())
        throw std::out_of_range("no such endpoint on the device");
    lane->second.holdAfter = afterUrbs < 0 ? -1 : afterUrbs;
    impl_->changed.notify_all();
}

void TUsbTestbed::StallEndpoint(int device, std::uint8_t endpoint, bool stalled)
{
    std::lock_guard g(impl_->lock);
    auto& list = impl_->At(device).stalled;
    std::erase(list, endpoint);
    if (stalled)
        list.push_back(endpoint);
}

void TUsbTestbed::FailReaps(int device, int errorNumber)
{
    std::lock_guard g(impl_->lock);
    impl_->At(device).reapError = errorNumber;
}

std::string TUsbTestbed::Node(int device) const
{
    return impl_->At(device).node;
}

bool TUsbTestbed::Present(int device) const
{
    std::lock_guard g(impl_->lock);
    return !impl_->At(device).removed;
}

std::size_t TUsbTestbed::Waiting(int device) const
{
    std::lock_guard g(impl_->lock);
    std::size_t n = 0;
    for (const auto& [ep, lane] : impl_->At(device).lanes)
        n += lane.queue.size() + (lane.serving ? 1 : 0);
    return n;
}

TUsbTestbed::TCost TUsbTestbed::Cost() const
{
    std::lock_guard g(impl_->lock);
    return impl_->cost;
}

void TUsbTestbed::ResetCost()
{
    std::lock_guard g(impl_->lock);
    impl_->cost = {};
}

namespace {

constexpr std::uint32_t FileModeOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool Capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

TWithoutFileModeOverride::TWithoutFileModeOverride()
{
    __user_cap_data_struct data[2] = {};
    if (!Capabilities(data, false))
        return;
    saved_[0] = data[0].effective;
    saved_[1] = data[1].effective;
    data[0].effective &= ~FileModeOverrides;
    // Only this thread's set changes: the kernel keeps capabilities per thread.
    dropped_ = Capabilities(data, true);
}

TWithoutFileModeOverride::~TWithoutFileModeOverride()
{
    __user_cap_data_struct data[2] = {};
    if (!dropped_ || !Capabilities(data, false))
        return;
    data[0].effective = saved_[0];
    data[1].effective = saved_[1];
    Capabilities(data, true);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace qv7usbtest
