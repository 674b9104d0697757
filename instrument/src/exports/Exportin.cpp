// The C exports of libqv7.so. No C++ exception leaves this unit.

#include "exports/Qv7Library.h"

#include "qv7.h"

#include <memory>

namespace {

// Built with the library's first use and ended when the library is unloaded,
// which ends the instrument.
qv7::TQv7Library& Library()
{
    // Function-local static: C++11 makes its construction on the first call safe against
    // concurrent first calls, and it is destroyed during static destruction when the process ends
    // or the shared object is unloaded. If its constructor throws, the static stays unconstructed
    // and the next call tries again.
    static qv7::TQv7Library library;
    return library;
}

// Runs f on the shared library object and returns f's result converted to T. Any exception is
// swallowed and turned into onError, including one thrown while the library object is first being
// built, so the noexcept promise holds and no C++ exception reaches a C caller. onError is
// therefore only the answer to a throw; an ordinary failure is whatever code f itself returns.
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
    // Runs during static initialization when the shared object loads, so the library object exists
    // before the first export call. A throw here happens outside any Guarded and is not caught by
    // this unit.
    TUnitLifetime() { Library(); }
} unitLifetime;

}  // namespace

// Every export: a C name that leaves the library (qv7.map lists the same names).
#define QV7_EXPORT __attribute__((visibility("default")))

extern "C" {

QV7_EXPORT TQv7Result InitInstrument(uint16_t portAddress)
{
    // Unlike most exports, a throw here answers resIdentificationError rather than
    // resNoInstrument. The port address is forwarded unchanged.
    return Guarded<TQv7Result>(resIdentificationError, [&](auto& l) { return l.InitInstrument(portAddress); });
}

QV7_EXPORT int32_t ExitInstrument(void)
{
    // A throw yields 0; otherwise the result is whatever the library's ExitInstrument returns.
    return Guarded<int32_t>(0, [](auto& l) { return l.ExitInstrument(); });
}

QV7_EXPORT TQv7Result GetCalibrationDate(uint32_t* date)
{
    // The pointer is passed through without a null check here, so whether null is accepted is up
    // to the library method.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetCalibrationDate(date); });
}

QV7_EXPORT TQv7Result GetSerialNumber(uint32_t* serial)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetSerialNumber(serial); });
}

QV7_EXPORT int32_t GetMaxSampleFrequency(void)
{
    // The value itself is the return, so a caller cannot tell a thrown exception from a method
    // that reports 0.
    return Guarded<int32_t>(0, [](auto& l) { return l.GetMaxSampleFrequency(); });
}

QV7_EXPORT double GetMaxSampleFrequencyF(void)
{
    // Floating-point twin of GetMaxSampleFrequency; a throw yields 0.0.
    return Guarded<double>(0.0, [](auto& l) { return l.GetMaxSampleFrequencyF(); });
}

QV7_EXPORT int32_t GetMaxRecordLength(void)
{
    // Returns the maximum as the value itself; a throw yields 0.
    return Guarded<int32_t>(0, [](auto& l) { return l.GetMaxRecordLength(); });
}

QV7_EXPORT TQv7Result GetNrChannels(uint16_t* count)
{
    // Writes the channel count through count; no null check happens in this wrapper.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetNrChannels(count); });
}

QV7_EXPORT TQv7Result GetAvailableSensitivities(double* list)
{
    // No length travels with list, so the library method alone decides how many entries it writes,
    // and the caller's array must be at least that large.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetAvailableSensitivities(list); });
}

QV7_EXPORT TQv7Result GetAvailableResolutions(double* list)
{
    // Same contract as GetAvailableSensitivities: no length is passed.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetAvailableResolutions(list); });
}

QV7_EXPORT TQv7Result GetSquareWaveGenStatus(void)
{
    // Takes no arguments, so the lambda captures nothing; a throw answers resNoInstrument.
    return Guarded<TQv7Result>(resNoInstrument, [](auto& l) { return l.GetSquareWaveGenStatus(); });
}

QV7_EXPORT TQv7Result GetFunctionGenStatus(void)
{
    return Guarded<TQv7Result>(resNoInstrument, [](auto& l) { return l.GetFunctionGenStatus(); });
}

QV7_EXPORT TQv7Result GetFuncGenMaxAmplitude(double* amplitude)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenMaxAmplitude(amplitude); });
}

