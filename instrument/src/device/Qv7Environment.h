#pragma once
// What an instrument object takes from its surroundings: the queue of the
// thread that owns it, how devices are listed and opened, the clock, the
// firmware folder and the EEPROM password. The library builds it from the
// process; tests build their own.

#include "base/Clock.h"
#include "base/MessageQueue.h"
#include "device/ThreadPriority.h"
#include "usb/Structs.h"
#include "usb/UsbTransport.h"

#include <memory>
#include <string>

namespace qv7 {

// How the library reaches its devices: the sockets of emulated devices when
// QV7_DEVICES names any, else the USB devices QV7_USB_IDS lists; with
// neither there is no device. An empty variable counts as unset.
enum class TDeviceAccess { Sockets, Usb, None };
TDeviceAccess SelectDeviceAccess(const char* devices, const char* usbIds);

struct TQv7Environment {
    std::shared_ptr<TMessageQueue> Queue;
    std::shared_ptr<ITransportOpener> Opener;
    std::shared_ptr<IDeviceLister> Devices;
    std::shared_ptr<IClock> Clock;
    // How the streaming thread raises its priority; the system's when unset.
    std::shared_ptr<IThreadPriority> Priority;
    std::string FirmwareFolder;  // with trailing "/"
    std::string EepromPassword;

    // The devices as SelectDeviceAccess chooses from the environment, with
    // QV7_TRANSFER_TIMEOUT_MS, the system clock and thread priority,
    // FirmwareFolder() and the EEPROM password setting.
    static TQv7Environment FromProcess(std::shared_ptr<TMessageQueue> queue);
};

}  // namespace qv7
