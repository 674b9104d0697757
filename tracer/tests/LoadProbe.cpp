/*
 * RunProbe restarts the current test binary with a helper mode and extra environment variables.
 * RunChildMode, running in that child, loads the instrument library through TQv7Binding and prints
 * "KEY value" lines to stdout. RunProbe then reads those lines back into a map for the test. In
 * "shot" mode the child also configures the default acquisition, waits for data and reads one
 * record.
 */
#include "LoadProbe.h"

#include "ChildProcess.h"
#include "uQV7DLL.h"

#include "Wait.h"
#include "ZVInit.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>

namespace gx514test {

namespace {

// Each line is flushed at once, so lines printed before the child dies still reach the parent's
// pipe.
void Print(const char* key, const QString& value)
{
    std::printf("%s %s\n", key, qUtf8Printable(value));
    std::fflush(stdout);
}

// Binding errors become ERROR lines and other reports become INFO lines. When a report repeats,
// RunProbe joins the lines of the same key.
gx514::TBindingReports PrintingReports()
{
    return {[](const QString& t) { Print("ERROR", t); }, [](const QString& t) { Print("INFO", t); }};
}

}  // namespace

int RunChildMode(const QString& mode, const QStringList& args)
{
    // Without a library path the child exits with 2 and prints nothing.
    if (args.isEmpty())
        return 2;
    gx514::TQv7Binding binding;
    const gx514::TLoadOutcome outcome = binding.Load(args[0], QStringLiteral("libqv7.so"), true, PrintingReports());
    Print("OUTCOME", QString::number(int(outcome)));
    Print("PRESENT", QString::number(binding.InstrumentPresent()));
    Print("TERMINATING", QString::number(zv::ProgramTerminating.load()));
    Print("STATE", QString::number(binding.GetInstrumentState()));
    // Load mode, or shot mode with fewer than three arguments, ends after the load lines with exit
    // code 0.
    if (mode != QLatin1String("shot") || args.size() < 3)
        return 0;

    gx514::TAcquisitionSettings settings;
    gx514::TCalibrationTables tables;
    gx514::TActiveCalibration active = gx514::TakeActiveCalibration(tables, 3, 2);
    const bool started = binding.ConfigureAcquisition(settings, active, gx514::TChannelLevels{});
    Print("STARTED", QString::number(started));
    Print("SAMPLEHZ", QString::number(settings.Samplerate_Hz));
    Print("RECORD", QString::number(binding.RecordSamples()));
    Print("PRETRIGGER", QString::number(binding.PreTriggerSamples()));
    // The emulated oscilloscope records in real time, triggered by its external pulse.
    const bool ready = platform::WaitUntil(
        [&] { return binding.GetInstrumentState() == gx514::StateDataReady; }, 5000);
    Print("READY", QString::number(ready));
    gx514::TSchuss shot;
    gx514::TConversion conversion;
    conversion.Calibration = active;
    conversion.WindowStartMs = args[1].toDouble();
    conversion.WindowEndMs = args[2].toDouble();
    const bool read = binding.ReadShot(shot, conversion, PrintingReports());
    Print("READ", QString::number(read));
    Print("POINTS", QString::number(shot.Points));
    Print("INDEX", QString::number(shot.MeasureIndex));
    // Ten significant digits let the parent compare the converted values closely.
    Print("VOLTAGE", QString::number(shot.Voltage, 'g', 10));
    Print("CURRENT", QString::number(shot.Current, 'g', 10));
    Print("GATE", QString::number(shot.GateVoltage, 'g', 10));
    // With no time data the value is empty, but the line "FIRSTTIME " still yields the key with an
    // empty value.
    Print("FIRSTTIME", shot.TimeData.empty() ? QString() : QString::number(shot.TimeData.front(), 'g', 10));
    Print("STATEAFTER", QString::number(binding.GetInstrumentState()));
    return 0;
}

QMap<QString, QString> RunProbe(const QString& mode, const QStringList& args,
                                const QMap<QString, QString>& environment)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    // The mode travels in this environment variable, while the arguments carry only the library
    // path and the window bounds.
    env.insert(QString::fromLatin1(kChildModeVariable), mode);
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), args);
    QMap<QString, QString> lines;
    // A timeout after 30000 ms or an abnormal exit reports EXIT as -1.
    const bool ended = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit;
    lines[QStringLiteral("EXIT")] = QString::number(ended ? process.exitCode() : -1);
    const QStringList out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : out) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // Lines without a space, or starting with one, are skipped. This includes the empty piece
        // after the final newline.
        if (space <= 0)
            continue;
        const QString key = line.left(space);
        const QString value = line.mid(space + 1);
        // A repeated key keeps all its values joined by a newline, so two ERROR reports give
        // "first\nsecond".
        lines[key] = lines.contains(key) ? lines[key] + QLatin1Char('\n') + value : value;
    }
    // Stderr is attached only when the child timed out, crashed or exited with a nonzero code.
    if (!ended || lines.value(QStringLiteral("EXIT")) != QLatin1String("0"))
        lines[QStringLiteral("STDERR")] = QString::fromUtf8(process.readAllStandardError());
    return lines;
}

}  // namespace gx514test
