#pragma once
// Command line of qv7-emulator.

#include "emulator/EepromImageBuilder.h"
#include "emulator/Qv7Device.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace qv7emu {

struct TEmulatorOptions {
    std::string SocketPath;
    TEepromOptions Eeprom;
    TDeviceOptions Device;
};

// --socket PATH (required) [--serial N] [--model single|differential]
// [--variant N] [--resolutions 12,14,16] [--cal-date YYYY-MM-DD] [--full-speed]
// [--dc CH=VOLTS]... [--sine CH=AMPLITUDE,HZ]... [--ext-trigger-ms N] [--stream-counter] [--unpaced]
// Nothing, with the reason in error, when the arguments are not usable.
std::optional<TEmulatorOptions> ParseEmulatorOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const EmulatorUsage;

// The whole text is one number.
template <typename T>
bool ParseNumber(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

inline bool ParseDouble(const std::string& text, double& value)
{
    return ParseNumber(text, value) && std::isfinite(value);
}

}  // namespace qv7emu
