#pragma once
// Records of device discovery.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv7 {

struct TGuid {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};
    friend bool operator==(const TGuid&, const TGuid&) = default;
    // The 16 bytes as Windows stores a GUID (first three fields little-endian).
    std::array<std::uint8_t, 16> Bytes() const;
};

// One present device interface.
struct TDeviceID {
    std::uint32_t DevInst = 0;
    std::string InstanceId;
    std::string DevicePath;
};

// The walk over the present device interfaces of one class (the stand-in for
// the system's device set).
class IDeviceLister {
public:
    virtual ~IDeviceLister() = default;
    virtual std::vector<TDeviceID> PresentDevices(const TGuid& interfaceClass) = 0;
};

// Lists the socket paths in QV7_DEVICES (colon-separated), read at each walk.
class TEnvironmentDeviceLister final : public IDeviceLister {
public:
    std::vector<TDeviceID> PresentDevices(const TGuid& interfaceClass) override;
};

// Lists fixed paths; for tests and tools.
class TFixedDeviceLister final : public IDeviceLister {
public:
    explicit TFixedDeviceLister(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    std::vector<TDeviceID> PresentDevices(const TGuid& interfaceClass) override;
    void SetPaths(std::vector<std::string> paths) { paths_ = std::move(paths); }

private:
    std::vector<std::string> paths_;
};

// Says in the library's log that the device search passes the device over,
// and why: "<path> (<vvvv:pppp>) passed over: <why>", the ids where the
// instance id carries them (a USB device's, USB\VID_vvvv&PID_pppp\...). Once
// per process: the search looks at the device again at every InitInstrument.
void LogPassedOver(const TDeviceID& device, std::string_view why);

std::vector<TDeviceID> DeviceIdsFromPaths(const std::vector<std::string>& paths);
std::vector<std::string> SplitDeviceList(const std::string& list);

}  // namespace qv7
