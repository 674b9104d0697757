// The C exports of libqv7.so. No C++ exception leaves this unit.

#include "Qv7Library.h"

#include "qv7.h"

#include <memory>

namespace {

// Built with the library's first use and ended when the library is unloaded,
// which ends the instrument.
qv7::TQv7Library& Library()
{
    // A function-local static is built on the first call only, and the language makes that
    // construction thread-safe. Exports reached before TUnitLifetime's constructor has run
    // therefore still find a finished object. Every export works on this one object, so all
    // instrument state is shared between them.
    static qv7::TQv7Library library;
    return library;
}

// Runs f on the single library object and returns its result. If anything is thrown, it returns
// onError instead, a value each export chooses in its own return type. T is named explicitly at
// each call so that the lambda's result converts to the C return type.
template <typename T, typename F>
T Guarded(T onError, F&& f) noexcept
{
    // Library() is inside the try, so an exception from the library object's constructor on first
    // use also becomes onError. By the language rules, a static whose construction threw is
    // constructed again on the next call.
    try {
        return f(Library());
    } catch (...) {
        // The exception's type and text are dropped, so the C caller sees only the fixed code. For
        // example, a throwing GetNrChannels answers resNoInstrument and a throwing I2CRead answers
        // resNotAvailable.
        return onError;
    }
}

// Loading the library sets up its globals; unloading runs ExitInstrument once.
struct TUnitLifetime {
    // Calling Library() here makes the object's construction finish while the shared object is
    // being loaded, before any export can run. Its destructor then runs with the other statics
    // when the shared object is unloaded.
    TUnitLifetime() { Library(); }
} unitLifetime;

} // namespace

// Both codes exist in the C enum and in the qv7 namespace. These asserts stop the build if either
// pair drifts apart, so the value callers compare with (1024 and 2048) is the one the library
// produces.
static_assert(static_cast<int>(resIdentificationError) == static_cast<int>(qv7::resIdentificationError));
// Only these two codes are compared here; the lower codes are used through the C names alone in
// this unit.
static_assert(static_cast<int>(resFetchFailed) == static_cast<int>(qv7::resFetchFailed));

extern "C" {

// On any exception InitInstrument answers resIdentificationError, so the caller treats it as a
// failed initialisation and carries on without an instrument. The lambdas capture by reference
// because they run inside Guarded before the export returns, while the parameters are still alive.
__attribute__((visibility("default"))) TQv7Result InitInstrument(uint16_t portAddress)
{
    return Guarded<TQv7Result>(qv7::resIdentificationError, [&](auto& l) { return l.InitInstrument(portAddress); });
}

// The fallback 0 keeps ExitInstrument's answer at 0 even when shutting down throws, so a caller
// never sees another value from it.
__attribute__((visibility("default"))) int32_t ExitInstrument(void)
{
    return Guarded<int32_t>(0, [](auto& l) { return l.ExitInstrument(); });
}

// Getters with an out-argument, and setters, fall back to resNoInstrument, the same answer as when
// no instrument is open. Guarded itself writes nothing through the pointer.
__attribute__((visibility("default"))) TQv7Result GetCalibrationDate(uint32_t* date)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetCalibrationDate(date); });
}

__attribute__((visibility("default"))) TQv7Result GetSerialNumber(uint32_t* serial)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetSerialNumber(serial); });
}

// The int-returning information getters fall back to 0. That matches their answer without an
// instrument, so a caller cannot tell an internal failure from a missing device here.
__attribute__((visibility("default"))) int32_t GetMaxSampleFrequency(void)
{
    return Guarded<int32_t>(0, [](auto& l) { return l.GetMaxSampleFrequency(); });
}

// The double getter falls back to 0.0, the same as its answer without an instrument.
__attribute__((visibility("default"))) double GetMaxSampleFrequencyF(void)
{
    return Guarded<double>(0.0, [](auto& l) { return l.GetMaxSampleFrequencyF(); });
}