QV7_EXPORT int32_t GetDCLevelStatus(void)
{
    // Returns int32_t, and a throw yields the value of resNoInstrument converted to int32_t rather
    // than the 0 the other integer getters use.
    return Guarded<int32_t>(resNoInstrument, [](auto& l) { return l.GetDCLevelStatus(); });
}

QV7_EXPORT TQv7Result GetResolution(uint8_t* bits)
{
    // A getter with a uint8_t out-pointer that pairs with SetResolution below.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetResolution(bits); });
}

QV7_EXPORT TQv7Result SetResolution(uint8_t bits)
{
    // Any validation of bits happens in the library method; this wrapper forwards it unchanged.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetResolution(bits); });
}

QV7_EXPORT TQv7Result SetInstrumentConfig(uint16_t config)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetInstrumentConfig(config); });
}

QV7_EXPORT TQv7Result GetInstrumentConfig(uint16_t* config)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetInstrumentConfig(config); });
}

QV7_EXPORT TQv7Result GetMeasureMode(uint8_t* mode)
{
    // Getters take an out-pointer and return a status, while their setters below take the value
    // itself.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetMeasureMode(mode); });
}

QV7_EXPORT TQv7Result SetMeasureMode(uint8_t mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetMeasureMode(mode); });
}

QV7_EXPORT int32_t GetRecordLength(void)
{
    // Returns the count directly; a throw yields 0.
    return Guarded<int32_t>(0, [](auto& l) { return l.GetRecordLength(); });
}

QV7_EXPORT TQv7Result SetRecordLength(uint32_t samples)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetRecordLength(samples); });
}

QV7_EXPORT int32_t GetPostSamples(void)
{
    // A throw yields 0, as for GetRecordLength.
    return Guarded<int32_t>(0, [](auto& l) { return l.GetPostSamples(); });
}

QV7_EXPORT TQv7Result SetPostSamples(uint32_t samples)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetPostSamples(samples); });
}

QV7_EXPORT double GetSampleFrequencyF(void)
{
    return Guarded<double>(0.0, [](auto& l) { return l.GetSampleFrequencyF(); });
}

QV7_EXPORT TQv7Result SetSampleFrequencyF(double* frequency)
{
    // The frequency travels by non-const pointer, so the library method can both read the
    // requested value and write another one back.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetSampleFrequencyF(frequency); });
}

QV7_EXPORT int32_t GetSampleFrequency(void)
{
    return Guarded<int32_t>(0, [](auto& l) { return l.GetSampleFrequency(); });
}

QV7_EXPORT TQv7Result SetSampleFrequency(uint32_t* frequency)
{
    // Integer counterpart of SetSampleFrequencyF, with the same pointer passing.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetSampleFrequency(frequency); });
}

QV7_EXPORT TQv7Result GetExternalClock(uint16_t* on)
{
    // The clock flag is read through a uint16_t pointer here and set by value in SetExternalClock.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetExternalClock(on); });
}

QV7_EXPORT TQv7Result SetExternalClock(uint16_t on)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetExternalClock(on); });
}

QV7_EXPORT TQv7Result GetSensitivity(uint8_t channel, double* range)
{
    // Channel-indexed calls pass the channel number straight through, and the library method
    // decides which numbers are valid.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetSensitivity(channel, range); });
}

QV7_EXPORT TQv7Result SetSensitivity(uint8_t channel, double* range)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetSensitivity(channel, range); });
}

QV7_EXPORT TQv7Result GetAutoRanging(uint8_t channel, uint8_t* on)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetAutoRanging(channel, on); });
}

QV7_EXPORT TQv7Result SetAutoRanging(uint8_t channel, uint8_t on)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetAutoRanging(channel, on); });
}

QV7_EXPORT TQv7Result GetCoupling(uint8_t channel, uint8_t* coupling)
{
    // coupling is a raw byte whose meaning is set by the library method.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetCoupling(channel, coupling); });
}

QV7_EXPORT TQv7Result SetCoupling(uint8_t channel, uint8_t coupling)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetCoupling(channel, coupling); });
}

QV7_EXPORT TQv7Result GetDcLevel(uint8_t channel, double* level)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetDcLevel(channel, level); });
}

QV7_EXPORT TQv7Result SetDcLevel(uint8_t channel, double level)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetDcLevel(channel, level); });
}

QV7_EXPORT TQv7Result GetTriggerSource(uint8_t* source)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetTriggerSource(source); });
}

QV7_EXPORT TQv7Result SetTriggerSource(uint8_t source)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTriggerSource(source); });
}

