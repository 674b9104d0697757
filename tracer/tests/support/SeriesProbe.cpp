#include "tracer/tests/support/SeriesProbe.h"

#include "testsupport/BenchProcess.h"
#include "tracer/forms/uFoOriginal.h"
#include "tracer/forms/uFogx514.h"
#include "tracer/tests/support/FoGX514TestAccess.h"
#include "tracer/tests/support/FoOriginalComponents.h"
#include "tracer/tests/support/Probe.h"
#include "tracer/tests/support/SocketProxy.h"
#include "tracer/tests/support/StartupProbe.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/forms/uFoMsg.h"
#include "platform/Wait.h"
#include "platform/widgets/Chart.h"
#include "platform/widgets/VrArrow.h"
#include "platform/widgets/VrCheckLed.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace gx514test {

namespace {

using gx514::TFoGX514;
using Access = gx514::TFoGX514TestAccess;

// What the window did, read from its memo, chart and message window.
class TWatch {
public:
    explicit TWatch(TFoGX514& window) : window_(window) {}

    // Frames sent, as the memo lists them ("dP1000,500,100,1000;").
    QStringList Sent() const
    {
        QStringList frames;
        for (const QString& line : Access::Ui(window_).Debugmemo->toPlainText().split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("-> ")))
                frames.push_back(line.mid(3));
        return frames;
    }
    int Count(const QString& frame) const { return int(Sent().count(frame)); }
    std::size_t Points() const { return Access::Ui(window_).XYChart->XValues(gx514::WorkingSeries).size(); }
    // Every text the message window showed, in order.
    void TakeMessage()
    {
        // The window shows "<BR>" as a line break; one line each here.
        QString m = MessageShown();
        m.replace(QStringLiteral("\r\n"), QStringLiteral("<BR>"));
        if (m == last_)
            return;
        last_ = m;
        if (!m.isEmpty())
            messages_.push_back(m);
    }
    void ForgetMessages() { messages_.clear(); }
    bool Saw(const QString& part) const { return !messages_.filter(part).isEmpty(); }
    bool MessageSeen() const { return !messages_.isEmpty(); }
    // Armed and between shots: nothing of a shot is under way, and the LED
    // shows the acquisition waiting for its trigger.
    bool Idle() const
    {
        return Access::PollRunning(window_) && !Access::Cycle(window_).FireShotBusy() &&
               !Access::Cycle(window_).AwaitingRecord() &&
               Access::Ui(window_).StatusLed->State().Caption == QStringLiteral("  Aktiv ");
    }
    // A series between two shots: the last one evaluated, the next step waiting for the step timer.
    bool BetweenShots() const
    {
        return Access::PollRunning(window_) && !Access::Cycle(window_).FireShotBusy() &&
               Access::Cycle(window_).StepPending();
    }
    bool SeriesOver() const
    {
        return !Access::Cycle(window_).SeriesRunning() && !Access::Cycle(window_).StepPending() &&
               !Access::Cycle(window_).FireShotBusy() && Access::PollRunning(window_);
    }

    void Report() const
    {
        const auto x = Access::Ui(window_).XYChart->XValues(gx514::WorkingSeries);
        const auto y = Access::Ui(window_).XYChart->YValues(gx514::WorkingSeries);
        QStringList points;
        for (std::size_t i = 0; i < x.size(); ++i)
            points.push_back(QStringLiteral("%1,%2").arg(x[i], 0, 'g', 8).arg(y[i], 0, 'g', 8));
        // For the parent's failure messages.
        std::fprintf(stderr, "%s\n", qUtf8Printable(Access::Ui(window_).Debugmemo->toPlainText()));
        Print("POINTS", points.join(QLatin1Char('|')));
        Print("SENT", Sent().join(QLatin1Char('|')));
        Print("MESSAGES", messages_.join(QLatin1Char('|')));
        Print("CURRENTRANGE", QString::number(Access::Active(window_).CurrentFullRange));
        Print("VOLTAGERANGE", QString::number(Access::Active(window_).VoltageFullRange));
        Print("OVERV", QString::number(Access::Ui(window_).OverV->isVisible()));
        Print("OVERA", QString::number(Access::Ui(window_).OverA->isVisible()));
        Print("RUNNING", QString::number(Access::Cycle(window_).SeriesRunning()));
        Print("FAILEDREADS", QString::number(Access::Ui(window_)
                                                 .Debugmemo->toPlainText()
                                                 .split(QLatin1Char('\n'))
                                                 .count(QStringLiteral("ADC_GetDataCh failed"))));
        Print("STATE", QString::number(Access::Binding(window_).GetInstrumentState()));
        Print("READOUTS", Access::Ui(window_).StromKPunkt->text() + QLatin1Char('|') +
                              Access::Ui(window_).SpannungKPunkt->text() + QLatin1Char('|') +
                              Access::Ui(window_).GatespannungKpunkt->text());
        // Load current, gate voltage and operating mode as the edits hold them.
        Print("EDITS", QStringLiteral("%1|%2|%3")
                           .arg(Access::Ui(window_).editlaststrom->value())
                           .arg(Access::Ui(window_).EditGateSpannung->value())
                           .arg(Access::Ui(window_).EditBetriebsart->currentIndex()));
        // What the message window showed last, also when it showed that text before the scenario.
        Print("LASTMESSAGE", last_);
    }

private:
    TFoGX514& window_;
    QStringList messages_;
    QString last_;
};