__attribute__((visibility("default"))) int32_t GetMaxRecordLength(void)
{
    // A record length of 0 on failure means any buffer sized from it holds nothing. Callers should
    // check for 0 before reading data.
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

// This export returns a 32-bit int, so the fallback resNoInstrument is widened to 1 rather than
// truncated.
__attribute__((visibility("default"))) int32_t GetDCLevelStatus(void)
{
    return Guarded<int32_t>(resNoInstrument, [](auto& l) { return l.GetDCLevelStatus(); });
}

__attribute__((visibility("default"))) TQv7Result GetResolution(uint8_t* bits)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetResolution(bits); });
}

// An exception while changing the resolution answers resNoInstrument, not resInvalidValue. Only a
// returned 32 comes from the library's own check that the resolution did not take.
__attribute__((visibility("default"))) TQv7Result SetResolution(uint8_t bits)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetResolution(bits); });
}

__attribute__((visibility("default"))) TQv7Result SetInstrumentConfig(uint16_t config)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetInstrumentConfig(config); });
}

__attribute__((visibility("default"))) TQv7Result GetInstrumentConfig(uint16_t* config)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetInstrumentConfig(config); });
}

__attribute__((visibility("default"))) TQv7Result GetMeasureMode(uint8_t* mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetMeasureMode(mode); });
}

__attribute__((visibility("default"))) TQv7Result SetMeasureMode(uint8_t mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetMeasureMode(mode); });
}

// GetRecordLength falls back to 0. The header sizes every caller buffer by this value, so a
// failure yields an empty size rather than a stale one.
__attribute__((visibility("default"))) int32_t GetRecordLength(void)
{
    return Guarded<int32_t>(0, [](auto& l) { return l.GetRecordLength(); });
}

__attribute__((visibility("default"))) TQv7Result SetRecordLength(uint32_t samples)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetRecordLength(samples); });
}

// GetPostSamples also falls back to 0, so on failure record length minus pre-samples cannot be
// checked against GetRecordLength.
__attribute__((visibility("default"))) int32_t GetPostSamples(void)
{
    return Guarded<int32_t>(0, [](auto& l) { return l.GetPostSamples(); });
}

__attribute__((visibility("default"))) TQv7Result SetPostSamples(uint32_t samples)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetPostSamples(samples); });
}

__attribute__((visibility("default"))) double GetSampleFrequencyF(void)
{
    return Guarded<double>(0.0, [](auto& l) { return l.GetSampleFrequencyF(); });
}

// The pointer is passed on as is; the library writes the frequency obtained back through it.
__attribute__((visibility("default"))) TQv7Result SetSampleFrequencyF(double* frequency)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetSampleFrequencyF(frequency); });
}

__attribute__((visibility("default"))) int32_t GetSampleFrequency(void)
{
    return Guarded<int32_t>(0, [](auto& l) { return l.GetSampleFrequency(); });
}

// On an exception the caller's *frequency keeps whatever it held when the throw happened; Guarded
// adds no write of its own.
__attribute__((visibility("default"))) TQv7Result SetSampleFrequency(uint32_t* frequency)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetSampleFrequency(frequency); });
}

__attribute__((visibility("default"))) TQv7Result GetExternalClock(uint16_t* on)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetExternalClock(on); });
}

__attribute__((visibility("default"))) TQv7Result SetExternalClock(uint16_t on)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetExternalClock(on); });
}

__attribute__((visibility("default"))) TQv7Result GetSensitivity(uint8_t channel, double* range)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetSensitivity(channel, range); });
}

// The range pointer is both input and output: the library reads the requested range and writes
// back the nearest one it selected.
__attribute__((visibility("default"))) TQv7Result SetSensitivity(uint8_t channel, double* range)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetSensitivity(channel, range); });
}

__attribute__((visibility("default"))) TQv7Result GetAutoRanging(uint8_t channel, uint8_t* on)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetAutoRanging(channel, on); });
}

__attribute__((visibility("default"))) TQv7Result SetAutoRanging(uint8_t channel, uint8_t on)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetAutoRanging(channel, on); });
}

