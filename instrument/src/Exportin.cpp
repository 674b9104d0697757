// The C exports of libqv7.so. No C++ exception leaves this unit.

#include "Qv7Library.h"

#include "qv7.h"

#include <memory>

namespace {

// Built with the library's first use and ended when the library is unloaded,
// which ends the instrument.
qv7::TQv7Library& Library()
{
    static qv7::TQv7Library library;
    return library;
}

template <typename T, typename F>
T Guarded(T onError, F&& f) noexcept
{
    try {
        return f(Library());
    } catch (...) {
        return onError;
    }
}

// Loading the library sets up its globals; unloading runs ExitInstrument once.
struct TUnitLifetime {
    TUnitLifetime() { Library(); }
} unitLifetime;

} // namespace

static_assert(static_cast<int>(resIdentificationError) == static_cast<int>(qv7::resIdentificationError));

extern "C" {

__attribute__((visibility("default"))) TQv7Result InitInstrument(uint16_t portAddress)
{
    return Guarded<TQv7Result>(qv7::resIdentificationError, [&](auto& l) { return l.InitInstrument(portAddress); });
}

__attribute__((visibility("default"))) int32_t ExitInstrument(void)
{
    return Guarded<int32_t>(0, [](auto& l) { return l.ExitInstrument(); });
}

__attribute__((visibility("default"))) TQv7Result GetCalibrationDate(uint32_t* date)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetCalibrationDate(date); });
}

__attribute__((visibility("default"))) TQv7Result GetSerialNumber(uint32_t* serial)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetSerialNumber(serial); });
}

__attribute__((visibility("default"))) int32_t GetMaxSampleFrequency(void)
{
    return Guarded<int32_t>(0, [](auto& l) { return l.GetMaxSampleFrequency(); });
}

__attribute__((visibility("default"))) double GetMaxSampleFrequencyF(void)
{
    return Guarded<double>(0.0, [](auto& l) { return l.GetMaxSampleFrequencyF(); });
}

__attribute__((visibility("default"))) int32_t GetMaxRecordLength(void)
{
    return Guarded<int32_t>(0, [](auto& l) { return l.GetMaxRecordLength(); });
}

__attribute__((visibility("default"))) TQv7Result GetNrChannels(uint16_t* count)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetNrChannels(count); });
}

__attribute__((visibility("default"))) TQv7Result GetAvailableSensitivities(double* list)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetAvailableSensitivities(list); });
}

__attribute__((visibility("default"))) TQv7Result GetAvailableResolutions(double* list)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetAvailableResolutions(list); });
}

__attribute__((visibility("default"))) TQv7Result GetSquareWaveGenStatus(void)
{
    return Guarded<TQv7Result>(resNoInstrument, [](auto& l) { return l.GetSquareWaveGenStatus(); });
}

__attribute__((visibility("default"))) TQv7Result GetFunctionGenStatus(void)
{
    return Guarded<TQv7Result>(resNoInstrument, [](auto& l) { return l.GetFunctionGenStatus(); });
}

__attribute__((visibility("default"))) TQv7Result GetFuncGenMaxAmplitude(double* amplitude)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenMaxAmplitude(amplitude); });
}

__attribute__((visibility("default"))) int32_t GetDCLevelStatus(void)
{
    return Guarded<int32_t>(resNoInstrument, [](auto& l) { return l.GetDCLevelStatus(); });
}

} // extern "C"

// I2C.
extern "C" {

__attribute__((visibility("default"))) TQv7Result I2CWrite(uint32_t address, const uint8_t* data, uint32_t length)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CWrite(address, data, length); });
}

__attribute__((visibility("default"))) TQv7Result I2CWriteNoStop(uint32_t address, const uint8_t* data,
                                                                 uint32_t length)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CWriteNoStop(address, data, length); });
}

__attribute__((visibility("default"))) TQv7Result I2CRead(uint32_t address, uint8_t* data, uint32_t length)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CRead(address, data, length); });
}

__attribute__((visibility("default"))) TQv7Result I2CReadNoStop(uint32_t address, uint8_t* data, uint32_t length)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CReadNoStop(address, data, length); });
}

__attribute__((visibility("default"))) TQv7Result I2CGetSpeed(uint32_t* speed)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CGetSpeed(speed); });
}

__attribute__((visibility("default"))) TQv7Result I2CSetSpeed(uint32_t* speed)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CSetSpeed(speed); });
}

} // extern "C"
