#include "usb/DevChange.h"

#include "usb/UsbTransport.h"

namespace qv7 {

THandleNotification::THandleNotification(TMessageWindow& window, IUsbTransport& handle)
    : window_(window), handle_(handle), registration_(window.Queue(), *this)
{
}

void THandleNotification::CheckNotifications()
{
    if (reported_ || !handle_.HungUp())
        return;
    // A full queue drops the notice; it is posted again on the next look.
    reported_ = window_.Post(WM_DEVICECHANGE, DeviceChangeParam(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_HANDLE));
}

bool RegisterHandleNotification(TMessageWindow& window, IUsbTransport& handle,
                                std::unique_ptr<THandleNotification>& notification)
{
    notification = std::make_unique<THandleNotification>(window, handle);
    return true;
}

}  // namespace qv7