__attribute__((visibility("default"))) TQv7Result GetCoupling(uint8_t channel, uint8_t* coupling)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetCoupling(channel, coupling); });
}

__attribute__((visibility("default"))) TQv7Result SetCoupling(uint8_t channel, uint8_t coupling)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetCoupling(channel, coupling); });
}

__attribute__((visibility("default"))) TQv7Result GetDcLevel(uint8_t channel, double* level)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetDcLevel(channel, level); });
}

__attribute__((visibility("default"))) TQv7Result SetDcLevel(uint8_t channel, double level)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetDcLevel(channel, level); });
}

__attribute__((visibility("default"))) TQv7Result GetTriggerSource(uint8_t* source)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetTriggerSource(source); });
}

__attribute__((visibility("default"))) TQv7Result SetTriggerSource(uint8_t source)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTriggerSource(source); });
}

__attribute__((visibility("default"))) TQv7Result GetTriggerMode(uint8_t* mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetTriggerMode(mode); });
}

__attribute__((visibility("default"))) TQv7Result SetTriggerMode(uint8_t mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTriggerMode(mode); });
}

__attribute__((visibility("default"))) TQv7Result GetTriggerModeCh(uint8_t channel, uint8_t* mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetTriggerModeCh(channel, mode); });
}

__attribute__((visibility("default"))) TQv7Result SetTriggerModeCh(uint8_t channel, uint8_t mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTriggerModeCh(channel, mode); });
}

__attribute__((visibility("default"))) TQv7Result GetTriggerLevel(uint8_t channel, double* level)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetTriggerLevel(channel, level); });
}

__attribute__((visibility("default"))) TQv7Result SetTriggerLevel(uint8_t channel, double level)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTriggerLevel(channel, level); });
}

__attribute__((visibility("default"))) TQv7Result GetTriggerHys(uint8_t channel, double* hysteresis)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetTriggerHys(channel, hysteresis); });
}

__attribute__((visibility("default"))) TQv7Result SetTriggerHys(uint8_t channel, double hysteresis)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTriggerHys(channel, hysteresis); });
}

__attribute__((visibility("default"))) int32_t GetTriggerTimeOut(void)
{
    // The fallback is 1, not 0 or -1. Here -1 would mean waiting for ever, and 1 is the answer the
    // header gives without an instrument.
    return Guarded<int32_t>(1, [](auto& l) { return l.GetTriggerTimeOut(); });
}

__attribute__((visibility("default"))) TQv7Result SetTriggerTimeOut(uint32_t milliseconds)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTriggerTimeOut(milliseconds); });
}

// The mode goes through unchanged: -1 continuous, 0 stop, anything else one shot. Guarded only
// adds the exception fallback.
__attribute__((visibility("default"))) TQv7Result DoMeasure(int32_t mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.DoMeasure(mode); });
}

__attribute__((visibility("default"))) TQv7Result ADC_Start(void)
{
    return Guarded<TQv7Result>(resNoInstrument, [](auto& l) { return l.ADC_Start(); });
}

// ADC_Running, ADC_Triggered and ADC_Ready fall back to 0, meaning not running, not triggered and
// not ready. A loop polling ADC_Ready therefore keeps waiting rather than reading a record that is
// not there.
__attribute__((visibility("default"))) uint16_t ADC_Running(void)
{
    return Guarded<uint16_t>(0, [](auto& l) { return l.ADC_Running(); });
}

__attribute__((visibility("default"))) TQv7Result ADC_Abort(void)
{
    return Guarded<TQv7Result>(resNoInstrument, [](auto& l) { return l.ADC_Abort(); });
}

__attribute__((visibility("default"))) uint16_t ADC_Triggered(void)
{
    return Guarded<uint16_t>(0, [](auto& l) { return l.ADC_Triggered(); });
}

__attribute__((visibility("default"))) uint16_t ADC_Ready(void)
{
    return Guarded<uint16_t>(0, [](auto& l) { return l.ADC_Ready(); });
}

