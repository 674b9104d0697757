#pragma once
// The USB ids of the oscilloscopes to drive. On Windows the driver's
// installation file binds the driver to the device's ids; here the ids are a
// setting (QV7_USB_IDS), so that a device with other ids can be named.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv7 {

struct TUsbId {
    std::uint16_t Vendor = 0;
    std::uint16_t Product = 0;
    friend bool operator==(const TUsbId&, const TUsbId&) = default;
};

// Entries "vvvv:pppp" (four hexadecimal digits each), separated by commas;
// blanks around an entry are allowed. An entry of any other form is left out
// and put into rejected, as written; an empty entry is no entry.
std::vector<TUsbId> ParseUsbIds(std::string_view list, std::vector<std::string>& rejected);

// QV7_USB_IDS, parsed; every rejected entry is logged.
std::vector<TUsbId> UsbIdsFromEnvironment();

bool ListsId(const std::vector<TUsbId>& ids, std::uint16_t vendor, std::uint16_t product);

}  // namespace qv7