// One step of a scenario: answers true when it is done and the next may run.
using TStep = std::function<bool()>;

std::vector<TStep> ManualSteps(TFoGX514& window, TWatch& watch, gx514::TFoOriginal& raw)
{
    // Each record read must be the one the raw view shows, never the one
    // it showed before (that one is the next to be converted into).
    auto records = std::make_shared<std::set<const gx514::TSchuss*>>();
    auto shownIsLast = std::make_shared<int>(0);
    std::vector<TStep> steps;
    for (int shot = 1; shot <= 3; ++shot) {
        steps.push_back([&window] {
            Access::StartStop(window);
            return true;
        });
        steps.push_back([&window, &watch, &raw, records, shownIsLast, shot] {
            if (watch.Points() < std::size_t(shot) || !watch.Idle())
                return false;
            const auto last = Access::LastShot(window);
            records->insert(last.get());
            const auto shown = raw.UrwertChart().YValues(gx514::TFoOriginalComponents(raw).ChannelV);
            if (!shown.empty() && shown.data() == last->VoltageData.data())
                ++*shownIsLast;
            return true;
        });
    }
    steps.push_back([records, shownIsLast] {
        Print("RECORDS", QString::number(records->size()));
        Print("RAWSHOWSLAST", QString::number(*shownIsLast));
        return true;
    });
    return steps;
}

// One manual shot that should give no point: done once a message came and
// the acquisition is armed again.
std::vector<TStep> NoPointSteps(TFoGX514& window, TWatch& watch)
{
    return {[&window] {
                Access::StartStop(window);
                return true;
            },
            [&watch] { return watch.MessageSeen() && watch.Idle(); }};
}

std::vector<TStep> SeriesSteps(TFoGX514& window, TWatch& watch)
{
    // Started by a click on the status LED.
    return {[&window] {
                emit Access::Ui(window).StatusLed->Clicked();
                return true;
            },
            [&watch] { return watch.SeriesOver(); }};
}

std::vector<TStep> PauseSteps(TFoGX514& window, TWatch& watch)
{
    auto shotsAtPause = std::make_shared<int>(0);
    auto pointsAtPause = std::make_shared<std::size_t>(0);
    auto since = std::make_shared<QElapsedTimer>();
    return {[&window] {
                Access::StartStop(window);
                return true;
            },
            [&window, &watch] {
                if (watch.Points() < 1)
                    return false;
                Access::TogglePause(window);
                Print("PANELSHOWN", QString::number(Access::Ui(window).Pausenpanel->isVisible()));
                Print("PANELTEXT", Access::Ui(window).Pausenpanel->text());
                return true;
            },
            // A shot already under way ends; then nothing more is fired.
            [&watch, shotsAtPause, pointsAtPause, since] {
                if (!watch.BetweenShots())
                    return false;
                *shotsAtPause = watch.Count(QStringLiteral("dS;"));
                *pointsAtPause = watch.Points();
                since->start();
                return true;
            },
            // Fifteen step intervals and more: the step timer keeps asking and fires nothing.
            [&window, &watch, shotsAtPause, since] {
                if (since->elapsed() < 300)
                    return false;
                Print("SHOTSWHILEPAUSED", QString::number(watch.Count(QStringLiteral("dS;")) - *shotsAtPause));
                Print("PENDINGWHILEPAUSED", QString::number(Access::Cycle(window).StepPending()));
                Print("RUNNINGWHILEPAUSED", QString::number(Access::Cycle(window).SeriesRunning()));
                Access::TogglePause(window);
                Print("PANELAFTER", QString::number(Access::Ui(window).Pausenpanel->isVisible()));
                return true;
            },
            // The series goes on with the next point; then the operator stops it.
            [&window, &watch, pointsAtPause] {
                if (watch.Points() <= *pointsAtPause)
                    return false;
                Access::StartStop(window);
                return true;
            },
            [&watch] { return watch.SeriesOver(); }};
}