__attribute__((visibility("default"))) TQv7Result ADC_ForceTrig(void)
{
    return Guarded<TQv7Result>(resNoInstrument, [](auto& l) { return l.ADC_ForceTrig(); });
}

// An exception answers resNoInstrument, which is distinct from resFetchFailed: that code comes
// only from the library when the record could not be fetched.
__attribute__((visibility("default"))) TQv7Result ADC_GetDataCh(uint16_t channel, uint16_t* data)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.ADC_GetDataCh(channel, data); });
}

__attribute__((visibility("default"))) TQv7Result ADC_GetDataVoltCh(uint16_t channel, double* data)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.ADC_GetDataVoltCh(channel, data); });
}

__attribute__((visibility("default"))) TQv7Result ADC_GetData(uint16_t* ch1, uint16_t* ch2)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.ADC_GetData(ch1, ch2); });
}

__attribute__((visibility("default"))) TQv7Result ADC_GetDataVolt(double* ch1, double* ch2)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.ADC_GetDataVolt(ch1, ch2); });
}

// StartMeasurement can wait up to the time limit for one record. An exception during that wait
// also ends in resNoInstrument.
__attribute__((visibility("default"))) TQv7Result StartMeasurement(void)
{
    return Guarded<TQv7Result>(resNoInstrument, [](auto& l) { return l.StartMeasurement(); });
}

__attribute__((visibility("default"))) TQv7Result GetMeasurement(double* ch1, double* ch2)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetMeasurement(ch1, ch2); });
}

// The index is passed as a signed 32-bit value, so negative indexes reach the library, which
// answers 32 for any index outside the record.
__attribute__((visibility("default"))) TQv7Result GetOneMeasurement(int32_t index, double* sample1, double* sample2)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetOneMeasurement(index, sample1, sample2); });
}

__attribute__((visibility("default"))) TQv7Result GetMeasurementRaw(uint16_t* ch1, uint16_t* ch2)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetMeasurementRaw(ch1, ch2); });
}

__attribute__((visibility("default"))) TQv7Result GetOneMeasurementRaw(int32_t index, uint16_t* word1, uint16_t* word2)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetOneMeasurementRaw(index, word1, word2); });
}

__attribute__((visibility("default"))) TQv7Result GetOneMeasurementRawCh(uint16_t channel, int32_t index, uint16_t* word)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetOneMeasurementRawCh(channel, index, word); });
}

} // extern "C"

// I2C.
extern "C" {

// The I2C exports fall back to resNotAvailable, the header's answer for a failed transfer or a
// missing bus, rather than resNoInstrument. A caller's I2C error handling thus sees only codes the
// I2C contract lists.
__attribute__((visibility("default"))) TQv7Result I2CWrite(uint32_t address, const uint8_t* data, uint32_t length)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CWrite(address, data, length); });
}

__attribute__((visibility("default"))) TQv7Result I2CWriteNoStop(uint32_t address, const uint8_t* data,
                                                                 uint32_t length)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CWriteNoStop(address, data, length); });
}

// Guarded writes nothing to data on an exception, in keeping with the rule that a read that does
// not answer resOk leaves the caller's bytes untouched.
__attribute__((visibility("default"))) TQv7Result I2CRead(uint32_t address, uint8_t* data, uint32_t length)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CRead(address, data, length); });
}

__attribute__((visibility("default"))) TQv7Result I2CReadNoStop(uint32_t address, uint8_t* data, uint32_t length)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CReadNoStop(address, data, length); });
}

// Without a bus the library writes 0 to *speed. If an exception is thrown instead, Guarded returns
// resNotAvailable without writing anything.
__attribute__((visibility("default"))) TQv7Result I2CGetSpeed(uint32_t* speed)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CGetSpeed(speed); });
}

// The speed pointer is forwarded even when null; the library answers resInvalidValue for that
// case.
__attribute__((visibility("default"))) TQv7Result I2CSetSpeed(uint32_t* speed)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.I2CSetSpeed(speed); });
}

} // extern "C"

