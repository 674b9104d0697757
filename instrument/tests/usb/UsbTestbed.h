#pragma once
// Emulated oscilloscopes on an emulated USB bus, for the library's libusb
// transport. umockdev gives every device a usbfs node and its sysfs entry, so
// that the real libusb finds, opens and talks to it; the device's ioctls are
// answered here, in-process: each URB becomes the driver call the emulated
// oscilloscope (emulator/) understands for its pipe, with the endpoint mapped
// to the pipe by the device's own pipe table, and a control URB becomes its
// vendor request.
//
// The program must run with umockdev's preload library (umockdev-wrapper, or
// LD_PRELOAD=libumockdev-preload.so.0); without it the testbed cannot start.
//
// A URB is served as the device would serve it: an OUT or control URB after
// the ones submitted before it; an IN URB after the OUT and control URBs
// submitted before it (the command that makes the device send) and the ones on
// its own endpoint, but not behind another endpoint's read, so that a command
// never waits for a streaming read. A URB that is served completes, and the
// host reaps it. A URB the host discards completes at once, also while the
// device is still at work on it (a paced streaming read), as a host controller
// gives it back; what the device answers for it later is dropped. Interface 0 is one open handle's at a time, as the
// kernel gives it: a second handle's claim fails with EBUSY until the first lets go.

#include "emulator/Qv7Device.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv7usbtest {

// Ids that nothing else answers to; tests may give their own.
constexpr std::uint16_t TestVendorId = 0x1d50;
constexpr std::uint16_t TestProductId = 0x6a71;

// A device that shows itself otherwise than an oscilloscope does: other
// descriptors, or a claim of interface 0 that fails.
struct TDeviceShape {
    // Interface 0's endpoints in descriptor order, all bulk (the device
    // still serves each by its own pipe table); unset: that pipe table.
    std::optional<std::vector<std::uint8_t>> Endpoints;
    bool NoInterface = false;  // a configuration without interfaces
    int ClaimError = 0;        // errno of every claim of interface 0; 0: as the kernel decides
};

class TUsbTestbed {
public:
    TUsbTestbed();
    ~TUsbTestbed();
    TUsbTestbed(const TUsbTestbed&) = delete;
    TUsbTestbed& operator=(const TUsbTestbed&) = delete;

    // Plugs the device in at the next free address; answers its number.
    // Addresses count on over all testbeds of the process, as the kernel
    // gives a device plugged in again a new one: no two devices of one test
    // program share an address or a port.
    int Add(std::shared_ptr<qv7emu::TQv7Device> device, std::uint16_t vendor = TestVendorId,
            std::uint16_t product = TestProductId, const TDeviceShape& shape = {});
    // Unplugs it: the URBs it has not completed complete with ENODEV, every
    // later request on its open handles fails with ENODEV, its node and sysfs
    // entry go and, when announced, a "remove" event goes out (a host without
    // hot-plug events learns of the removal only from the failed requests).
    void Remove(int device, bool announce = true);
    // Its node opens with EACCES, as a node of another user's does.
    void DenyAccess(int device);
    // While set, the device takes URBs but completes none (the host's time
    // limit ends them); cleared, it serves what is still queued.
    void SetUnresponsive(int device, bool unresponsive);
    // The endpoint serves afterUrbs more URBs, then holds the rest until the
    // device is removed (negative: serves again). OUT endpoints share one
    // queue with the control pipe, so holding one holds them all.
    void HoldEndpoint(int device, std::uint8_t endpoint, int afterUrbs);
    // While set, the endpoint refuses every URB: it stalls (EPIPE) without
    // reaching the device.
    void StallEndpoint(int device, std::uint8_t endpoint, bool stalled);
    // While errorNumber is not 0, every reap on the device's handles fails with it.
    void FailReaps(int device, int errorNumber);

    // The node's path as the host sees it ("/dev/bus/usb/001/002").
    std::string Node(int device) const;
    bool Present(int device) const;
    // URBs the device has taken and not yet completed.
    std::size_t Waiting(int device) const;

    // What the emulated bus cost: the time spent serving URBs and answering
    // the host's ioctls here, the URBs completed and the ioctls answered (each
    // one a round trip between the host's thread and the testbed's).
    struct TCost {
        std::chrono::nanoseconds busy{0};
        std::uint64_t urbs = 0;
        std::uint64_t ioctls = 0;
    };
    TCost Cost() const;
    void ResetCost();

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// Opens a node with the rights a plain user has: a process running as root
// reads and writes a node whatever its mode, so the denied node would open.
// Runs open on the calling thread without the capabilities that override file
// modes, and gives them back afterwards.
class TWithoutFileModeOverride {
public:
    TWithoutFileModeOverride();
    ~TWithoutFileModeOverride();
    TWithoutFileModeOverride(const TWithoutFileModeOverride&) = delete;
    TWithoutFileModeOverride& operator=(const TWithoutFileModeOverride&) = delete;

private:
    std::uint32_t saved_[2] = {0, 0};
    bool dropped_ = false;
};

// Polls done until it answers true or timeoutMs pass; answers the last answer.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace qv7usbtest
