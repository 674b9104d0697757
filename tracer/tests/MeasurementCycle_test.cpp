// The measurement cycle's decisions on virtual time: stepping, bisection,
// every stop condition, the waits for the device and the shots that cannot
// be evaluated. The device is the hooks: commands are recorded, "G" is
// answered at once unless a test says otherwise.
#include "tracer/core/MeasurementCycle.h"
#include "tracer/tests/support/CycleLinkStub.h"

#include "applib/ZVInit.h"
#include "emulator/IgbtModel.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <utility>

using namespace gx514;

namespace {

constexpr std::int64_t Ms = 1000;  // virtual microseconds

struct TPoint {
    double x, y;
    bool operator==(const TPoint&) const = default;
};

// The main window as the cycle sees it.
struct TCycleRig {
    platform::VirtualClock clock;
    platform::ScopedClock scoped{clock};
    gx514test::TCycleLinkStub link;
    TOperatingMode mode = TOperatingMode::Output;
    TSeriesEdits edits;
    QStringList sent;
    QStringList infos, errors, debug;
    std::vector<TPoint> points;
    bool answerParameters = true;
    bool armSucceeds = true;
    bool lineUp = true;  // commands reach the device
    // Runs when "G" goes out, before it is answered.
    std::function<void()> onParameterRequest;
    double armedRecordMs = 11;
    int arms = 0, draws = 0, clears = 0, shots = 0;
    int armsAtLastShot = 0;  // the arming the last "S" went out into
    // What the operator does while the next message shows (once): the
    // message window pumps events, so keys and timers reach the cycle.
    std::function<void()> atMessage;
    // The cycle as a message found it: the message window pumps events, so a
    // record may be evaluated while it shows.
    struct TSeen {
        bool running, stepPending, awaitingRecord;
    };
    std::vector<TSeen> seenAtMessage;
    TMeasurementCycle cycle{link, Hooks()};

    TCycleRig()
    {
        zv::ProgramTerminating = false;
        link.calibrationReceived = true;
        cycle.SetStepDelay(200);
    }
    ~TCycleRig() { zv::ProgramTerminating = false; }

    TCycleHooks Hooks()
    {
        TCycleHooks h;
        h.OperatingMode = [this] { return mode; };
        h.Edits = [this] { return edits; };
        h.SendDeviceCommand = [this](const QString& c) {
            if (!lineUp)
                return false;
            sent << c;
            if (c == QLatin1String(CmdGetParameters) && onParameterRequest)
                onParameterRequest();
            if (c == QLatin1String(CmdGetParameters) && answerParameters)
                link.parametersReceived = true;
            if (c == QLatin1String(CmdShot)) {
                ++shots;
                armsAtLastShot = arms;
            }
            return true;
        };
        h.EnsurePortOpen = [] { return true; };
        h.ApplyRangesAndArm = [this] {
            ++arms;
            return armSucceeds;
        };
        h.ArmedRecordMs = [this] { return armedRecordMs; };
        h.DrawShot = [this] { ++draws; };
        h.AppendPoint = [this](double x, double y) { points.push_back({x, y}); };
        h.ClearShot = [this] { ++clears; };
        h.ShowInfo = [this](const QString& t) {
            infos << t;
            Seen();
        };
        h.ShowError = [this](const QString& t) {
            errors << t;
            Seen();
        };
        h.DebugLog = [this](const QString& t) { debug << t; };
        return h;
    }

    void Seen()
    {
        seenAtMessage.push_back({cycle.SeriesRunning(), cycle.StepPending(), cycle.AwaitingRecord()});
        if (const auto act = std::exchange(atMessage, nullptr))
            act();
    }

    // The "P" commands sent, as their load current in tenths.
    std::vector<int> CurrentsSent() const
    {
        std::vector<int> out;
        for (const QString& c : sent)
            if (c.startsWith(QLatin1String(CmdParameters)))
                out.push_back(c.mid(1).section(QLatin1Char(','), 0, 0).toInt());
        return out;
    }
    int LastGateSent() const
    {
        for (auto it = sent.crbegin(); it != sent.crend(); ++it)
            if (it->startsWith(QLatin1String(CmdParameters)))
                return it->section(QLatin1Char(','), 3, 3).toInt();
        return -1;
    }
    // Lets the step timer fire the next shot: true when an "S" went out.
    bool NextShot()
    {
        const int before = shots;
        clock.Advance(250 * Ms);
        return shots > before;
    }
};

TShotResult Shot(double v, double i, double vg = 10)
{
    TShotResult r;
    r.Valid = true;
    r.Voltage = r.VoltageAtIndex = v;
    r.Current = i;
    r.GateVoltage = vg;
    return r;
}

const QString NextCurrentTooHigh =
    QStringLiteral("! Messreihe abgebrochen !<BR>Maximalstrom würde beim<BR>nächsten Impuls überschritten");

}  // namespace