// A series started and watched until its first point or a message that no
// reply came.
std::vector<TStep> FirstShotSteps(TFoGX514& window, TWatch& watch)
{
    return {[&window] {
                Access::StartStop(window);
                return true;
            },
            [&watch] { return watch.Points() >= 1 || watch.Saw(QStringLiteral("Keine Antwort")); }};
}

// The operator's Space key, as the window's key map takes it.
void PressSpace(TFoGX514& window)
{
    QTest::keyClick(&window, Qt::Key_Space);
}

// A shot or a series started with Space; done once it is over, no record is
// awaited and a message came (or half a second passed without one), or after 5 s.
std::vector<TStep> SpaceSteps(TFoGX514& window, TWatch& watch)
{
    auto since = std::make_shared<QElapsedTimer>();
    auto over = std::make_shared<QElapsedTimer>();
    return {[&window, since] {
                since->start();
                PressSpace(window);
                return true;
            },
            [&window, &watch, since, over] {
                if (since->elapsed() > 5000)
                    return true;
                if (!watch.SeriesOver() || Access::Cycle(window).AwaitingRecord()) {
                    over->invalidate();
                    return false;
                }
                // The message of what ended it shows once the reply's handler has returned.
                if (!over->isValid())
                    over->start();
                return watch.MessageSeen() || over->elapsed() > 500;
            }};
}

// An output series started with Space during which the device restarts on
// its line; once it ended, Space starts it again and it runs to its end.
std::vector<TStep> RestartSteps(TFoGX514& window, TWatch& watch)
{
    struct TSeen {
        std::size_t pointsBefore = 0;
        qsizetype sentBefore = 0;
        QElapsedTimer since;
    };
    auto seen = std::make_shared<TSeen>();
    return {[&window, seen] {
                seen->since.start();
                PressSpace(window);
                return true;
            },
            [&window, &watch, seen] {
                // The device is back at once, so the LED's offline moment may fall between
                // two looks here; the loss is known by its message and the series' end.
                const bool lost = watch.SeriesOver() && watch.Saw(QStringLiteral("Verbindung zum GX 514 unterbrochen"));
                if (!lost && seen->since.elapsed() < 5000)
                    return false;
                seen->pointsBefore = watch.Points();
                // What went out since the line came back begins with its "V": on a slow
                // machine the reopening may already be under way when the loss is seen.
                const QStringList sent = watch.Sent();
                const qsizetype lastShot = sent.lastIndexOf(QStringLiteral("dS;"));
                const qsizetype reopened = lastShot < 0 ? -1 : sent.indexOf(QStringLiteral("dV;"), lastShot + 1);
                seen->sentBefore = reopened >= 0 ? reopened : sent.size();
                Print("RUNNINGAFTERLOSS", QString::number(Access::Cycle(window).SeriesRunning()));
                seen->since.start();
                PressSpace(window);
                return true;
            },
            [&window, &watch, seen] {
                if (!(watch.SeriesOver() && watch.Points() > seen->pointsBefore) && seen->since.elapsed() < 10000)
                    return false;
                Print("POINTSBEFORE", QString::number(seen->pointsBefore));
                Print("SENTAFTER", watch.Sent().mid(seen->sentBefore).join(QLatin1Char('|')));
                Print("LEDBACK", Access::Ui(window).StatusLed->State().Caption);
                return true;
            }};
}

