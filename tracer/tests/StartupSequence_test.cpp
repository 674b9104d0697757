// The start-up's order and its ends, with the window's steps as hooks.
#include "tracer/core/StartupSequence.h"

#include "applib/ZVInit.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace gx514;

TEST(StartupSequence, StepsAndTheirEnds)
{
    struct {
        const char* name;
        bool instrument;   // false: the loading sets ProgramTerminating
        bool calibration;  // false: the program ends during the wait
        bool storedParameters;
        QStringList steps;
    } const cases[] = {
        {"stored parameters", true, true, true, {"load", "poll", "port", "K", "modes", "P", "arm", "axes"}},
        {"the device's parameters", true, true, false, {"load", "poll", "port", "K", "modes", "G", "arm", "axes"}},
        // Nothing goes to a device after the program has decided to end.
        {"no instrument", false, true, true, {"load", "shutdown"}},
        {"ended while waiting", true, false, true, {"load", "poll", "port", "K"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zv::ProgramTerminating = false;
        QStringList steps;
        const auto step = [&](const char* name) { return [&steps, name] { steps << QString::fromLatin1(name); }; };
        TStartupHooks h;
        h.LoadInstrument = [&] {
            steps << QStringLiteral("load");
            zv::ProgramTerminating = !c.instrument;
        };
        h.ShutDown = step("shutdown");
        h.StartPoll = step("poll");
        h.EnsurePortOpen = step("port");
        h.AwaitCalibration = [&] {
            steps << QStringLiteral("K");
            return c.calibration;
        };
        h.UpdateModeControls = step("modes");
        h.SendStoredParameters = step("P");
        h.AskDeviceParameters = step("G");
        h.ApplyRangesAndArm = step("arm");
        h.UpdateAxes = step("axes");
        RunStartup(h, c.storedParameters);
        EXPECT_EQ(steps, c.steps);
    }
    zv::ProgramTerminating = false;
}