TEST(MeasurementCycle, OutputSeriesStepsTheCurrentUntilTheNextWouldExceedTheMaximum)
{
    struct Case {
        bool autoinc;
        double lastCurrent;         // measured at the fifth shot
        std::vector<int> currents;  // the "P" values of the series
        QStringList infos;
    } cases[] = {
        {true, 5, {100, 150, 200, 250, 300}, {NextCurrentTooHigh}},
        // The shot that reaches the maximum ends the series; the step after
        // it (the next current would exceed it too) does not end it again.
        {true, 30, {100, 150, 200, 250, 300}, {QStringLiteral("! Messreihe beendet !<BR>Maximalstrom 30 A erreicht.")}},
        // Without increment every shot uses the start value until the operator stops.
        {false, 5, {100, 100, 100, 100, 100, 100}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autoinc << " " << c.lastCurrent);
        TCycleRig rig;
        rig.edits.Pulse.StartwertA = 10;
        rig.edits.IncwertA = 5;
        rig.edits.MaxStromA = 30;
        rig.edits.MaxStromAText = QStringLiteral("30");
        rig.edits.AutoincA = c.autoinc;
        rig.edits.Pulse.GateSpannung = 15;
        rig.cycle.StartStop();
        ASSERT_TRUE(rig.cycle.SeriesRunning());
        for (int shot = 0; shot < 5; ++shot) {
            ASSERT_TRUE(rig.NextShot()) << shot;
            rig.cycle.RecordRead(Shot(2, shot == 4 ? c.lastCurrent : 5));
        }
        EXPECT_EQ(rig.CurrentsSent(), c.currents);
        EXPECT_EQ(rig.infos, c.infos);
        EXPECT_EQ(rig.cycle.SeriesRunning(), !c.autoinc);
        EXPECT_EQ(rig.points.size(), 5u);
        EXPECT_EQ(rig.LastGateSent(), 1500);
        EXPECT_EQ(rig.NextShot(), !c.autoinc);
    }
}