// Streaming hooks and the fixed answers of capabilities this instrument lacks.
extern "C" {

// The function pointer is passed through unchanged, and NULL clears the callback.
__attribute__((visibility("default"))) TQv7Result SetDataReadyCallback(TDataReadyCallback callback)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetDataReadyCallback(callback); });
}

// The descriptor arrives as uint32_t and is forwarded as is. Only the library decides whether it
// is an eventfd, 0 or something else.
__attribute__((visibility("default"))) TQv7Result SetDataReadyEvent(uint32_t eventHandle)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetDataReadyEvent(eventHandle); });
}

// An exception answers resNoInstrument. Only a returned 32 means the mode value itself was
// rejected and left unchanged.
__attribute__((visibility("default"))) TQv7Result SetTransferMode(uint8_t mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetTransferMode(mode); });
}

__attribute__((visibility("default"))) TQv7Result GetTransferMode(uint32_t* mode)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetTransferMode(mode); });
}

// The capability exports that need the instrument test fall back to resNoInstrument, like the
// other setters and getters.
__attribute__((visibility("default"))) TQv7Result GetDigitalInputValues(uint16_t* values)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetDigitalInputValues(values); });
}

__attribute__((visibility("default"))) TQv7Result GetOneDigitalValue(uint32_t bit, uint16_t* value)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetOneDigitalValue(bit, value); });
}

__attribute__((visibility("default"))) TQv7Result SetDigitalOutputs(uint32_t value)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetDigitalOutputs(value); });
}

__attribute__((visibility("default"))) TQv7Result GetDigitalOutputs(uint32_t value)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetDigitalOutputs(value); });
}

// The fallback 0 equals this instrument's fixed answer, so the result is 0 in every case.
__attribute__((visibility("default"))) int32_t GetSquareWaveGenFrequency(void)
{
    return Guarded<int32_t>(0, [](auto& l) { return l.GetSquareWaveGenFrequency(); });
}

__attribute__((visibility("default"))) TQv7Result SetSquareWaveGenFrequency(uint32_t* frequency)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetSquareWaveGenFrequency(frequency); });
}

__attribute__((visibility("default"))) TQv7Result GetFuncGenFrequency(double* frequency)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenFrequency(frequency); });
}

__attribute__((visibility("default"))) TQv7Result SetFuncGenFrequency(double* frequency)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenFrequency(frequency); });
}

__attribute__((visibility("default"))) TQv7Result GetFuncGenAmplitude(double* amplitude)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenAmplitude(amplitude); });
}

__attribute__((visibility("default"))) TQv7Result SetFuncGenAmplitude(double amplitude)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenAmplitude(amplitude); });
}

__attribute__((visibility("default"))) TQv7Result GetFuncGenSignalType(uint16_t* type)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenSignalType(type); });
}

__attribute__((visibility("default"))) TQv7Result SetFuncGenSignalType(uint16_t type)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenSignalType(type); });
}

__attribute__((visibility("default"))) TQv7Result GetFuncGenDCOffset(double* offset)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenDCOffset(offset); });
}

__attribute__((visibility("default"))) TQv7Result SetFuncGenDCOffset(double offset)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenDCOffset(offset); });
}

__attribute__((visibility("default"))) TQv7Result GetFuncGenSymmetry(double* symmetry)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenSymmetry(symmetry); });
}

__attribute__((visibility("default"))) TQv7Result SetFuncGenSymmetry(double symmetry)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenSymmetry(symmetry); });
}

// The header says the library writes 0 to *on first; if it throws after that, the written 0
// remains.
__attribute__((visibility("default"))) TQv7Result GetFuncGenOutputOn(uint16_t* on)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenOutputOn(on); });
}

__attribute__((visibility("default"))) TQv7Result SetFuncGenOutputOn(uint16_t on)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenOutputOn(on); });
}