QV7_EXPORT TQv7Result GetTriggerMode(uint8_t* mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetTriggerMode(mode); });
}

QV7_EXPORT TQv7Result SetTriggerMode(uint8_t mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTriggerMode(mode); });
}

QV7_EXPORT TQv7Result GetTriggerModeCh(uint8_t channel, uint8_t* mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetTriggerModeCh(channel, mode); });
}

QV7_EXPORT TQv7Result SetTriggerModeCh(uint8_t channel, uint8_t mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTriggerModeCh(channel, mode); });
}

QV7_EXPORT TQv7Result GetTriggerLevel(uint8_t channel, double* level)
{
    // Trigger level and hysteresis are per-channel doubles: setters take the value and getters
    // take a pointer.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetTriggerLevel(channel, level); });
}

QV7_EXPORT TQv7Result SetTriggerLevel(uint8_t channel, double level)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTriggerLevel(channel, level); });
}

QV7_EXPORT TQv7Result GetTriggerHys(uint8_t channel, double* hysteresis)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetTriggerHys(channel, hysteresis); });
}

QV7_EXPORT TQv7Result SetTriggerHys(uint8_t channel, double hysteresis)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTriggerHys(channel, hysteresis); });
}

QV7_EXPORT int32_t GetTriggerTimeOut(void)
{
    // The only export here whose throw fallback is 1 rather than 0.
    return Guarded<int32_t>(1, [](auto& l) { return l.GetTriggerTimeOut(); });
}

QV7_EXPORT TQv7Result SetTriggerTimeOut(uint32_t milliseconds)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTriggerTimeOut(milliseconds); });
}

QV7_EXPORT TQv7Result DoMeasure(int32_t mode)
{
    // mode is a signed 32-bit value here, while most other mode setters take uint8_t.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.DoMeasure(mode); });
}

QV7_EXPORT TQv7Result ADC_Start(void)
{
    return Guarded<TQv7Result>(resNoInstrument, [](auto& l) { return l.ADC_Start(); });
}

QV7_EXPORT uint16_t ADC_Running(void)
{
    // A status query returning uint16_t; a throw yields 0.
    return Guarded<uint16_t>(0, [](auto& l) { return l.ADC_Running(); });
}

QV7_EXPORT TQv7Result ADC_Abort(void)
{
    // Takes no arguments; a throw answers resNoInstrument.
    return Guarded<TQv7Result>(resNoInstrument, [](auto& l) { return l.ADC_Abort(); });
}

QV7_EXPORT uint16_t ADC_Triggered(void)
{
    return Guarded<uint16_t>(0, [](auto& l) { return l.ADC_Triggered(); });
}

QV7_EXPORT uint16_t ADC_Ready(void)
{
    return Guarded<uint16_t>(0, [](auto& l) { return l.ADC_Ready(); });
}

QV7_EXPORT TQv7Result ADC_ForceTrig(void)
{
    return Guarded<TQv7Result>(resNoInstrument, [](auto& l) { return l.ADC_ForceTrig(); });
}

QV7_EXPORT TQv7Result ADC_GetDataCh(uint16_t channel, uint16_t* data)
{
    // No length is passed with data, so the library method sets how many words it writes for the
    // channel.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.ADC_GetDataCh(channel, data); });
}

QV7_EXPORT TQv7Result ADC_GetDataVoltCh(uint16_t channel, double* data)
{
    // Volt variant that uses doubles instead of raw words, again with no length passed.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.ADC_GetDataVoltCh(channel, data); });
}

QV7_EXPORT TQv7Result ADC_GetData(uint16_t* ch1, uint16_t* ch2)
{
    // Fills two buffers, one per channel, again with no length passed.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.ADC_GetData(ch1, ch2); });
}

QV7_EXPORT TQv7Result ADC_GetDataVolt(double* ch1, double* ch2)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.ADC_GetDataVolt(ch1, ch2); });
}

QV7_EXPORT TQv7Result StartMeasurement(void)
{
    // No arguments and no captures; a throw answers resNoInstrument.
    return Guarded<TQv7Result>(resNoInstrument, [](auto& l) { return l.StartMeasurement(); });
}

QV7_EXPORT TQv7Result GetMeasurement(double* ch1, double* ch2)
{
    // Two double buffers with no length passed, as in ADC_GetDataVolt.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetMeasurement(ch1, ch2); });
}

