#pragma once
// Device-change notifications. A connection that ends is the removal of the
// device behind it: the registration notices it when the owner thread pumps its
// queue and posts the removal message to the registered window.

#include "base/MessageQueue.h"

#include <cstdint>
#include <memory>

namespace qv7 {

class IUsbTransport;

constexpr std::uint32_t WM_DEVICECHANGE = 0x0219;
constexpr std::uint32_t WM_USER = 0x0400;
constexpr std::uintptr_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr std::uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr std::uint32_t DBT_DEVTYP_HANDLE = 6;

// The device-type word of the broadcast header travels in the upper half of the
// parameter, the event in the lower half.
constexpr std::uintptr_t DeviceChangeParam(std::uintptr_t event, std::uint32_t deviceType)
{
    return (static_cast<std::uintptr_t>(deviceType) << 16) | (event & 0xFFFFu);
}
constexpr std::uintptr_t DeviceChangeEvent(std::uintptr_t param)
{
    return param & 0xFFFFu;
}
constexpr std::uint32_t DeviceChangeType(std::uintptr_t param)
{
    return static_cast<std::uint32_t>(param >> 16);
}

class THandleNotification final : public INotificationSource {
public:
    THandleNotification(TMessageWindow& window, IUsbTransport& handle);
    void CheckNotifications() override;

private:
    TMessageWindow& window_;
    IUsbTransport& handle_;
    bool reported_ = false;
    TNotificationRegistration registration_;
};

// Registers window for the removal notice of the device behind handle. The
// registration ends when the returned object is destroyed.
bool RegisterHandleNotification(TMessageWindow& window, IUsbTransport& handle,
                                std::unique_ptr<THandleNotification>& notification);

}  // namespace qv7