// The data pointer is forwarded as an untyped const pointer together with its count; nothing here
// reads or copies the buffer.
__attribute__((visibility("default"))) TQv7Result FillFuncGenMemory(uint32_t count, const void* data)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.FillFuncGenMemory(count, data); });
}

__attribute__((visibility("default"))) TQv7Result SetFuncGenEnable(uint16_t enable)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenEnable(enable); });
}

__attribute__((visibility("default"))) TQv7Result GetFuncGenEnable(uint16_t* enable)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenEnable(enable); });
}

__attribute__((visibility("default"))) TQv7Result FuncGenBurst(uint16_t count)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.FuncGenBurst(count); });
}

__attribute__((visibility("default"))) TQv7Result SetFuncGenTrigSource(uint8_t source)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetFuncGenTrigSource(source); });
}

__attribute__((visibility("default"))) TQv7Result GetFuncGenTrigSource(uint8_t* source)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetFuncGenTrigSource(source); });
}

// The generator mode and range exports fall back to resNotAvailable, the same code the header says
// they give without any test. Their answer is therefore the same whether or not an exception
// occurs.
__attribute__((visibility("default"))) TQv7Result SetFuncGenMode(uint32_t mode)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.SetFuncGenMode(mode); });
}

__attribute__((visibility("default"))) TQv7Result GetFuncGenMode(uint32_t mode)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.GetFuncGenMode(mode); });
}

__attribute__((visibility("default"))) TQv7Result SetFuncGenAmplitudeRange(uint32_t range)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.SetFuncGenAmplitudeRange(range); });
}

__attribute__((visibility("default"))) TQv7Result GetFuncGenAmplitudeRange(uint32_t range)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.GetFuncGenAmplitudeRange(range); });
}

// SetupOhmMeasurements falls back to resNoInstrument, like the tested capability exports, while
// GetOhmValues below falls back to resNotAvailable.
__attribute__((visibility("default"))) TQv7Result SetupOhmMeasurements(uint32_t setup)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetupOhmMeasurements(setup); });
}

// GetOhmValues takes its two arguments by value and returns only a code, so nothing is written
// back to the caller.
__attribute__((visibility("default"))) TQv7Result GetOhmValues(uint32_t first, uint32_t second)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.GetOhmValues(first, second); });
}

// The PXI trigger bus exports fall back to resNoInstrument; the library answers resNotAvailable
// after the instrument test.
__attribute__((visibility("default"))) TQv7Result GetPXITriggerSlopes(uint8_t* slopes)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetPXITriggerSlopes(slopes); });
}

__attribute__((visibility("default"))) TQv7Result SetPXITriggerSlopes(uint8_t slopes)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetPXITriggerSlopes(slopes); });
}

__attribute__((visibility("default"))) TQv7Result GetPXITriggerEnables(uint8_t* enables)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.GetPXITriggerEnables(enables); });
}

__attribute__((visibility("default"))) TQv7Result SetPXITriggerEnables(uint8_t enables)
{
    return Guarded<TQv7Result>(resNoInstrument, [&](auto& l) { return l.SetPXITriggerEnables(enables); });
}

// These exports of other models fall back to resNotAvailable, the same answer they give without
// any test.
__attribute__((visibility("default"))) TQv7Result GetActiveQV3(uint32_t value)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.GetActiveQV3(value); });
}

__attribute__((visibility("default"))) TQv7Result SetActiveQV3(uint32_t value)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.SetActiveQV3(value); });
}

// The four values are forwarded unchanged; the answer is resNotAvailable whether the library
// returns it or an exception is caught.
__attribute__((visibility("default"))) TQv7Result SetDAC1451(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.SetDAC1451(a, b, c, d); });
}

// Like the other exports of other models, this falls back to resNotAvailable, so a caller sees one
// code from it in every case.
__attribute__((visibility("default"))) TQv7Result SetMotorOn(uint32_t a, uint32_t b)
{
    return Guarded<TQv7Result>(resNotAvailable, [&](auto& l) { return l.SetMotorOn(a, b); });
}

} // extern "C"
