/*
 * Turns device path lists into discovery records and logs the devices the search skips. Each
 * lister's PresentDevices yields paths, either from QV7_DEVICES split on colons or from a fixed
 * list, and DeviceIdsFromPaths numbers them as TDeviceID records.
 */
#include "usb/Structs.h"

#include "base/ByteOrder.h"
#include "base/LibraryLog.h"

#include <cstdio>
#include <cstdlib>

namespace qv7 {

std::array<std::uint8_t, 16> TGuid::Bytes() const
{
    std::array<std::uint8_t, 16> b{};
    PutLe32(&b[0], Data1);
    PutLe16(&b[4], Data2);
    PutLe16(&b[6], Data3);
    for (std::size_t i = 0; i < 8; ++i)
        b[8 + i] = Data4[i];
    return b;
}

std::vector<std::string> SplitDeviceList(const std::string& list)
{
    std::vector<std::string> paths;
    std::size_t start = 0;
    // Empty items are skipped: "a::b:" gives ["a", "b"], and an empty list gives none.
    while (start <= list.size()) {
        const std::size_t end = list.find(':', start);
        const std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!item.empty())
            paths.push_back(item);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return paths;
}

std::vector<TDeviceID> DeviceIdsFromPaths(const std::vector<std::string>& paths)
{
    std::vector<TDeviceID> ids;
    ids.reserve(paths.size());
    // Instances are numbered from 1 in list order, so the second path gets DevInst 2 and instance
    // id EMU\QV7\2.
    std::uint32_t inst = 1;
    for (const auto& p : paths) {
        ids.push_back({inst, "EMU\\QV7\\" + std::to_string(inst), p});
        ++inst;
    }
    return ids;
}

void LogPassedOver(const TDeviceID& device, std::string_view why)
{
    std::string line = device.DevicePath;
    unsigned vendor = 0;
    unsigned product = 0;
    char ids[16];
    // Only instance ids of the form USB\VID_vvvv&PID_pppp add ids, so the EMU\QV7 ids made here
    // leave just the path. %4x reads at most four digits, so " (1234:abcd)" fits the 16-byte
    // buffer.
    if (std::sscanf(device.InstanceId.c_str(), "USB\\VID_%4x&PID_%4x", &vendor, &product) == 2) {
        std::snprintf(ids, sizeof ids, " (%04x:%04x)", vendor, product);
        line += ids;
    }
    line += " passed over: ";
    line += why;
    LibraryLogOnce(line);
}

std::vector<TDeviceID> TEnvironmentDeviceLister::PresentDevices(const TGuid&)
{
    const char* v = std::getenv("QV7_DEVICES");
    return DeviceIdsFromPaths(SplitDeviceList(v ? v : ""));
}

std::vector<TDeviceID> TFixedDeviceLister::PresentDevices(const TGuid&)
{
    return DeviceIdsFromPaths(paths_);
}

}  // namespace qv7
