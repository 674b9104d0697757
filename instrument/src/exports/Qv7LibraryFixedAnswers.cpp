// Exports of capabilities this instrument does not have: digital I/O, the
// square-wave and function generators, ohm measurement, the PXI trigger bus
// and the exports of other models. They answer fixed codes, after the common
// tests where they make them, and write their out-arguments only where a
// zero is promised.

#include "exports/Qv7Library.h"

namespace qv7 {

namespace {

// Writes 0 through a non-null pointer and ignores a null one, so callers may pass null for an
// out-argument they do not want.
template <typename T>
void WriteZero(T* out)
{
    if (out)
        *out = 0;
}

}  // namespace

std::uint16_t TQv7Library::GetDigitalInputValues(std::uint16_t*)
{
    // OpenInstrument first runs pending notices when called on the owning thread, then yields null
    // when no object exists or its device is closed, as after a removal; only then comes the fixed
    // code. Digital I/O answers resNotAvailable rather than resNoGenerator.
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::GetOneDigitalValue(std::uint32_t, std::uint16_t*)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::SetDigitalOutputs(std::uint32_t)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::GetDigitalOutputs(std::uint32_t)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::int32_t TQv7Library::GetSquareWaveGenFrequency()
{
    // Answers the stored value with no instrument test and no notice processing, so it answers the
    // same before InitInstrument and after ExitInstrument; the field starts at 0 and no export in
    // this file changes it.
    return squareWaveFrequency_;
}

std::uint16_t TQv7Library::SetSquareWaveGenFrequency(std::uint32_t*)
{
    // Generator exports answer resNoGenerator, the code GetSquareWaveGenStatus and
    // GetFunctionGenStatus also give for an open instrument.
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::GetFuncGenFrequency(double*)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::SetFuncGenFrequency(double*)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::GetFuncGenAmplitude(double*)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::SetFuncGenAmplitude(double)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::GetFuncGenSignalType(std::uint16_t*)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::SetFuncGenSignalType(std::uint16_t)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::GetFuncGenDCOffset(double*)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::SetFuncGenDCOffset(double)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::GetFuncGenSymmetry(double*)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::SetFuncGenSymmetry(double)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::GetFuncGenOutputOn(std::uint16_t* on)
{
    // The zero is written before the instrument test, so the caller sees the output off even when
    // resNoInstrument is returned.
    WriteZero(on);
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::SetFuncGenOutputOn(std::uint16_t)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::FillFuncGenMemory(std::uint32_t, const void*)
{
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

// Tests the kind code, not the generator.
std::uint16_t TQv7Library::SetFuncGenEnable(std::uint16_t)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

// Tests the generator before the kind code.
std::uint16_t TQv7Library::GetFuncGenEnable(std::uint16_t* enable)
{
    // As in GetFuncGenOutputOn, the zero comes first and is written whatever the instrument state.
    WriteZero(enable);
    return OpenInstrument() ? resNoGenerator : resNoInstrument;
}

std::uint16_t TQv7Library::FuncGenBurst(std::uint16_t)
{
    // Burst and trigger-source exports answer resNotAvailable, as SetFuncGenEnable does, not
    // resNoGenerator.
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::SetFuncGenTrigSource(std::uint8_t)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::GetFuncGenTrigSource(std::uint8_t*)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

// Not implemented for any instrument: no tests at all.
std::uint16_t TQv7Library::SetFuncGenMode(std::uint32_t)
{
    // Without an OpenInstrument call these run no pending notices and give resNotAvailable even
    // when no instrument was ever initialised.
    return resNotAvailable;
}

std::uint16_t TQv7Library::GetFuncGenMode(std::uint32_t)
{
    return resNotAvailable;
}

std::uint16_t TQv7Library::SetFuncGenAmplitudeRange(std::uint32_t)
{
    return resNotAvailable;
}

std::uint16_t TQv7Library::GetFuncGenAmplitudeRange(std::uint32_t)
{
    return resNotAvailable;
}

std::uint16_t TQv7Library::SetupOhmMeasurements(std::uint32_t)
{
    // Setup tests the instrument, while GetOhmValues below does not and answers resNotAvailable
    // even with no instrument open.
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::GetOhmValues(std::uint32_t, std::uint32_t)
{
    return resNotAvailable;
}

std::uint16_t TQv7Library::GetPXITriggerSlopes(std::uint8_t*)
{
    // The four PXI exports take the same path as digital I/O: instrument test, then
    // resNotAvailable, leaving the out-pointer unwritten.
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::SetPXITriggerSlopes(std::uint8_t)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::GetPXITriggerEnables(std::uint8_t*)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

std::uint16_t TQv7Library::SetPXITriggerEnables(std::uint8_t)
{
    return OpenInstrument() ? resNotAvailable : resNoInstrument;
}

// Exports of other models.
std::uint16_t TQv7Library::GetActiveQV3(std::uint32_t)
{
    // Like the untested generator modes, these give one code whatever the instrument state and run
    // no notices.
    return resNotAvailable;
}

std::uint16_t TQv7Library::SetActiveQV3(std::uint32_t)
{
    return resNotAvailable;
}

std::uint16_t TQv7Library::SetDAC1451(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)
{
    return resNotAvailable;
}

std::uint16_t TQv7Library::SetMotorOn(std::uint32_t, std::uint32_t)
{
    return resNotAvailable;
}

}  // namespace qv7