// An output series; during it the bench ends (the device switched off, the
// oscilloscope unplugged) and, once the window has told the operator, starts
// again on the same line and socket; the operator starts the series again.
std::vector<TStep> OutageSteps(TFoGX514& window, TWatch& watch, std::optional<testsupport::TBenchProcess>& bench,
                               const QString& line, const QString& socket)
{
    struct TSeen {
        std::size_t pointsBefore = 0;
        qint64 writes = 0;
        qsizetype sentBefore = 0;
        QElapsedTimer off;
    };
    auto seen = std::make_shared<TSeen>();
    const QString offline = QStringLiteral("  Offline ");
    return {[&window] {
                Access::StartStop(window);
                return true;
            },
            [&watch, &bench, seen] {
                if (watch.Points() < 1)
                    return false;
                seen->pointsBefore = watch.Points();
                bench.reset();
                return true;
            },
            [&window, &watch, seen, offline] {
                if (Access::Ui(window).StatusLed->State().Caption != offline || !watch.SeriesOver() ||
                    !watch.Saw(QStringLiteral("Verbindung zum GX 514 unterbrochen")) ||
                    !watch.Saw(QStringLiteral("Verbindung zum Oszilloskop unterbrochen")))
                    return false;
                seen->writes = Access::Link(window).Port().WriteCount();
                seen->off.start();
                return true;
            },
            // Half a second with both devices off: no write, no further failure of the line.
            [&window, &watch, &bench, seen, line, socket] {
                if (seen->off.elapsed() < 500)
                    return false;
                Print("LEDOFF", Access::Ui(window).StatusLed->State().Caption);
                Print("WRITESWHILEOFF", QString::number(Access::Link(window).Port().WriteCount() - seen->writes));
                Print("LINEFAILURES", QString::number(Access::Link(window).Port().FailureCount()));
                bench.emplace(line.toStdString(), socket.toStdString(), std::vector<std::string>{});
                seen->sentBefore = watch.Sent().size();
                return bench->Ready();
            },
            [&window] {
                Access::StartStop(window);
                return true;
            },
            // A point, or the series ended without one (the parent then sees no new point and why).
            [&window, &watch, seen] {
                if (watch.Points() <= seen->pointsBefore && !watch.SeriesOver())
                    return false;
                Print("POINTSBEFORE", QString::number(seen->pointsBefore));
                Print("POINTSAFTER", QString::number(watch.Points()));
                Print("SENTAFTER", watch.Sent().mid(seen->sentBefore).join(QLatin1Char('|')));
                if (Access::Cycle(window).SeriesRunning())
                    Access::StartStop(window);
                return true;
            },
            [&watch] { return watch.SeriesOver(); }};
}

// An output series; during it the oscilloscope's connection is cut (the
// proxy in front of its socket), then restored; the series is started again.
std::vector<TStep> ScopeOutageSteps(TFoGX514& window, TWatch& watch, TSocketProxy& proxy)
{
    struct TSeen {
        std::size_t pointsBefore = 0;
        int attempts = 0;
        QElapsedTimer off;
    };
    auto seen = std::make_shared<TSeen>();
    return {[&window] {
                Access::StartStop(window);
                return true;
            },
            [&watch, &proxy, seen] {
                if (watch.Points() < 1)
                    return false;
                seen->pointsBefore = watch.Points();
                proxy.Cut();
                return true;
            },
            [&window, &watch, &proxy, seen] {
                if (Access::Ui(window).StatusLed->State().Caption != QStringLiteral("  Offline ") ||
                    !watch.SeriesOver() || !watch.Saw(QStringLiteral("Verbindung zum Oszilloskop unterbrochen")))
                    return false;
                seen->attempts = proxy.AttemptsWhileCut();
                seen->off.start();
                return true;
            },
            // Half a second with the oscilloscope gone: the program does not keep looking for it.
            [&window, &proxy, seen] {
                if (seen->off.elapsed() < 500)
                    return false;
                Print("LEDOFF", Access::Ui(window).StatusLed->State().Caption);
                Print("OPENINGSWHILEOFF", QString::number(proxy.AttemptsWhileCut() - seen->attempts));
                proxy.Restore();
                return true;
            },
            [&window] {
                Access::StartStop(window);
                return true;
            },
            // A point, or the series ended without one (the parent then sees no new point and why).
            [&window, &watch, seen] {
                if (watch.Points() <= seen->pointsBefore && !watch.SeriesOver())
                    return false;
                Print("POINTSBEFORE", QString::number(seen->pointsBefore));
                Print("POINTSAFTER", QString::number(watch.Points()));
                Print("LEDBACK", Access::Ui(window).StatusLed->State().Caption);
                if (Access::Cycle(window).SeriesRunning())
                    Access::StartStop(window);
                return true;
            },
            [&watch] { return watch.SeriesOver(); }};
}

}  // namespace

