// The acquisition poll on virtual time: each outcome of a read, what the
// views then show, and the notice of a lost instrument. The instrument is
// the hooks; the cycle is the real one in manual operation.
#include "tracer/core/AcquisitionPoll.h"
#include "tracer/tests/support/CycleLinkStub.h"

#include "applib/ZVInit.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <vector>

using namespace gx514;

namespace {

struct TPollRig {
    platform::VirtualClock clock;
    platform::ScopedClock scoped{clock};
    gx514test::TCycleLinkStub link;
    TShotRecords shots;
    int state = StateIdle;
    std::deque<TReadOutcome> reads;  // the answers of the next reads
    int readsDone = 0;
    int arms = 0;
    std::vector<int> drawn;  // the shots the views were given, by their read number
    QStringList errors;
    TMeasurementCycle cycle{link, CycleHooks()};
    TAcquisitionPoll poll{cycle, shots, PollHooks()};

    TPollRig()
    {
        zv::ProgramTerminating = false;
        link.calibrationReceived = true;
    }
    ~TPollRig() { zv::ProgramTerminating = false; }

    TCycleHooks CycleHooks()
    {
        TCycleHooks h;
        h.OperatingMode = [] { return TOperatingMode::Manual; };
        h.Edits = [] { return TSeriesEdits{}; };
        h.SendDeviceCommand = [](const QString&) { return true; };
        h.ApplyRangesAndArm = [this] {
            ++arms;
            return true;
        };
        h.DrawShot = [this] { drawn.push_back(shots.Last()->Points); };
        h.ShowError = [this](const QString& t) { errors << t; };
        return h;
    }

    TPollHooks PollHooks()
    {
        TPollHooks h;
        h.InstrumentState = [this] { return state; };
        h.InstrumentPresent = [] { return true; };
        h.ShowDeviceStatus = [](int) {};
        h.ShowError = [this](const QString& t) { errors << t; };
        // A read that converts marks the shot with its number (as its count
        // of points); one that fetches nothing leaves it as it was.
        h.ReadShot = [this](TSchuss& shot) {
            const TReadOutcome outcome = reads.front();
            reads.pop_front();
            ++readsDone;
            if (outcome == TReadOutcome::Read || outcome == TReadOutcome::NoPoint) {
                const bool point = outcome == TReadOutcome::Read;
                shot.Points = readsDone;
                shot.VoltageData.assign(std::size_t(readsDone), 2.0);
                shot.MeasureIndex = point ? 0 : -1;
                shot.Voltage = point ? 2 : std::numeric_limits<double>::quiet_NaN();
                shot.Current = point ? 5 : std::numeric_limits<double>::quiet_NaN();
                shot.GateVoltage = point ? 10 : std::numeric_limits<double>::quiet_NaN();
            }
            if (outcome == TReadOutcome::InstrumentLost)
                state = StateNoInstrument;
            return outcome;
        };
        return h;
    }

    // One finished record, read with `outcome` by the next tick.
    void Record(TReadOutcome outcome)
    {
        reads.push_back(outcome);
        state = StateDataReady;
        clock.Advance(TAcquisitionPoll::IntervalMs * 1000);
        if (state == StateDataReady)
            state = StateIdle;
    }
};

}  // namespace

// Two records read before, so the next read goes into the older record's
// arrays: a read that fetched nothing never shows them as the new shot.
TEST(AcquisitionPoll, OnlyARecordThatWasReadIsShown)
{
    const QString notRead = QStringLiteral("Aufnahme nicht gelesen, Schuss nicht ausgewertet");
    struct {
        const char* name;
        TReadOutcome outcome;
        std::vector<int> drawn;  // by read number
        int last;                // the shot the views hold afterwards
        QStringList errors;
    } const cases[] = {
        {"read", TReadOutcome::Read, {1, 2, 3}, 3, {}},
        // Shown without point: its waveform tells why the window was empty.
        {"no point", TReadOutcome::NoPoint, {1, 2, 3}, 3, {QStringLiteral("Schuss ohne Messpunkt")}},
        {"fetch failed", TReadOutcome::FetchFailed, {1, 2}, 2, {notRead}},
        {"instrument lost",
         TReadOutcome::InstrumentLost,
         {1, 2},
         2,
         {notRead, QStringLiteral("Verbindung zum Oszilloskop unterbrochen")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPollRig rig;
        rig.poll.Start();
        rig.Record(TReadOutcome::Read);
        rig.Record(TReadOutcome::Read);
        const int arms = rig.arms;
        rig.Record(c.outcome);
        EXPECT_EQ(rig.readsDone, 3);
        EXPECT_EQ(rig.drawn, c.drawn);
        ASSERT_TRUE(rig.shots.Last());
        EXPECT_EQ(rig.shots.Last()->Points, c.last);
        EXPECT_EQ(rig.errors, c.errors);
        // Manual operation arms again after every record, read or not.
        EXPECT_EQ(rig.arms, arms + 1);
        EXPECT_TRUE(rig.poll.Running());
    }
}

// The instrument going away is told once, and again only after it came back.
TEST(AcquisitionPoll, ALostInstrumentIsToldOncePerLoss)
{
    TPollRig rig;
    rig.poll.Start();
    const QString lost = QStringLiteral("Verbindung zum Oszilloskop unterbrochen");
    const auto ticks = [&](int state, int n) {
        rig.state = state;
        rig.clock.Advance(n * TAcquisitionPoll::IntervalMs * 1000);
    };
    ticks(StateNoInstrument, 3);
    EXPECT_EQ(rig.errors, QStringList{lost});
    ticks(StateIdle, 2);
    ticks(StateNoInstrument, 2);
    EXPECT_EQ(rig.errors, (QStringList{lost, lost}));
    EXPECT_EQ(rig.readsDone, 0);
}
