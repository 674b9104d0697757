// The I2C exports of the library.

#include "device/I2C.h"
#include "exports/Qv7Library.h"

#include "qv7.h"

namespace qv7 {

// Sets code to the result a caller returns on a null bus. That is resNoInstrument when
// OpenInstrument yields nothing, and otherwise resNotAvailable, which covers an instrument whose
// I2C() returns null.
TI2CUSB* TQv7Library::I2CBus(std::uint16_t& code)
{
    TQv7* q = OpenInstrument();
    if (!q) {
        code = resNoInstrument;
        return nullptr;
    }
    code = resNotAvailable;
    return q->I2C();
}

std::uint16_t TQv7Library::I2CWrite(std::uint32_t address, const std::uint8_t* data, std::uint32_t length)
{
    std::uint16_t code;
    TI2CUSB* bus = I2CBus(code);
    // The last Write argument is true here and false in I2CWriteNoStop, and the bus result goes
    // through I2CResultCode.
    return bus ? I2CResultCode(bus->Write(address, data, length, true)) : code;
}

std::uint16_t TQv7Library::I2CWriteNoStop(std::uint32_t address, const std::uint8_t* data, std::uint32_t length)
{
    std::uint16_t code;
    TI2CUSB* bus = I2CBus(code);
    return bus ? I2CResultCode(bus->Write(address, data, length, false)) : code;
}

std::uint16_t TQv7Library::I2CRead(std::uint32_t address, std::uint8_t* data, std::uint32_t length)
{
    std::uint16_t code;
    TI2CUSB* bus = I2CBus(code);
    return bus ? I2CResultCode(bus->Read(address, data, length, true)) : code;
}

std::uint16_t TQv7Library::I2CReadNoStop(std::uint32_t address, std::uint8_t* data, std::uint32_t length)
{
    std::uint16_t code;
    TI2CUSB* bus = I2CBus(code);
    return bus ? I2CResultCode(bus->Read(address, data, length, false)) : code;
}

std::uint16_t TQv7Library::I2CGetSpeed(std::uint32_t* speed)
{
    std::uint16_t code;
    TI2CUSB* bus = I2CBus(code);
    if (!bus) {
        // *speed is zeroed only when the instrument is present but has no bus; without an
        // instrument it stays as it was.
        if (code == resNotAvailable && speed)
            *speed = 0;
        return code;
    }
    const std::uint32_t hz = bus->GetSpeed();
    if (speed)
        *speed = hz;
    return resOk;
}

std::uint16_t TQv7Library::I2CSetSpeed(std::uint32_t* speed)
{
    std::uint16_t code;
    TI2CUSB* bus = I2CBus(code);
    if (!bus)
        return code;
    // A null speed is checked only after the bus is found, so with no instrument the answer is
    // resNoInstrument even then.
    if (!speed)
        return resInvalidValue;
    // Whether the command went out shows in the speed read back.
    bus->SetSpeed(*speed);
    *speed = bus->GetSpeed();
    return resOk;
}

}  // namespace qv7
