/*
 * The cursor, the interface class and the device list are stacked in three layers, each class
 * adding one of them. The final class supplies Next and CreateSame and reads devices_ and index_
 * to build its records.
 */
#pragma once
// Enumerators over the present device interfaces of one interface class.

#include "usb/EnumeratorInterfaces.h"
#include "usb/Structs.h"

#include <memory>
#include <vector>

namespace qv7 {

class TCustomEnumDevice : public IEnumDevice {
public:
    TCustomEnumDevice() = default;
    HRESULT Skip(std::uint32_t count) override;
    HRESULT Reset() override;
    HRESULT Clone(std::shared_ptr<IEnumDevice>& enumerator) override;

    void SetIndex(int index);
    int Index() const { return index_; }
    int Count() const { return count_; }

protected:
    // The virtual constructor of Clone: a new enumerator of the same class.
    virtual std::shared_ptr<TCustomEnumDevice> CreateSame() const = 0;

    // -1 means nothing has been handed out yet; Skip never moves it past count_ - 1.
    int index_ = -1;
    // Refresh sets this to devices_.size().
    int count_ = 0;
};

class TCustomGUIDEnumDevice : public TCustomEnumDevice {
public:
    explicit TCustomGUIDEnumDevice(const TGuid& guid) : guid_(guid) {}
    const TGuid& InterfaceClass() const { return guid_; }

protected:
    TGuid guid_;
};

class TCustomHWEnumDevice : public TCustomGUIDEnumDevice {
public:
    TCustomHWEnumDevice(const TGuid& guid, std::shared_ptr<IDeviceLister> lister);
    ~TCustomHWEnumDevice() override;
    HRESULT Reset() override;
    void Clear();
    void Refresh();
    const std::vector<TDeviceID>& Devices() const { return devices_; }

protected:
    std::shared_ptr<IDeviceLister> lister_;
    // Rebuilt on every Reset, so positions refer to the most recent walk.
    std::vector<TDeviceID> devices_;
};

}  // namespace qv7
