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
};

class TEmulatedScope {
public:
    explicit TEmulatedScope(const TScopeInputs& inputs);
    ~TEmulatedScope();
    TEmulatedScope(const TEmulatedScope&) = delete;
    TEmulatedScope& operator=(const TEmulatedScope&) = delete;

    // The device path for QV7_DEVICES.
    std::string Path() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

}  // namespace gx514test
