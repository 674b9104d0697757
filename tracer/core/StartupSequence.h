#pragma once
// The start-up after the window is up: the instrument, then the poll, the
// device line and the wait for the device's calibration, then the
// parameters (the stored ones sent, or the device's asked for), the armed
// acquisition and the axes. Runs once on the GUI thread, acting through the
// hooks; the wait pumps events, so the operator may end the program in it.

#include <functional>

namespace gx514 {

struct TStartupHooks {
    // LoadInstrumentLibrary; it sets ProgramTerminating when the program cannot run.
    std::function<void()> LoadInstrument;
    std::function<void()> ShutDown;
    std::function<void()> StartPoll;
    std::function<void()> EnsurePortOpen;
    // Sends "K" and waits; true once the calibration came, false when the program ends first.
    std::function<bool()> AwaitCalibration;
    std::function<void()> UpdateModeControls;
    std::function<void()> SendStoredParameters;  // "P" from the edits
    std::function<void()> AskDeviceParameters;   // "G": the device's values into the edits
    std::function<void()> ApplyRangesAndArm;
    std::function<void()> UpdateAxes;
};

// `sendStoredParameters`: Betriebsart/IniWertebeiStart.
void RunStartup(const TStartupHooks& hooks, bool sendStoredParameters);

}  // namespace gx514
