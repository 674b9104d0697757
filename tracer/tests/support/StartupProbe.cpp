/*
 * Runs the program's main window in a helper process and reports what it saw as "KEY value" lines
 * through Print. RunStartupChild first starts the program through StartProgramIn, then builds and
 * shows the window. Two timers then poll it: one records each change of the status LED's caption,
 * and the other collects messages and decides when the start is over. At that point it prints the
 * window's state, including the chart through PrintChart and the settings file through
 * SettingsFileStamp, and shuts the window down. The window lives in an inner block, so it is gone
 * before the message unit and library are finalized.
 */
#include "tracer/tests/support/StartupProbe.h"

#include "tracer/forms/ProgramUnits.h"
#include "tracer/forms/uFogx514.h"
#include "tracer/tests/support/FoGX514TestAccess.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/forms/uFoMsg.h"
#include "platform/NumberFormat.h"
#include "platform/Wait.h"
#include "platform/widgets/Chart.h"
#include "platform/widgets/VrCheckLed.h"

#include "tracer/tests/support/EmulatedScope.h"
#include "tracer/tests/support/Probe.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <optional>

namespace gx514test {

using Access = gx514::TFoGX514TestAccess;

// Takes the first message window among the top-level widgets whether or not it is visible, so a
// message already closed still reports its text.
QString MessageShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<zv::TFoMsg*>(w))
            return m->MsgLabel->text();
    return {};
}

QString SettingsFileStamp(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened gives the fixed text "<unreadable>", so two unreadable files
    // compare equal.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    // Modification time with milliseconds, a space, then the SHA-1 hex of all bytes: touching the
    // file without changing it still changes the stamp.
    const QDateTime time = QFileInfo(file).fileTime(QFileDevice::FileModificationTime);
    return time.toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
           QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
}