int RunSeriesChild(const QStringList& args)
{
    if (args.size() < 2)
        return 2;
    if (!StartProgramIn(args[0]))
        return 3;
    const QString scenario = args[1];
    // The outage scenario runs the bench itself, on the line and socket the parent named.
    std::optional<testsupport::TBenchProcess> bench;
    // The scope outage scenario puts a proxy (args[2]) in front of the bench's oscilloscope (args[3]).
    std::optional<TSocketProxy> proxy;
    if (scenario == QLatin1String("scopeoutage")) {
        if (args.size() < 4)
            return 2;
        proxy.emplace(args[2].toStdString(), args[3].toStdString());
        if (!proxy->Valid())
            return 4;
    }
    if (scenario == QLatin1String("outage")) {
        if (args.size() < 4)
            return 2;
        bench.emplace(args[2].toStdString(), args[3].toStdString(), std::vector<std::string>{});
        if (!bench->Ready())
            return 4;
    }
    {
        gx514::TWindowOnCore made;
        TFoGX514& window = made.Make();
        gx514::TFoOriginal raw;
        window.TakeDialogs({.Original = &raw});
        window.show();
        TWatch watch(window);
        std::vector<TStep> steps;
        if (scenario == QLatin1String("manual")) {
            raw.show();
            steps = ManualSteps(window, watch, raw);
        } else if (scenario == QLatin1String("series")) {
            steps = SeriesSteps(window, watch);
        } else if (scenario == QLatin1String("nopoint")) {
            steps = NoPointSteps(window, watch);
        } else if (scenario == QLatin1String("pause")) {
            steps = PauseSteps(window, watch);
        } else if (scenario == QLatin1String("firstshot")) {
            steps = FirstShotSteps(window, watch);
        } else if (scenario == QLatin1String("space")) {
            steps = SpaceSteps(window, watch);
        } else if (scenario == QLatin1String("restart")) {
            steps = RestartSteps(window, watch);
        } else if (scenario == QLatin1String("outage")) {
            steps = OutageSteps(window, watch, bench, args[2], args[3]);
        } else if (scenario == QLatin1String("scopeoutage")) {
            steps = ScopeOutageSteps(window, watch, *proxy);
        }
        // The start-up is done once its parameters went out and the poll saw the acquisition armed.
        steps.insert(steps.begin(), [&window, &watch] {
            if (!Access::Link(window).CalibrationReceived() || watch.Sent().filter(QStringLiteral("dP")).isEmpty() ||
                !watch.Idle())
                return false;
            // The start-up's own notes (the instrument's serial number in debug mode) are not the scenario's.
            watch.ForgetMessages();
            return true;
        });

        // Everything runs from this timer: the window's commands wait inside
        // themselves (pumping events), and the timer must not enter again then.
        std::size_t next = 0;
        bool busy = false;
        bool finished = false;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            watch.TakeMessage();
            if (busy || finished)
                return;
            busy = true;
            while (next < steps.size() && !zv::ProgramTerminating && steps[next]()) {
                ++next;
                // How far the scenario came, for a parent whose child did not finish.
                Print("STEP", QString::number(next));
            }
            if (next == steps.size() || zv::ProgramTerminating) {
                finished = true;
                Print("COMPLETED", QString::number(next == steps.size()));
                watch.Report();
                // Nothing to keep: the shutdown asks no question.
                Access::Saved(window) = true;
                if (!zv::ProgramTerminating)
                    Access::ShutDown(window);
            }
            busy = false;
        });
        tick.start(2);
        const bool done = platform::WaitUntil([&] { return finished; }, 60000);
        Print("DONE", QString::number(done));
        // What is still under way after the shutdown ends at once.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    zv::FinalizeMsgUnit();
    zv::FinalizeLibrary();
    return 0;
}

}  // namespace gx514test
