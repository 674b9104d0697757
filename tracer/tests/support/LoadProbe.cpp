/*
 * Carries out the helper modes of the test binary, reporting through Print. RunChildMode picks the
 * mode. "bench" drives a full shot through the device link and the binding. "preload" checks
 * whether the library is mapped before and after a binding's life. The other modes load the
 * library and report its state; "shot" also configures the default acquisition, waits for a record
 * and reads it. Opening and closing the port run inside SettleOnVirtualTime.
 */
#include "tracer/tests/support/LoadProbe.h"

#include "tracer/core/DeviceLink.h"
#include "tracer/core/MeasuringRanges.h"
#include "tracer/core/uQV7DLL.h"
#include "tracer/tests/support/Probe.h"

#include "applib/ZVInit.h"
#include "platform/Clock.h"
#include "platform/Wait.h"

#include <QFile>

#include <dlfcn.h>

namespace gx514test {

namespace {

// Passes the binding's error and info reports on to the parent as ERROR and INFO lines.
gx514::TBindingReports PrintingReports()
{
    return {[](const QString& t) { Print("ERROR", t); }, [](const QString& t) { Print("INFO", t); }};
}

}  // namespace

namespace {

void PrintShot(const gx514::TSchuss& shot)
{
    Print("POINTS", QString::number(shot.Points));
    Print("INDEX", QString::number(shot.MeasureIndex));
    Print("VOLTAGE", QString::number(shot.Voltage, 'g', 10));
    Print("CURRENT", QString::number(shot.Current, 'g', 10));
    Print("GATE", QString::number(shot.GateVoltage, 'g', 10));
    // One flag covers both overflows: 1 when either voltage or current overflowed.
    Print("OVERFLOW", QString::number(shot.VoltageOverflow || shot.CurrentOverflow));
    // An empty time series prints an empty value, so the FIRSTTIME key still appears.
    Print("FIRSTTIME", shot.TimeData.empty() ? QString() : QString::number(shot.TimeData.front(), 'g', 10));
}

int RunBenchShot(const QStringList& args)
{
    // Needs library, line, amps and volts. Fewer arguments give exit code 2, and a port that fails
    // to open gives 3.
    if (args.size() < 4)
        return 2;
    using namespace gx514;
    TLinkHooks hooks;
    hooks.PulseShape = [] { return PulseShapeTrapez; };
    hooks.OperatingMode = [] { return TOperatingMode::Manual; };
    hooks.ShowError = [](const QString& t) { Print("DEVICEERROR", t); };
    hooks.ShowInfo = [](const QString& t) { Print("DEVICEINFO", t); };
    TDeviceLink link(hooks);
    TPortSettings port;
    port.Port = args[1];
    link.SetPortSettings(port);
    bool opened = false;
    SettleOnVirtualTime([&] { opened = link.OpenDevicePort(); });
    if (!opened)
        return 3;
    link.SendDeviceCommand(QLatin1String(CmdCalibration));
    // CALIBRATED prints whether the reply came within the wait's limit; the run continues either
    // way.
    Print("CALIBRATED", QString::number(platform::WaitUntil([&] { return link.CalibrationReceived(); }, 5000)));

    TPulseEdits edits;
    edits.LastStrom = args[2].toDouble();
    edits.Lastdauer = 500;
    edits.GateStrom = 100;
    edits.GateSpannung = args[3].toDouble();
    link.SendPulseParameters(TOperatingMode::Manual, edits);
    // The parameter flag is cleared before the request is sent, so the wait below sees only the
    // reply to this request.
    link.ExpectParameterReply();
    link.SendDeviceCommand(QLatin1String(CmdGetParameters));
    Print("PARAMETERS", QString::number(platform::WaitUntil([&] { return link.ParametersReceived(); }, 5000)));
    Print("RANGE", QString::number(link.CurrentRangeIndex()));

    TQv7Binding binding;
    Print("OUTCOME",
          QString::number(int(binding.Load(args[0], QStringLiteral("libqv7.so"), false, PrintingReports()))));
    // Armed as the program arms: the device's current range, the 20 V range.
    const TScaleTables scales = DefaultScaleTables();
    TChartAxes axes(scales, link.Calibration());
    TMeasuringRanges ranges(link, axes);
    TAcquisitionSettings settings;
    Print("STARTED", QString::number(ranges.Arm(3, [&](TActiveCalibration& active) {
              return binding.ConfigureAcquisition(settings, active, TChannelLevels{});
          })));
    link.SendDeviceCommand(QLatin1String(CmdShot));
    Print("READY",
          QString::number(platform::WaitUntil([&] { return binding.GetInstrumentState() == StateDataReady; }, 5000)));
    TSchuss shot;
    TConversion conversion;
    conversion.Calibration = ranges.Active();
    conversion.Oversampling = settings.Oversampling;
    // The 10 us that begin Messpunkt_Offset us before the end of the load pulse.
    conversion.WindowStartMs = (edits.Lastdauer - settings.Messpunkt_Offset) / 1000.0;
    // Dividing by 1000 turns the microsecond values into milliseconds. With Lastdauer 500 and an
    // offset of, say, 30, the window runs from 0.47 to 0.48.
    conversion.WindowEndMs = (edits.Lastdauer - settings.Messpunkt_Offset + 10) / 1000.0;
    // READ is 1 only for TReadOutcome::Read, and the shot is printed whatever the outcome.
    Print("READ", QString::number(binding.ReadShot(shot, conversion, PrintingReports()) == TReadOutcome::Read));
    PrintShot(shot);
    // The port is also closed inside SettleOnVirtualTime, so its settling wait does not hold up
    // the helper.
    SettleOnVirtualTime([&] { link.CloseDevicePort(); });
    return 0;
}

}  // namespace

void SettleOnVirtualTime(const std::function<void()>& step)
{
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    step();
}

namespace {

// The library is in the process (loaded, by anyone).
bool Mapped(const QString& library)
{
    // With RTLD_NOLOAD, dlopen returns a handle only if the library is already loaded and never
    // loads it. Because the handle adds a reference, it is closed at once to leave the count as it
    // was.
    void* handle = ::dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

int RunPreloadAndLoad(const QString& library)
{
    {
        gx514::TQv7Binding binding;
        binding.Preload(library);
        // MAPPED is printed after the preload but before Load, so it reflects the preload alone.
        Print("MAPPED", QString::number(Mapped(library)));
        const gx514::TLoadOutcome outcome =
            binding.Load(library, QStringLiteral("libqv7.so"), false, PrintingReports());
        Print("OUTCOME", QString::number(int(outcome)));
        Print("PRESENT", QString::number(binding.InstrumentPresent()));
    }
    Print("MAPPEDAFTER", QString::number(Mapped(library)));
    return 0;
}

}  // namespace

int RunChildMode(const QString& mode, const QStringList& args)
{
    if (mode == QLatin1String("bench"))
        return RunBenchShot(args);
    // All other modes need the library path; without it the exit code is 2.
    if (args.isEmpty())
        return 2;
    if (mode == QLatin1String("preload"))
        return RunPreloadAndLoad(args[0]);
    gx514::TQv7Binding binding;
    // Passes true for the third argument, where the bench and preload modes pass false.
    const gx514::TLoadOutcome outcome = binding.Load(args[0], QStringLiteral("libqv7.so"), true, PrintingReports());
    Print("OUTCOME", QString::number(int(outcome)));
    Print("PRESENT", QString::number(binding.InstrumentPresent()));
    Print("TERMINATING", QString::number(zv::ProgramTerminating.load()));
    Print("STATE", QString::number(binding.GetInstrumentState()));
    // The load mode, and a shot without a start and an end, stop here with exit code 0 after the
    // load lines.
    if (mode != QLatin1String("shot") || args.size() < 3)
        return 0;

    gx514::TAcquisitionSettings settings;
    gx514::TCalibrationTables tables;
    gx514::TActiveCalibration active = gx514::TakeActiveCalibration(tables, 3, 2);
    const bool started = binding.ConfigureAcquisition(settings, active, gx514::TChannelLevels{});
    Print("STARTED", QString::number(started));
    Print("SAMPLEHZ", QString::number(binding.SampleHz()));
    Print("SETTINGHZ", QString::number(settings.Samplerate_Hz));
    Print("RECORD", QString::number(binding.RecordSamples()));
    Print("PRETRIGGER", QString::number(binding.PreTriggerSamples()));
    // The emulated oscilloscope records in real time, triggered by its external pulse.
    const bool ready = platform::WaitUntil([&] { return binding.GetInstrumentState() == gx514::StateDataReady; }, 5000);
    Print("READY", QString::number(ready));
    gx514::TSchuss shot;
    gx514::TConversion conversion;
    conversion.Calibration = active;
    conversion.WindowStartMs = args[1].toDouble();
    conversion.WindowEndMs = args[2].toDouble();
    const bool read = binding.ReadShot(shot, conversion, PrintingReports()) == gx514::TReadOutcome::Read;
    Print("READ", QString::number(read));
    PrintShot(shot);
    // STATEAFTER reports the state after the read, for comparison with STATE printed before
    // arming.
    Print("STATEAFTER", QString::number(binding.GetInstrumentState()));
    return 0;
}

}  // namespace gx514test