QV7_EXPORT TQv7Result GetOneMeasurement(int32_t index, double* sample1, double* sample2)
{
    // index is signed, so negative values reach the library method as they are, and any bounds
    // check is its own.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetOneMeasurement(index, sample1, sample2); });
}

QV7_EXPORT TQv7Result GetMeasurementRaw(uint16_t* ch1, uint16_t* ch2)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetMeasurementRaw(ch1, ch2); });
}

QV7_EXPORT TQv7Result GetOneMeasurementRaw(int32_t index, uint16_t* word1, uint16_t* word2)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetOneMeasurementRaw(index, word1, word2); });
}

QV7_EXPORT TQv7Result GetOneMeasurementRawCh(uint16_t channel, int32_t index, uint16_t* word)
{
    // Combines a channel selector with a sample index and one output word.
    return Guarded<TQv7Result>(resNoInstrument,
                               [&](auto& l) { return l.GetOneMeasurementRawCh(channel, index, word); });
}

}  // extern "C"

// I2C.
extern "C" {

QV7_EXPORT TQv7Result I2CWrite(uint32_t address, const uint8_t* data, uint32_t length)
{
    // The I2C group falls back to resNotAvailable on a throw. The library methods themselves
    // answer resNoInstrument when no instrument can be opened and resNotAvailable when it has no
    // bus.
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CWrite(address, data, length); });
}

QV7_EXPORT TQv7Result I2CWriteNoStop(uint32_t address, const uint8_t* data, uint32_t length)
{
    // Same as I2CWrite, but the NoStop variant passes false as the stop flag to the bus.
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CWriteNoStop(address, data, length); });
}

QV7_EXPORT TQv7Result I2CRead(uint32_t address, uint8_t* data, uint32_t length)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CRead(address, data, length); });
}

QV7_EXPORT TQv7Result I2CReadNoStop(uint32_t address, uint8_t* data, uint32_t length)
{
    // Reads with false as the stop flag, through I2CReadNoStop.
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CReadNoStop(address, data, length); });
}

QV7_EXPORT TQv7Result I2CGetSpeed(uint32_t* speed)
{
    // Writes the current speed through speed; when the instrument has no bus, the library method
    // sets it to 0.
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CGetSpeed(speed); });
}

QV7_EXPORT TQv7Result I2CSetSpeed(uint32_t* speed)
{
    // speed is in-out: the library method sends it and overwrites it with the speed read back from
    // the bus.
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CSetSpeed(speed); });
}

}  // extern "C"

// Streaming hooks and the fixed answers of capabilities this instrument lacks.
extern "C" {

QV7_EXPORT TQv7Result SetDataReadyCallback(TDataReadyCallback callback)
{
    // The callback pointer is forwarded as is; this wrapper neither checks nor calls it.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetDataReadyCallback(callback); });
}

QV7_EXPORT TQv7Result SetDataReadyEvent(uint32_t eventHandle)
{
    // The event handle is carried as a plain 32-bit integer.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetDataReadyEvent(eventHandle); });
}

QV7_EXPORT TQv7Result SetTransferMode(uint8_t mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTransferMode(mode); });
}

QV7_EXPORT TQv7Result GetTransferMode(uint32_t* mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetTransferMode(mode); });
}

QV7_EXPORT TQv7Result GetDigitalInputValues(uint16_t* values)
{
    // values is an out-pointer with no length passed.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetDigitalInputValues(values); });
}

QV7_EXPORT TQv7Result GetOneDigitalValue(uint32_t bit, uint16_t* value)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetOneDigitalValue(bit, value); });
}

QV7_EXPORT TQv7Result SetDigitalOutputs(uint32_t value)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetDigitalOutputs(value); });
}

QV7_EXPORT TQv7Result GetDigitalOutputs(uint32_t value)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetDigitalOutputs(value); });
}

QV7_EXPORT int32_t GetSquareWaveGenFrequency(void)
{
    // Returns the frequency as the value itself; a throw yields 0.
    return Guarded<int32_t>(0, [](auto& l) { return l.GetSquareWaveGenFrequency(); });
}

QV7_EXPORT TQv7Result SetSquareWaveGenFrequency(uint32_t* frequency)
{
    // Frequency goes by non-const pointer, like the sample-frequency setters.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetSquareWaveGenFrequency(frequency); });
}

QV7_EXPORT TQv7Result GetFuncGenFrequency(double* frequency)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenFrequency(frequency); });
}

QV7_EXPORT TQv7Result SetFuncGenFrequency(double* frequency)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenFrequency(frequency); });
}

