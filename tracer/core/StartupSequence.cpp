#include "tracer/core/StartupSequence.h"

#include "applib/ZVInit.h"

namespace gx514 {

void RunStartup(const TStartupHooks& h, bool sendStoredParameters)
{
    h.LoadInstrument();
    if (zv::ProgramTerminating) {
        h.ShutDown();
        return;  // nothing of the start-up is left to do after a shutdown
    }
    h.StartPoll();
    h.EnsurePortOpen();
    // The operator is told why the device keeps the start-up waiting and may still end the program.
    if (!h.AwaitCalibration())
        return;
    h.UpdateModeControls();
    if (sendStoredParameters)
        h.SendStoredParameters();
    else
        h.AskDeviceParameters();
    h.ApplyRangesAndArm();
    h.UpdateAxes();
}

}  // namespace gx514
