#include "device/Qv7Environment.h"

#include "device/Routines.h"
#include "eeprom/EepromCipher.h"

namespace qv7 {

TQv7Environment TQv7Environment::FromProcess(std::shared_ptr<TMessageQueue> queue)
{
    TQv7Environment env;
    env.Queue = std::move(queue);
    env.Opener = std::make_shared<TSocketTransportOpener>(TransferTimeoutFromEnvironment());
    env.Devices = std::make_shared<TEnvironmentDeviceLister>();
    env.Clock = SystemClock();
    env.Priority = SystemThreadPriority();
    env.FirmwareFolder = qv7::FirmwareFolder();
    env.EepromPassword = qv7::EepromPassword();
    return env;
}

}  // namespace qv7