TEST(MeasurementCycle, StopConditionsOfAShot)
{
    struct Case {
        const char* name;
        TOperatingMode mode;
        double voltageFullRange;  // V
        bool transferLimit;
        TShotResult shot;
        QStringList infos;
        std::size_t points;
        bool running;
    };
    TShotResult overflowV = Shot(5, 20);
    overflowV.VoltageOverflow = true;
    TShotResult overflowI = Shot(5, 20);
    overflowI.CurrentOverflow = true;
    const QString overflow = QStringLiteral("Messabbruch wegen Overflow");
    const QString outOfRange = QStringLiteral("! Messreihe beendet !<BR>VF > Messbereich");
    const QString maxA = QStringLiteral("! Messreihe beendet !<BR>Maximalstrom 30 A erreicht.");
    const QString maxT = QStringLiteral("! Messreihe beendet !<BR>Maximalstrom 400 A erreicht.");
    const Case cases[] = {
        {"output voltage overflow", TOperatingMode::Output, 20, false, overflowV, {overflow}, 0, false},
        {"output current overflow", TOperatingMode::Output, 20, false, overflowI, {overflow}, 0, false},
        {"transfer ignores overflow", TOperatingMode::Transfer, 20, false, overflowV, {}, 0, true},
        {"2 V range, 1.97 V goes on", TOperatingMode::Output, 2, false, Shot(1.97, 20), {}, 1, true},
        {"2 V range, 1.99 V stops", TOperatingMode::Output, 2, false, Shot(1.99, 20), {outOfRange}, 1, false},
        // The voltage above the range wins over the current limit.
        {"both limits", TOperatingMode::Output, 2, false, Shot(1.99, 30), {outOfRange}, 1, false},
        {"maximum current reached", TOperatingMode::Output, 20, false, Shot(5, 30), {maxA}, 1, false},
        {"just below the maximum", TOperatingMode::Output, 20, false, Shot(5, 29.9), {}, 1, true},
        {"transfer current limit on", TOperatingMode::Transfer, 20, true, Shot(5, 400), {maxT}, 0, false},
        {"transfer current limit off", TOperatingMode::Transfer, 20, false, Shot(5, 400), {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCycleRig rig;
        rig.mode = c.mode;
        rig.edits.VoltageFullRange = c.voltageFullRange;
        rig.edits.MaxStromA = 30;
        rig.edits.MaxStromAText = QStringLiteral("30");
        rig.edits.Pulse.StartwertA = 10;
        rig.edits.AutoincA = false;
        rig.edits.TransferAbbrechenStrom = c.transferLimit;
        rig.edits.Pulse.StartwertT = 100;
        rig.edits.MaxStromT = 400;
        rig.edits.MaxStromTText = QStringLiteral("400");
        rig.cycle.StartStop();
        ASSERT_TRUE(rig.NextShot());
        rig.cycle.RecordRead(c.shot);
        EXPECT_EQ(rig.infos, c.infos);
        EXPECT_EQ(rig.points.size(), c.points);
        EXPECT_EQ(rig.draws, 1);
        EXPECT_EQ(rig.cycle.SeriesRunning(), c.running);
        // The next "P" goes out even after a stop; no further shot follows it.
        EXPECT_EQ(rig.CurrentsSent().size(), 2u);
        EXPECT_EQ(rig.NextShot(), c.running);
    }
}

TEST(MeasurementCycle, ManualShotSendsParametersAndRearmsAfterTheEvaluation)
{
    TCycleRig rig;
    rig.mode = TOperatingMode::Manual;
    rig.edits.Pulse.LastStrom = 12.25;
    rig.edits.Pulse.GateSpannung = 7.5;
    rig.cycle.StartStop();
    EXPECT_EQ(rig.sent, (QStringList{QStringLiteral("P122,500,100,750"), QStringLiteral("G"), QStringLiteral("S")}));
    EXPECT_EQ(rig.arms, 1);
    EXPECT_FALSE(rig.cycle.FireShotBusy());
    rig.cycle.RecordRead(Shot(3, 12));
    EXPECT_EQ(rig.points, (std::vector<TPoint>{{3, 12}}));
    EXPECT_EQ(rig.arms, 2);
    EXPECT_EQ(rig.sent.size(), 3);  // manual operation sends nothing after the shot
    EXPECT_FALSE(rig.NextShot());
}

TEST(MeasurementCycle, AShotWithoutMeasuringPointIsNotEvaluated)
{
    TShotResult empty = Shot(0, 0);
    empty.Valid = false;
    {
        SCOPED_TRACE("manual operation re-arms");
        TCycleRig rig;
        rig.mode = TOperatingMode::Manual;
        rig.cycle.StartStop();
        rig.cycle.RecordRead(empty);
        EXPECT_TRUE(rig.points.empty());
        EXPECT_EQ(rig.draws, 1);  // shown, so the operator sees why the window is empty
        EXPECT_EQ(rig.arms, 2);
        EXPECT_EQ(rig.errors, QStringList{QStringLiteral("Schuss ohne Messpunkt")});
    }
    for (TOperatingMode mode : {TOperatingMode::Output, TOperatingMode::Transfer}) {
        SCOPED_TRACE(int(mode));
        TCycleRig rig;
        rig.mode = mode;
        rig.cycle.StartStop();
        ASSERT_TRUE(rig.NextShot());
        const int gateBefore = rig.LastGateSent();
        rig.cycle.RecordRead(empty);
        EXPECT_EQ(rig.infos, QStringList{QStringLiteral("! Messreihe abgebrochen !<BR>Schuss ohne Messpunkt")});
        EXPECT_EQ(rig.draws, 1);
        EXPECT_FALSE(rig.cycle.SeriesRunning());
        EXPECT_TRUE(rig.points.empty());
        EXPECT_FALSE(rig.cycle.PointKept());  // a bisection never keeps it as "at or below the target"
        EXPECT_EQ(rig.LastGateSent(), gateBefore);
        EXPECT_EQ(rig.CurrentsSent().size(), 1u);
        EXPECT_FALSE(rig.NextShot());
    }
}

TEST(MeasurementCycle, TransferBisectionFindsTheGateVoltageInTwelveShots)
{
    TCycleRig rig;
    rig.mode = TOperatingMode::Transfer;
    rig.edits.Pulse.StartwertT = 100;
    rig.edits.IncwertT = 50;
    rig.edits.MaxStromT = 400;
    rig.edits.TargetVoltage = 5;
    rig.cycle.StartStop();
    EXPECT_EQ(rig.sent.front(), QStringLiteral("P1000,500,100,1000"));
    // A device whose collector voltage falls as the gate voltage rises; the
    // target is crossed at 7.3 V.
    const auto vce = [](double vg) { return vg < 7.3 ? 8.0 : 3.0; };
    std::optional<TPoint> lastBelow;
    int shots = 0;
    while (rig.points.empty()) {
        ASSERT_TRUE(rig.NextShot());
        ASSERT_LT(++shots, 20);
        const double vg = rig.LastGateSent() / 100.0;
        if (vce(vg) <= 5)
            lastBelow = TPoint{vg, 100.0 + shots};
        rig.cycle.RecordRead(Shot(vce(vg), 100.0 + shots, vg));
    }
    EXPECT_EQ(shots, 12);
    ASSERT_TRUE(lastBelow);
    EXPECT_EQ(rig.points.front(), *lastBelow);
    EXPECT_NEAR(rig.points.front().x, 7.3, 0.02);
    // The next current starts at the gate voltage just found, in the full interval again.
    EXPECT_EQ(rig.CurrentsSent().back(), 1500);
    EXPECT_EQ(rig.LastGateSent(), int(std::lround(rig.link.pulse.GateMid * 100)));
    EXPECT_DOUBLE_EQ(rig.link.pulse.GateLow, 0);
    EXPECT_DOUBLE_EQ(rig.link.pulse.GateHigh, 20);
    EXPECT_TRUE(rig.cycle.SeriesRunning());
}

TEST(MeasurementCycle, TransferWithoutAPointAtOrBelowTheTargetStops)
{
    TCycleRig rig;
    rig.mode = TOperatingMode::Transfer;
    rig.edits.TargetVoltage = 1;
    rig.cycle.StartStop();
    int shots = 0;
    while (rig.cycle.SeriesRunning() && rig.NextShot()) {
        ++shots;
        rig.cycle.RecordRead(Shot(6, 100, rig.LastGateSent() / 100.0));
    }
    EXPECT_EQ(shots, 12);
    // Without a language file the shipped German text, not its key.
    EXPECT_EQ(rig.infos, QStringList{QStringLiteral(
                             "! Messreihe abgebrochen !<BR>Zielspannung mit keiner Gatespannung erreicht")});
    EXPECT_TRUE(rig.points.empty());
}

TEST(MeasurementCycle, ArmingFailureFiresNoShotAndStopsTheSeries)
{
    TCycleRig rig;
    rig.armSucceeds = false;
    rig.cycle.StartStop();
    EXPECT_FALSE(rig.NextShot());
    EXPECT_FALSE(rig.sent.contains(QStringLiteral("S")));
    EXPECT_EQ(rig.errors, QStringList{QStringLiteral("Aufnahme nicht gestartet, kein Schuss ausgelöst")});
    // The arming writes its own debug line; the cycle adds none for the same failure.
    EXPECT_FALSE(rig.debug.contains(QStringLiteral("ADC failed")));
    EXPECT_FALSE(rig.cycle.SeriesRunning());
    EXPECT_FALSE(rig.cycle.FireShotBusy());
    EXPECT_FALSE(rig.cycle.StepPending());
}

// The device refused the parameters, or its line was lost (it may have
// restarted with its power-on values): a series ends without a message of
// the cycle's own (the link tells why), no "S" goes out until a "P" has, and
// the next start measures again.
TEST(MeasurementCycle, ParametersNotTakenEndTheSeriesAndFireNoShot)
{
    struct Case {
        const char* name;
        TOperatingMode mode;
        bool whileTheShotWaitsForItsReply;  // else between two shots of a series
    } const cases[] = {
        {"output, between shots", TOperatingMode::Output, false},
        {"output, during the shot's G", TOperatingMode::Output, true},
        {"transfer, during the shot's G", TOperatingMode::Transfer, true},
        {"manual, during the shot's G", TOperatingMode::Manual, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCycleRig rig;
        rig.mode = c.mode;
        rig.edits.AutoincA = true;
        rig.edits.MaxStromA = 100;
        if (c.whileTheShotWaitsForItsReply) {
            rig.onParameterRequest = [&] { rig.cycle.ParametersNotTaken(); };
        } else {
            rig.cycle.StartStop();
            ASSERT_TRUE(rig.NextShot());
            rig.cycle.RecordRead(Shot(2, 10));
            ASSERT_TRUE(rig.cycle.StepPending());
            // It says whether it ended a series: the operator is told so.
            EXPECT_EQ(rig.cycle.ParametersNotTaken(), c.mode != TOperatingMode::Manual);
        }
        const int shotsBefore = rig.shots;
        if (c.mode == TOperatingMode::Manual)
            rig.cycle.StartStop();  // fires at once
        else if (c.whileTheShotWaitsForItsReply)
            rig.cycle.StartStop();
        rig.NextShot();
        EXPECT_EQ(rig.shots, shotsBefore);
        EXPECT_FALSE(rig.cycle.SeriesRunning());
        EXPECT_FALSE(rig.cycle.StepPending());
        EXPECT_FALSE(rig.cycle.FireShotBusy());
        EXPECT_FALSE(rig.cycle.AwaitingRecord());
        EXPECT_TRUE(rig.errors.isEmpty()) << rig.errors.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(rig.infos.isEmpty()) << rig.infos.join(QLatin1Char('|')).toStdString();

        // The next start sends its "P" first and shoots.
        rig.onParameterRequest = nullptr;
        rig.cycle.StartStop();
        if (c.mode != TOperatingMode::Manual)
            rig.NextShot();
        EXPECT_EQ(rig.shots, shotsBefore + 1);
    }
}

TEST(MeasurementCycle, ParameterReplyWaitHasATimeLimit)
{
    TCycleRig rig;
    rig.answerParameters = false;
    rig.cycle.StartStop();
    const std::int64_t before = rig.clock.NowMicroseconds();
    EXPECT_FALSE(rig.NextShot());
    // The wait ran on the clock up to its limit, then gave up.
    EXPECT_GE(rig.clock.NowMicroseconds() - before, 2000 * Ms);
    EXPECT_FALSE(rig.cycle.FireShotBusy());
    EXPECT_FALSE(rig.cycle.SeriesRunning());
    EXPECT_EQ(rig.errors, QStringList{QStringLiteral("Keine Antwort vom GX 514, kein Schuss ausgelöst")});
    EXPECT_FALSE(rig.sent.contains(QStringLiteral("S")));
    EXPECT_EQ(rig.arms, 0);

    // The flag is clear again: the next start fires.
    rig.answerParameters = true;
    rig.errors.clear();
    rig.cycle.StartStop();
    EXPECT_TRUE(rig.NextShot());
    EXPECT_TRUE(rig.errors.isEmpty());
}

TEST(MeasurementCycle, ProgramEndingDuringTheParameterWaitFiresNothing)
{
    TCycleRig rig;
    rig.mode = TOperatingMode::Manual;
    rig.answerParameters = false;
    rig.link.calibrationReceived = true;
    // The program starts closing 100 ms into the wait.
    auto reg = rig.clock.CallAt(100 * Ms, [] { zv::ProgramTerminating = true; });
    rig.cycle.StartStop();
    EXPECT_LT(rig.clock.NowMicroseconds(), 1000 * Ms);
    EXPECT_FALSE(rig.sent.contains(QStringLiteral("S")));
    EXPECT_TRUE(rig.errors.isEmpty());
    EXPECT_FALSE(rig.cycle.FireShotBusy());
}

TEST(MeasurementCycle, PauseHoldsTheSeriesBetweenShots)
{
    TCycleRig rig;
    rig.edits.AutoincA = false;
    rig.cycle.StartStop();
    rig.cycle.TogglePause();
    EXPECT_FALSE(rig.NextShot());
    EXPECT_FALSE(rig.NextShot());
    EXPECT_TRUE(rig.cycle.StepPending());  // it keeps asking
    rig.cycle.TogglePause();
    EXPECT_TRUE(rig.NextShot());
}

TEST(MeasurementCycle, StartValueChangedWhileASeriesWaitsStopsTheStepping)
{
    TCycleRig rig;
    rig.edits.AutoincA = false;
    rig.cycle.StartStop();
    ASSERT_TRUE(rig.NextShot());
    rig.cycle.RecordRead(Shot(2, 5));
    rig.cycle.StartValueChanged();
    EXPECT_FALSE(rig.NextShot());
    EXPECT_TRUE(rig.cycle.SeriesRunning());
    rig.cycle.StartStop();  // the next start command stops the series
    EXPECT_FALSE(rig.cycle.SeriesRunning());
    EXPECT_FALSE(rig.NextShot());
}

TEST(MeasurementCycle, NothingWithoutCalibration)
{
    TCycleRig rig;
    rig.link.calibrationReceived = false;
    rig.cycle.StartStop();
    EXPECT_TRUE(rig.sent.isEmpty());
    EXPECT_FALSE(rig.cycle.SeriesRunning());

    // A running series waits at the step timer until the calibration is back.
    rig.link.calibrationReceived = true;
    rig.cycle.StartStop();
    rig.link.calibrationReceived = false;
    EXPECT_FALSE(rig.NextShot());
    rig.link.calibrationReceived = true;
    EXPECT_TRUE(rig.NextShot());
}

// "Löschen beim Start" clears what was measured once the series' first
// record is there; a series that never got a shot (the device silent, its
// line gone, the acquisition not armed, a record that could not be fetched,
// the operator stopping it first) leaves the unsaved working characteristic
// as it was, also for the shots that follow it.
TEST(MeasurementCycle, StartClearsTheShotOnlyOnceTheSeriesHasARecord)
{
    enum class TFault { None, NoParameterReply, LineDown, NotArmed, FetchFails, StoppedFirst };
    struct {
        const char* name;
        bool clearAsked;
        TFault fault;
        int clears;
    } const cases[] = {
        {"not asked", false, TFault::None, 0},
        {"asked, the shot recorded", true, TFault::None, 1},
        {"asked, no parameter reply", true, TFault::NoParameterReply, 0},
        {"asked, the line is down", true, TFault::LineDown, 0},
        {"asked, the acquisition not armed", true, TFault::NotArmed, 0},
        {"asked, the fetch fails", true, TFault::FetchFails, 0},
        {"asked, stopped before the first record", true, TFault::StoppedFirst, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCycleRig rig;
        rig.edits.LoeschenBeimStart = c.clearAsked;
        rig.edits.AutoincA = false;
        rig.cycle.StartStop();
        EXPECT_EQ(rig.clears, 0);  // nothing yet: no shot has been fired
        rig.answerParameters = c.fault != TFault::NoParameterReply;
        rig.lineUp = c.fault != TFault::LineDown;
        rig.armSucceeds = c.fault != TFault::NotArmed;
        if (c.fault == TFault::StoppedFirst)
            rig.cycle.StartStop();
        const bool fired = rig.NextShot();
        EXPECT_EQ(fired, c.fault == TFault::None || c.fault == TFault::FetchFails);
        if (c.fault == TFault::FetchFails)
            rig.cycle.FetchFailed();
        else if (fired)
            rig.cycle.RecordRead(Shot(2, 5));
        EXPECT_EQ(rig.clears, c.clears);
        // A second record of the same series clears nothing more.
        if (fired && c.fault == TFault::None) {
            EXPECT_TRUE(rig.NextShot());
            rig.cycle.RecordRead(Shot(2, 5));
            EXPECT_EQ(rig.clears, c.clears);
            EXPECT_EQ(rig.points.size(), 2u);
        }
        // A manual shot later, the box unticked, clears nothing either.
        rig.answerParameters = rig.lineUp = rig.armSucceeds = true;
        rig.edits.LoeschenBeimStart = false;
        rig.mode = TOperatingMode::Manual;
        rig.cycle.StartStop();
        ASSERT_TRUE(rig.cycle.AwaitingRecord());
        rig.cycle.RecordRead(Shot(3, 6));
        EXPECT_EQ(rig.clears, c.clears);
    }
}

// A shot the device refused ("S" answered with an error) or the oscilloscope
// never saw: the series does not wait for ever for its record, but it waits
// as long as the armed record itself takes.
TEST(MeasurementCycle, TheWaitForTheRecordHasATimeLimit)
{
    struct {
        const char* name;
        double recordMs;  // the armed record's time after the trigger
        int quietUntilMs, abandonedByMs;
    } const cases[] = {
        {"a short record", 11, 2900, 3100},
        {"a record of 2 s", 2000, 2900, 3100},
        // 2.1 s span with the whole span again before the trigger.
        {"a record of 4.2 s", 4200, 5100, 5300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCycleRig rig;
        rig.armedRecordMs = c.recordMs;
        rig.cycle.StartStop();
        ASSERT_TRUE(rig.NextShot());
        const std::int64_t shot = rig.clock.NowMicroseconds();
        const auto advanceTo = [&](int ms) { rig.clock.Advance(shot + ms * Ms - rig.clock.NowMicroseconds()); };
        EXPECT_TRUE(rig.cycle.AwaitingRecord());
        advanceTo(c.quietUntilMs);
        EXPECT_TRUE(rig.errors.isEmpty());
        EXPECT_TRUE(rig.cycle.SeriesRunning());
        advanceTo(c.abandonedByMs);
        EXPECT_EQ(rig.errors, QStringList{QStringLiteral("Keine Aufnahme vom Oszilloskop, Messreihe abgebrochen")});
        EXPECT_FALSE(rig.cycle.SeriesRunning());
        EXPECT_FALSE(rig.cycle.StepPending());
        EXPECT_FALSE(rig.cycle.AwaitingRecord());
    }

    // A record that comes in time ends the wait without a word.
    TCycleRig onTime;
    onTime.mode = TOperatingMode::Manual;
    onTime.cycle.StartStop();
    ASSERT_EQ(onTime.shots, 1);
    EXPECT_TRUE(onTime.cycle.AwaitingRecord());
    onTime.cycle.RecordRead(Shot(2, 5));
    EXPECT_FALSE(onTime.cycle.AwaitingRecord());
    onTime.clock.Advance(5000 * Ms);
    EXPECT_TRUE(onTime.errors.isEmpty());

    // A manual shot has no series to end: the operator learns that the shot was not recorded.
    TCycleRig manual;
    manual.mode = TOperatingMode::Manual;
    manual.cycle.StartStop();
    manual.clock.Advance(3100 * Ms);
    EXPECT_EQ(manual.errors, QStringList{QStringLiteral("Keine Aufnahme vom Oszilloskop, Schuss nicht aufgezeichnet")});
    EXPECT_FALSE(manual.cycle.AwaitingRecord());
}

// A record whose fetch failed is no shot: no point, no step; the operator is
// told, the series ends and the acquisition is armed again once.
TEST(MeasurementCycle, AFailedFetchIsNotEvaluated)
{
    for (TOperatingMode mode : {TOperatingMode::Manual, TOperatingMode::Output, TOperatingMode::Transfer}) {
        SCOPED_TRACE(int(mode));
        TCycleRig rig;
        rig.mode = mode;
        rig.cycle.StartStop();
        if (mode != TOperatingMode::Manual) {
            ASSERT_TRUE(rig.NextShot());
        }
        const int arms = rig.arms;
        const auto pulses = rig.CurrentsSent();
        rig.cycle.FetchFailed();
        EXPECT_EQ(rig.arms, arms + 1);
        EXPECT_TRUE(rig.points.empty());
        EXPECT_EQ(rig.draws, 0);
        EXPECT_EQ(rig.CurrentsSent(), pulses);  // no step: no further "P"
        EXPECT_EQ(rig.errors, QStringList{QStringLiteral("Aufnahme nicht gelesen, Schuss nicht ausgewertet")});
        EXPECT_FALSE(rig.cycle.SeriesRunning());
        EXPECT_FALSE(rig.NextShot());
    }
}

// Every way a series ends has ended it before its message shows: a record
// the message window lets in meanwhile starts no further step.
TEST(MeasurementCycle, TheSeriesHasEndedWhenItsEndIsShown)
{
    enum class TEnd { RecordTimesOut, FetchFails, NoParameterReply, NotArmed, MaximumReached };
    struct {
        const char* name;
        TEnd end;
    } const cases[] = {
        {"the record does not come", TEnd::RecordTimesOut},       {"the record cannot be fetched", TEnd::FetchFails},
        {"the device does not answer", TEnd::NoParameterReply},   {"the acquisition is not armed", TEnd::NotArmed},
        {"the maximum current is reached", TEnd::MaximumReached},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCycleRig rig;
        rig.edits.AutoincA = false;
        rig.edits.MaxStromA = 30;
        rig.cycle.StartStop();
        rig.answerParameters = c.end != TEnd::NoParameterReply;
        rig.armSucceeds = c.end != TEnd::NotArmed;
        rig.NextShot();
        switch (c.end) {
        case TEnd::RecordTimesOut: rig.clock.Advance(5000 * Ms); break;
        case TEnd::FetchFails: rig.cycle.FetchFailed(); break;
        case TEnd::MaximumReached: rig.cycle.RecordRead(Shot(5, 30)); break;
        default: break;
        }
        ASSERT_EQ(rig.seenAtMessage.size(), 1u);
        EXPECT_FALSE(rig.seenAtMessage[0].running);
        EXPECT_FALSE(rig.seenAtMessage[0].stepPending);
        EXPECT_FALSE(rig.seenAtMessage[0].awaitingRecord);
        EXPECT_FALSE(rig.cycle.SeriesRunning());
    }
}

// The operator presses Space while a message of the cycle shows (the message
// window pumps events): the key meets a cycle whose state is settled. A new
// series starts at its own first current and bisection, never stepped by the
// shot that ended the old one; a manual shot fired then goes out and keeps
// its arming.
TEST(MeasurementCycle, ASpaceWhileAMessageShowsMeetsASettledCycle)
{
    TShotResult overflow = Shot(5, 20);
    overflow.VoltageOverflow = true;
    TShotResult noPoint = Shot(0, 0);
    noPoint.Valid = false;
    enum class TEnd { Record, FetchFails, TimesOut, NoParameterReply };
    struct {
        const char* name;
        TOperatingMode mode;
        TEnd end;
        TShotResult shot;
        double maxA;
        // Afterwards: the last "P" (load current, gate voltage), and whether
        // a new series runs.
        int lastCurrent, lastGate;
        bool running;
    } const cases[] = {
        {"output series reaches its maximum", TOperatingMode::Output, TEnd::Record, Shot(5, 30), 30, 100, 1500, true},
        {"output series: next current above the maximum", TOperatingMode::Output, TEnd::Record, Shot(5, 5), 10, 100,
         1500, true},
        {"output series: shot without measuring point", TOperatingMode::Output, TEnd::Record, noPoint, 30, 100, 1500,
         true},
        {"output series: fetch fails", TOperatingMode::Output, TEnd::FetchFails, {}, 30, 100, 1500, true},
        {"output series: the record never comes", TOperatingMode::Output, TEnd::TimesOut, {}, 30, 100, 1500, true},
        {"transfer series reaches its maximum", TOperatingMode::Transfer, TEnd::Record, Shot(5, 400), 30, 1000, 1000,
         true},
        {"manual shot with overflow", TOperatingMode::Manual, TEnd::Record, overflow, 30, 120, 1500, false},
        {"manual shot without measuring point", TOperatingMode::Manual, TEnd::Record, noPoint, 30, 120, 1500, false},
        {"manual shot whose fetch fails", TOperatingMode::Manual, TEnd::FetchFails, {}, 30, 120, 1500, false},
        {"manual shot without parameter reply",
         TOperatingMode::Manual,
         TEnd::NoParameterReply,
         {},
         30,
         120,
         1500,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCycleRig rig;
        rig.mode = c.mode;
        rig.edits.Pulse.StartwertA = 10;
        rig.edits.IncwertA = 5;
        rig.edits.AutoincA = true;
        rig.edits.MaxStromA = c.maxA;
        rig.edits.Pulse.StartwertT = 100;
        rig.edits.MaxStromT = 400;
        rig.edits.TransferAbbrechenStrom = true;
        rig.edits.TargetVoltage = 1;
        rig.edits.Pulse.LastStrom = 12;
        rig.edits.Pulse.GateSpannung = 15;
        // Space, and the message stays open while a step interval passes.
        const auto space = [&] {
            rig.answerParameters = true;
            rig.cycle.StartStop();
            rig.clock.Advance(250 * Ms);
        };
        int shotsBefore = 0;
        if (c.end == TEnd::NoParameterReply) {
            rig.answerParameters = false;
            rig.atMessage = space;
            rig.cycle.StartStop();
        } else {
            rig.cycle.StartStop();
            if (c.mode != TOperatingMode::Manual) {
                ASSERT_TRUE(rig.NextShot());
            }
            shotsBefore = rig.shots;
            rig.atMessage = space;
            if (c.end == TEnd::FetchFails)
                rig.cycle.FetchFailed();
            else if (c.end == TEnd::TimesOut)
                rig.clock.Advance(5000 * Ms);
            else
                rig.cycle.RecordRead(c.shot);
        }
        ASSERT_FALSE(rig.atMessage) << "no message was shown";
        EXPECT_EQ(rig.CurrentsSent().back(), c.lastCurrent);
        EXPECT_EQ(rig.LastGateSent(), c.lastGate);
        EXPECT_EQ(rig.cycle.SeriesRunning(), c.running);
        // The shot the key asked for went out into an acquisition armed for it, and nothing re-armed it since.
        EXPECT_EQ(rig.shots, shotsBefore + 1);
        EXPECT_EQ(rig.arms, rig.armsAtLastShot);
        EXPECT_TRUE(rig.cycle.AwaitingRecord());
        EXPECT_FALSE(rig.cycle.FireShotBusy());
    }
}

// A question (End's "Beenden ohne Speichern ?") while a series runs: no
// pulse goes out behind it; a record arriving meanwhile arms the next step,
// which fires once the question is answered.
TEST(MeasurementCycle, AnOpenQuestionHoldsTheStepTimer)
{
    TCycleRig rig;
    rig.edits.AutoincA = false;
    rig.cycle.StartStop();
    ASSERT_TRUE(rig.NextShot());
    const bool answer = rig.cycle.Ask([&] {
        rig.cycle.RecordRead(Shot(2, 5));
        rig.clock.Advance(4000 * Ms);
        return false;
    });
    EXPECT_FALSE(answer);
    EXPECT_EQ(rig.shots, 1);
    EXPECT_TRUE(rig.cycle.SeriesRunning());
    EXPECT_TRUE(rig.NextShot());
    EXPECT_TRUE(rig.cycle.Ask([] { return true; }));
}

// A line that will not open (or was lost) fires nothing and waits for nothing.
TEST(MeasurementCycle, NoLineFiresNoShotAndWaitsForNoReply)
{
    for (bool lostBefore : {false, true}) {
        SCOPED_TRACE(lostBefore);
        TCycleRig rig;
        rig.cycle.StartStop();
        rig.lineUp = false;
        rig.link.lineLost = lostBefore;
        const std::int64_t before = rig.clock.NowMicroseconds();
        EXPECT_FALSE(rig.NextShot());
        EXPECT_LT(rig.clock.NowMicroseconds() - before, 1000 * Ms);
        EXPECT_FALSE(rig.cycle.SeriesRunning());
        EXPECT_FALSE(rig.cycle.FireShotBusy());
        // The link told of the lost line already.
        EXPECT_EQ(rig.errors, lostBefore
                                  ? QStringList{}
                                  : QStringList{QStringLiteral("Keine Verbindung zum GX 514, kein Schuss ausgelöst")});
    }
}

TEST(MeasurementCycle, ShotResultOfAConvertedShot)
{
    TSchuss shot;
    shot.Points = 3;
    shot.VoltageData = {1, 2, 3};
    shot.CurrentData = shot.GateData = shot.TimeData = {0, 0, 0};
    shot.MeasureIndex = 2;
    shot.Voltage = 2.5;
    shot.Current = 7;
    shot.GateVoltage = 9;
    const TShotResult r = ShotResultOf(shot, true);
    EXPECT_TRUE(r.Valid);
    EXPECT_DOUBLE_EQ(r.VoltageAtIndex, 3);
    EXPECT_DOUBLE_EQ(r.Voltage, 2.5);
    EXPECT_FALSE(ShotResultOf(shot, false).Valid);
    shot.MeasureIndex = -1;
    shot.Voltage = std::nan("");
    EXPECT_FALSE(ShotResultOf(shot, true).Valid);
}

namespace {

// The device under test behind a record: each shot is a load pulse of 500 us
// recorded at 1 MHz with 50 samples before the trigger, converted as the
// program converts it; the collector voltage carries the model's noise.
class TModelRecord {
public:
    TModelRecord()
    {
        calibration_.VoltageFullRange = 20;
        calibration_.CurrentFullRange = 800;
        calibration_.GateFullRange = 20;
    }

    const qv7emu::TIgbtModel& Model() const { return model_; }

    TShotResult Fire(int loadCurrentTenths, int gateVoltageHundredths)
    {
        const double amps = loadCurrentTenths / 10.0;
        const double gate = gateVoltageHundredths / 100.0;
        const double vce = model_.Vce(gate, amps);
        for (int k = 0; k < Samples; ++k) {
            const int us = k - PreTrigger;
            const bool on = us >= 0 && us < PulseUs;
            voltage_[std::size_t(k)] = Word(on ? vce + model_.Noise(1, us * 1e-6) : 0, 20);
            current_[std::size_t(k)] = Word(on ? amps : 0, 800);
            gate_[std::size_t(k)] = Word(gate, 20);
        }
        TConversion c;
        c.Calibration = calibration_;
        c.PreTrigger = PreTrigger;
        c.SampleHz = 1'000'000;
        c.WindowStartMs = (PulseUs - 10) / 1000.0;  // Messpunkt_Offset 10 us
        c.WindowEndMs = PulseUs / 1000.0;
        const bool ok = ConvertShot(voltage_, current_, gate_, c, shot_);
        return ShotResultOf(shot_, ok);
    }

private:
    static constexpr int Samples = 600, PreTrigger = 50, PulseUs = 500;
    static std::uint16_t Word(double value, double fullRange)
    {
        return std::uint16_t(std::clamp(std::lround(32768 + value / fullRange * 65535 / 2), 0L, 65535L));
    }

    qv7emu::TIgbtModel model_;
    TActiveCalibration calibration_;
    std::vector<std::uint16_t> voltage_ = std::vector<std::uint16_t>(Samples), current_ = voltage_, gate_ = voltage_;
    TSchuss shot_;
};

// Runs the series to its end: each "S" is answered with the model's record.
// Answers the load current and gate voltage (hundredths) of every shot.
std::vector<std::pair<int, int>> RunSeries(TCycleRig& rig, TModelRecord& device)
{
    std::vector<std::pair<int, int>> shots;
    rig.cycle.StartStop();
    while (rig.cycle.SeriesRunning() && rig.NextShot() && shots.size() < 500) {
        const int tenths = rig.CurrentsSent().back();
        const int gate = rig.LastGateSent();
        shots.emplace_back(tenths, gate);
        rig.cycle.RecordRead(device.Fire(tenths, gate));
    }
    return shots;
}

}  // namespace

TEST(MeasurementCycleSeries, OutputCharacteristicOfTheModel)
{
    TCycleRig rig;
    TModelRecord device;
    rig.edits.Pulse.StartwertA = 10;
    rig.edits.IncwertA = 5;
    rig.edits.MaxStromA = 30;
    rig.edits.MaxStromAText = QStringLiteral("30");
    rig.edits.AutoincA = true;
    rig.edits.Pulse.GateSpannung = 15;
    const auto shots = RunSeries(rig, device);
    ASSERT_EQ(shots.size(), 5u);
    ASSERT_EQ(rig.points.size(), 5u);
    // One end, one message: the last shot reached the maximum, or else the
    // step after it would exceed it.
    ASSERT_EQ(rig.infos.size(), 1) << rig.infos.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(rig.infos.front() == NextCurrentTooHigh ||
                rig.infos.front() == QStringLiteral("! Messreihe beendet !<BR>Maximalstrom 30 A erreicht."))
        << rig.infos.front().toStdString();
    for (std::size_t k = 0; k < shots.size(); ++k) {
        const double amps = 10 + 5.0 * double(k);
        EXPECT_EQ(shots[k], std::make_pair(int(amps * 10), 1500));
        // Within 1 % of the 20 V and 800 A ranges.
        EXPECT_NEAR(rig.points[k].x, device.Model().Vce(15, amps), 0.2) << k;
        EXPECT_NEAR(rig.points[k].y, amps, 8) << k;
    }
}

TEST(MeasurementCycleSeries, TransferCharacteristicOfTheModel)
{
    TCycleRig rig;
    TModelRecord device;
    rig.mode = TOperatingMode::Transfer;
    rig.edits.Pulse.StartwertT = 100;
    rig.edits.IncwertT = 50;
    rig.edits.MaxStromT = 300;
    rig.edits.TargetVoltage = 5;
    const auto shots = RunSeries(rig, device);
    EXPECT_EQ(rig.infos, QStringList{NextCurrentTooHigh});
    ASSERT_EQ(rig.points.size(), 5u);

    std::map<int, std::vector<int>> gatesByCurrent;  // tenths -> gate of each shot
    for (const auto& [tenths, gate] : shots)
        gatesByCurrent[tenths].push_back(gate);
    ASSERT_EQ(gatesByCurrent.size(), 5u);
    const auto& p = device.Model().Parameters();
    double previousGate = 10;
    std::size_t k = 0;
    for (const auto& [tenths, gates] : gatesByCurrent) {
        SCOPED_TRACE(tenths);
        const double amps = tenths / 10.0;
        // The model's gate voltage for the target collector voltage at this current.
        const double isat = amps + p.SaturationVolts * amps / (5 - p.KneeVolts - p.OnResistanceOhms * amps);
        const double expectedGate = p.ThresholdVolts + std::sqrt(isat / p.TransconductanceAPerV2);
        EXPECT_NEAR(rig.points[k].x, expectedGate, 0.2);  // 1 % of the 20 V gate range
        EXPECT_NEAR(rig.points[k].y, amps, 8);            // 1 % of the 800 A range
        // Each current starts at the gate voltage found before, in the full interval:
        // the first shot leaves the part above it, then halving runs below 0.01 V.
        EXPECT_EQ(gates.front(), int(std::lround(previousGate * 100)));
        double width = k == 0 ? 10 : 20 - gates.front() / 100.0;
        std::size_t expectedShots = 2;
        for (; width >= 0.01; width /= 2)
            ++expectedShots;
        EXPECT_EQ(gates.size(), expectedShots);
        if (k == 0) {
            EXPECT_EQ(gates.size(), 12u);
        }
        previousGate = gates.back() / 100.0;
        ++k;
    }
}
