#pragma once
// An emulated oscilloscope served from this process on a socket in a
// temporary folder, for the library loaded by the program's binding. Built
// apart from the program's tests: the emulator's headers and the platform's
// share file names.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace gx514test {

struct TScopeInputs {
    std::array<double, 4> Dc{};   // volts per channel
    double ExternalPeriodMs = 0;  // external trigger pulses; 0 for none
    std::uint32_t SerialNumber = 10001;
    int CalibrationYear = 2019, CalibrationMonth = 3, CalibrationDay = 15;
    // The device passes the library's search, then its firmware files are
    // gone when the instrument is opened for use: its identification fails.
    // The library must take its firmware from FirmwareFolder().
    bool FirmwareGoneAfterSearch = false;
};

class TEmulatedScope {
public:
    explicit TEmulatedScope(const TScopeInputs& inputs);
    ~TEmulatedScope();
    TEmulatedScope(const TEmulatedScope&) = delete;
    TEmulatedScope& operator=(const TEmulatedScope&) = delete;

    // The device path for QV7_DEVICES.
    std::string Path() const;
    // The folder for QV7_FIRMWARE_DIR (with the trailing slash); empty
    // unless the firmware goes after the search.
    std::string FirmwareFolder() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

}  // namespace gx514test