namespace {

// The chart as the operator sees it: its colours (back wall, panel), each
// axis' range and the label of its first step as the chart writes it, and
// how many pixels of the chart's own drawing (anything but its panel) lie
// behind the two trackers over it.
void PrintChart(gx514::TFoGX514& window)
{
    const gx514::TFoGX514Components ui = Access::Ui(window);
    platform::TChart& chart = *ui.XYChart;
    const platform::TChartLook& look = chart.Look();
    Print("CHARTCOLOURS", look.BackWallColor.name() + QLatin1Char(' ') + look.PanelColor.name());
    const auto axis = [&](const char* key, platform::TAxisId id) {
        const platform::TAxisSettings& a = chart.Axis(id);
        Print(key, QStringLiteral("%1 %2 %3")
                       .arg(a.Minimum)
                       .arg(a.Maximum)
                       .arg(platform::FormatFloat(a.LabelFormat, a.Increment, look.NumberFormat)));
    };
    axis("CHARTLEFT", platform::LeftAxis);
    axis("CHARTBOTTOM", platform::BottomAxis);
    QImage own(chart.size(), QImage::Format_RGB32);
    // Only DrawWindowBackground is passed, not DrawChildren, so child widgets are left out of the
    // image and only the chart's own painting is counted.
    chart.render(&own, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    int behind = 0;
    for (const QWidget* tracker : {static_cast<QWidget*>(ui.ITracker), static_cast<QWidget*>(ui.UTracker)}) {
        // Clipped to the image, so a tracker partly outside the chart counts only the pixels
        // inside it, and one wholly outside counts none.
        const QRect r = tracker->geometry() & own.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                behind += own.pixelColor(x, y) != look.PanelColor;
    }
    Print("BEHINDTRACKERS", QString::number(behind));
}

}  // namespace

bool StartProgramIn(const QString& appFolder)
{
    zv::StartUpOptions options = gx514::ProgramStartUpOptions();
    options.currentFolder = appFolder;
    // With a parameter a second instance may run: parallel probes never meet at the lock.
    options.arguments = {QStringLiteral("probe")};
    // When StartUp declines, its message is printed as STARTUP and the caller exits with 3.
    const auto started = zv::StartUp(options);
    if (!started.proceed) {
        Print("STARTUP", started.message);
        return false;
    }
    zv::InitMsgUnit();
    return true;
}

int RunStartupChild(const QString& mode, const QStringList& args)
{
    // Exit codes: 2 for a wrong mode or no folder, 3 when the start is refused, 0 otherwise.
    if (mode != QLatin1String("startup") || args.isEmpty())
        return 2;
    std::unique_ptr<TEmulatedScope> scope;
    if (args.contains(QStringLiteral("own-scope"))) {
        // Held until the function returns, so the path put in QV7_DEVICES stays served; it is set
        // before StartProgramIn so the start-up sees it.
        scope = std::make_unique<TEmulatedScope>(TScopeInputs{});
        qputenv("QV7_DEVICES", QByteArray::fromStdString(scope->Path()));
    }
    const bool endAfterK = args.contains(QStringLiteral("end-after-K"));
    const bool endAfterReason = args.contains(QStringLiteral("end-after-reason"));

    if (!StartProgramIn(args[0]))
        return 3;
    QStringList leds;
    {
        gx514::TWindowOnCore made;
        gx514::TFoGX514& window = made.Make();
        window.show();
        // Every state the LED passes through.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QString c = Access::Ui(window).StatusLed->State().Caption;
            // Only changes are kept: captions Offline, Offline, Aktiv give two entries.
            if (leds.isEmpty() || leds.back() != c)
                leds.push_back(c);
        });
        // Polled every 2 ms; a caption held for less time can be missed.
        watch.start(2);
        const auto memo = [&] { return Access::Ui(window).Debugmemo->toPlainText(); };
        const auto sent = [&] { return memo().contains(QStringLiteral("-> dP")); };
        // Everything runs from this timer: the start-up itself waits inside
        // its handler, so a loop here would not see the window again before
        // the start-up returned.
        QElapsedTimer elapsed;
        elapsed.start();
        bool finished = false;
        bool exitClicked = false;
        QStringList messages;
        const auto statusLine = [&] {
            const QLabel* line = Access::Ui(window).Statuszeile;
            return line->isVisible() ? line->text() : QString();
        };
        const auto messageShowing = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<zv::TFoMsg*>(w); m && m->isVisible())
                    return m->MsgLabel->text();
            return QString();
        };
        std::optional<qint64> reasonToldAt;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            // Compared only with the last message kept, so A, B, A gives three entries.
            if (const QString m = MessageShown(); !m.isEmpty() && (messages.isEmpty() || messages.back() != m)) {
                messages.push_back(m);
                // For a parent that acts on what the window has shown while it still runs.
                QFile seen(args[0] + QStringLiteral("/messages-shown.txt"));
                if (seen.open(QIODevice::Append))
                    seen.write(m.toUtf8() + '\n');
            }
            // Once the report is printed, later ticks only keep collecting messages.
            if (finished)
                return;
            // Clicks exit once, as soon as "-> dK;" is in the debug memo and the program is not
            // already ending.
            if (endAfterK && !exitClicked && memo().contains(QStringLiteral("-> dK;")) && !zv::ProgramTerminating) {
                exitClicked = true;
                Access::Ui(window).ExitBtn->click();
            }
            // Set only once: the first tick where the joined messages or the visible status line
            // contain "GX 514 (".
            if (!reasonToldAt && (messages.join(QString()) + statusLine()).contains(QStringLiteral("GX 514 (")))
                reasonToldAt = elapsed.elapsed();
            const bool online = sent() && leds.contains(QStringLiteral("  Aktiv "));
            // A program that keeps running without instrument waits for the device.
            const bool offline =
                !Access::Binding(window).InstrumentPresent() && leds.contains(QStringLiteral("  Offline "));
            const bool reasonSeen = endAfterReason && reasonToldAt && elapsed.elapsed() > *reasonToldAt + 500;
            // Any of these ends the wait: program ending, online, offline, the reason told more
            // than 500 ms ago, or 15 s passed. A reason first seen at 1200 ms ends it at the first
            // tick after 1700 ms.
            if (!zv::ProgramTerminating && !online && !offline && !reasonSeen && elapsed.elapsed() < 15000)
                return;
            finished = true;
            // Status line and the message window still visible, joined by "|", with newlines
            // turned into spaces.
            QString reason = statusLine() + QLatin1Char('|') + messageShowing();
            Print("REASON", reason.replace(QLatin1Char('\n'), QLatin1Char(' ')));
            Print("STATUSLINE", statusLine());
            Print("TITLE", window.windowTitle());
            PrintChart(window);
            // The settings file as the start left it, before the shutdown writes to it.
            Print("SETTINGSFILE", SettingsFileStamp(zv::SettingsFileName));
            Print("TERMINATING", QString::number(zv::ProgramTerminating.load()));
            Print("LEDS", leds.join(QLatin1Char('|')));
            Print("CALIBRATION", QString::number(Access::Link(window).CalibrationReceived()));
            Print("PRESENT", QString::number(Access::Binding(window).InstrumentPresent()));
            Print("STATE", QString::number(Access::Binding(window).GetInstrumentState()));
            Print("MESSAGE", MessageShown());
            // Messages joined by "|", with each CRLF inside one shown as "<BR>".
            Print("MESSAGES", messages.join(QLatin1Char('|')).replace(QStringLiteral("\r\n"), QStringLiteral("<BR>")));
            QStringList frames;
            // Frames are the memo lines starting with "-> ", with that prefix cut off.
            for (const QString& line : memo().split(QLatin1Char('\n')))
                if (line.startsWith(QStringLiteral("-> ")))
                    frames.push_back(line.mid(3));
            Print("SENT", frames.join(QLatin1Char('|')));
            for (const QString& line : memo().split(QLatin1Char('\n')))
                if (line.startsWith(QStringLiteral("Samplerate = ")))
                    Print("SAMPLERATE", line);
            // Skipped when the program is already ending, for example after the exit click.
            if (!zv::ProgramTerminating)
                Access::ShutDown(window);
        });
        check.start(5);
        // done is 0 when the report was not printed within 40000 ms.
        const bool done = platform::WaitUntil([&] { return finished; }, 40000);
        // Whatever the start-up still does after the shutdown (zv::WaitMs
        // returns at once once the program is ending).
        QElapsedTimer settle;
        settle.start();
        // Events are pumped for 200 ms so the start-up can finish returning after the shutdown.
        while (settle.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Print("DONE", QString::number(done));
        // CLOSED is 1 once the window is no longer visible.
        Print("CLOSED", QString::number(!window.isVisible()));
        Print("STATEAFTER", QString::number(Access::Binding(window).GetInstrumentState()));
    }
    zv::FinalizeMsgUnit();
    zv::FinalizeLibrary();
    return 0;
}

QMap<QString, QString> RunStartupProbe(const QStringList& args, const QMap<QString, QString>& environment)
{
    // The parent's side: the same "startup" mode that RunStartupChild serves, run through
    // RunProbe.
    return RunProbe(QStringLiteral("startup"), args, environment);
}

}  // namespace gx514test
