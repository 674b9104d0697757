/*
 * Builds the instrument's surroundings from process variables. It starts from a socket opener and
 * an empty device list, then replaces them according to SelectDeviceAccess. The USB choice takes
 * effect only with a non-empty id list and a libusb context that could be created; otherwise the
 * defaults stay.
 */
#include "device/Qv7Environment.h"

#include "device/Routines.h"
#include "eeprom/EepromCipher.h"
#include "usb/LibUsbTransport.h"
#include "usb/UsbIds.h"

#include <cstdlib>

namespace qv7 {

TDeviceAccess SelectDeviceAccess(const char* devices, const char* usbIds)
{
    // QV7_DEVICES wins whenever it is non-empty, even if QV7_USB_IDS is also set.
    if (devices && *devices)
        return TDeviceAccess::Sockets;
    if (usbIds && *usbIds)
        return TDeviceAccess::Usb;
    return TDeviceAccess::None;
}

TQv7Environment TQv7Environment::FromProcess(std::shared_ptr<TMessageQueue> queue)
{
    TQv7Environment env;
    env.Queue = std::move(queue);
    const int timeoutMs = TransferTimeoutFromEnvironment();
    env.Opener = std::make_shared<TSocketTransportOpener>(timeoutMs);
    // This default stays whenever USB access cannot be set up, leaving no devices to list.
    env.Devices = std::make_shared<TFixedDeviceLister>(std::vector<std::string>{});
    switch (SelectDeviceAccess(std::getenv("QV7_DEVICES"), std::getenv("QV7_USB_IDS"))) {
    case TDeviceAccess::Sockets: env.Devices = std::make_shared<TEnvironmentDeviceLister>(); break;
    case TDeviceAccess::Usb: {
        std::vector<TUsbId> ids = UsbIdsFromEnvironment();
        if (ids.empty())
            break;
        // One context, and so one event thread, for as long as an instrument
        // object or enumerator holds this environment.
        if (auto context = TLibUsbContext::Create()) {
            env.Devices = std::make_shared<TLibUsbDeviceLister>(context, ids);
            env.Opener = std::make_shared<TLibUsbTransportOpener>(context, std::move(ids), timeoutMs);
        }
        break;
    }
    case TDeviceAccess::None: break;
    }
    // These are set whichever access was chosen.
    env.Clock = SystemClock();
    env.Priority = SystemThreadPriority();
    env.FirmwareFolder = qv7::FirmwareFolder();
    env.EepromPassword = qv7::EepromPassword();
    return env;
}

}  // namespace qv7