QV7_EXPORT TQv7Result GetFuncGenAmplitude(double* amplitude)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenAmplitude(amplitude); });
}

QV7_EXPORT TQv7Result SetFuncGenAmplitude(double amplitude)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenAmplitude(amplitude); });
}

QV7_EXPORT TQv7Result GetFuncGenSignalType(uint16_t* type)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenSignalType(type); });
}

QV7_EXPORT TQv7Result SetFuncGenSignalType(uint16_t type)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenSignalType(type); });
}

QV7_EXPORT TQv7Result GetFuncGenDCOffset(double* offset)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenDCOffset(offset); });
}

QV7_EXPORT TQv7Result SetFuncGenDCOffset(double offset)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenDCOffset(offset); });
}

QV7_EXPORT TQv7Result GetFuncGenSymmetry(double* symmetry)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenSymmetry(symmetry); });
}

QV7_EXPORT TQv7Result SetFuncGenSymmetry(double symmetry)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenSymmetry(symmetry); });
}

QV7_EXPORT TQv7Result GetFuncGenOutputOn(uint16_t* on)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenOutputOn(on); });
}

QV7_EXPORT TQv7Result SetFuncGenOutputOn(uint16_t on)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenOutputOn(on); });
}

QV7_EXPORT TQv7Result FillFuncGenMemory(uint32_t count, const void* data)
{
    // count and the untyped data pointer are forwarded together, and the library method decides
    // how much data count covers.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.FillFuncGenMemory(count, data); });
}

QV7_EXPORT TQv7Result SetFuncGenEnable(uint16_t enable)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenEnable(enable); });
}

QV7_EXPORT TQv7Result GetFuncGenEnable(uint16_t* enable)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenEnable(enable); });
}

QV7_EXPORT TQv7Result FuncGenBurst(uint16_t count)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.FuncGenBurst(count); });
}

QV7_EXPORT TQv7Result SetFuncGenTrigSource(uint8_t source)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenTrigSource(source); });
}

QV7_EXPORT TQv7Result GetFuncGenTrigSource(uint8_t* source)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenTrigSource(source); });
}

QV7_EXPORT TQv7Result SetFuncGenMode(uint32_t mode)
{
    // This export and the next three fall back to resNotAvailable, not resNoInstrument.
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.SetFuncGenMode(mode); });
}

QV7_EXPORT TQv7Result GetFuncGenMode(uint32_t mode)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.GetFuncGenMode(mode); });
}

QV7_EXPORT TQv7Result SetFuncGenAmplitudeRange(uint32_t range)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.SetFuncGenAmplitudeRange(range); });
}

QV7_EXPORT TQv7Result GetFuncGenAmplitudeRange(uint32_t range)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.GetFuncGenAmplitudeRange(range); });
}

QV7_EXPORT TQv7Result SetupOhmMeasurements(uint32_t setup)
{
    // SetupOhmMeasurements falls back to resNoInstrument, while GetOhmValues just below falls back
    // to resNotAvailable.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetupOhmMeasurements(setup); });
}

QV7_EXPORT TQv7Result GetOhmValues(uint32_t first, uint32_t second)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.GetOhmValues(first, second); });
}

QV7_EXPORT TQv7Result GetPXITriggerSlopes(uint8_t* slopes)
{
    // The four PXI trigger calls fall back to resNoInstrument; setters take the byte by value and
    // getters take a pointer.
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetPXITriggerSlopes(slopes); });
}

QV7_EXPORT TQv7Result SetPXITriggerSlopes(uint8_t slopes)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetPXITriggerSlopes(slopes); });
}

QV7_EXPORT TQv7Result GetPXITriggerEnables(uint8_t* enables)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetPXITriggerEnables(enables); });
}

QV7_EXPORT TQv7Result SetPXITriggerEnables(uint8_t enables)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetPXITriggerEnables(enables); });
}

QV7_EXPORT TQv7Result GetActiveQV3(uint32_t value)
{
    // From here to the end, every export falls back to resNotAvailable and forwards its arguments
    // by value.
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.GetActiveQV3(value); });
}

QV7_EXPORT TQv7Result SetActiveQV3(uint32_t value)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.SetActiveQV3(value); });
}

QV7_EXPORT TQv7Result SetDAC1451(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.SetDAC1451(a, b, c, d); });
}

QV7_EXPORT TQv7Result SetMotorOn(uint32_t a, uint32_t b)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.SetMotorOn(a, b); });
}

}  // extern "C"
