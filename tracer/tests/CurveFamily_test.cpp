// The curve family's bookkeeping and the operator panel's state, as tables.
#include "tracer/core/CurveFamily.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>

using namespace gx514;

namespace {

TCurveFamily Family(std::initializer_list<int> stored, int current)
{
    TCurveFamily f;
    for (int k : stored)
        f.StoredCurves.Add(k);
    f.CurrentCurveNo = current;
    return f;
}

}  // namespace

TEST(CurveFamily, SetHoldsOnlyCurveNumbers)
{
    TCurveSet s;
    for (int k : {0, 1, 16, 17, -1, 31, 32})
        s.Add(k);
    EXPECT_FALSE(s.Contains(0));
    EXPECT_TRUE(s.Contains(1));
    EXPECT_TRUE(s.Contains(16));
    EXPECT_FALSE(s.Contains(17));
    EXPECT_FALSE(s.Contains(32));
    EXPECT_EQ(s, (TCurveSet{1, 16}));
    s.Remove(1);
    s.Remove(16);
    EXPECT_TRUE(s.Empty());
}

TEST(CurveFamily, SlotsOfTheChart)
{
    // The order the settings file keeps the series in (Name_00 .. Name_17).
    EXPECT_EQ(ShotSeries, 0);
    EXPECT_EQ(CurveSeries(0), WorkingSeries);
    EXPECT_EQ(WorkingSeries, 1);
    EXPECT_EQ(CurveSeries(1), 2);
    EXPECT_EQ(CurveSeries(CurveCount), 17);
    EXPECT_EQ(ChartSeriesCount, 18);
    EXPECT_EQ(DefaultCurveTitle(1), QStringLiteral("trace01"));
    EXPECT_EQ(DefaultCurveTitle(16), QStringLiteral("trace16"));
}

TEST(CurveFamily, DeleteCurve)
{
    struct Case {
        const char* name;
        TCurveFamily before;
        bool familyOn;
        int number;
        TDeleteOutcome outcome;
        TCurveFamily after;
    } cases[] = {
        {"delete 5 of 3 and 5", Family({3, 5}, 5), true, 5, {true, 5, false}, Family({3}, 4)},
        {"then 3 empties the family", Family({3}, 4), true, 3, {true, 3, true}, Family({}, 0)},
        {"a number without curve", Family({3}, 7), true, 5, {false, 0, false}, Family({3}, 7)},
        {"an empty family resets the number", Family({}, 7), true, 5, {false, 0, true}, Family({}, 0)},
        {"without the curve family nothing", Family({3, 5}, 5), false, 5, {false, 0, false}, Family({3, 5}, 5)},
        {"number 0 is the working characteristic", Family({3}, 3), true, 0, {false, 0, false}, Family({3}, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCurveFamily f = c.before;
        EXPECT_EQ(DeleteCurve(f, c.familyOn, c.number), c.outcome);
        EXPECT_EQ(f.StoredCurves, c.after.StoredCurves);
        EXPECT_EQ(f.CurrentCurveNo, c.after.CurrentCurveNo);
    }
}

TEST(CurveFamily, DeletedNumberIsProposedAgain)
{
    TCurveFamily f = Family({3, 5}, 5);
    DeleteCurve(f, true, 5);
    EXPECT_EQ(ProposeStore(f, {}).Number, 5);
    EXPECT_FALSE(f.DeleteEnabled(5));
    EXPECT_TRUE(f.DeleteEnabled(3));
}

TEST(CurveFamily, NewSeriesAsksOnlyWhenDataWouldBeLost)
{
    struct Case {
        const char* name;
        bool shotShown, workingPoints;
        TCurveFamily family;
        bool endeOhneSpeichern, saved;
        bool asks;
    } cases[] = {
        {"shot shown", true, false, Family({}, 0), false, false, true},
        {"nothing measured", false, false, Family({}, 0), false, false, false},
        // The shot display flags are off by default: points without a drawn shot.
        {"working characteristic only", false, true, Family({}, 0), false, false, true},
        {"stored curves only", false, false, Family({2, 9}, 9), false, false, true},
        {"ending without saving allowed", true, true, Family({2, 9}, 9), true, false, false},
        {"saved", true, true, Family({2, 9}, 9), false, true, false},
    };
    for (const auto& c : cases) {
        for (bool yes : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (yes ? ", Yes" : ", No"));
            TCurveFamily f = c.family;
            const TNewSeriesInputs in{c.shotShown, c.endeOhneSpeichern, c.saved, c.workingPoints};
            EXPECT_EQ(DataWouldBeLost(f, in), c.asks);
            QStringList questions;
            const bool done = NewSeries(f, in, [&](const QString& q) {
                questions << q;
                return yes;
            });
            EXPECT_EQ(questions, c.asks ? QStringList{QStringLiteral("Alle Daten löschen ?")} : QStringList{});
            const bool cleared = !c.asks || yes;
            EXPECT_EQ(done, cleared);
            EXPECT_EQ(f.StoredCurves.Empty(), cleared || c.family.StoredCurves.Empty());
            EXPECT_EQ(f.CurrentCurveNo, cleared ? 0 : c.family.CurrentCurveNo);
        }
    }
}

TEST(CurveFamily, StoreProposal)
{
    const auto title = [](int k) { return QStringLiteral("Kurve %1").arg(k); };
    struct Case {
        const char* name;
        TCurveFamily family;
        TOperatingMode mode;
        TStoreRequest proposal;
    } cases[] = {
        {"first store", Family({}, 0), TOperatingMode::Output, {1, QStringLiteral("Ugate = 15,0 V")}},
        {"next number", Family({1}, 1), TOperatingMode::Manual, {2, QStringLiteral("Ugate = 15,0 V")}},
        {"a negative last number proposes 1",
         Family({}, -5),
         TOperatingMode::Output,
         {1, QStringLiteral("Ugate = 15,0 V")}},
        {"transfer names the target", Family({1}, 1), TOperatingMode::Transfer, {2, QStringLiteral("Uce = 5,0 V")}},
        {"a stored number keeps its title", Family({3, 4}, 3), TOperatingMode::Output, {4, QStringLiteral("Kurve 4")}},
        // The field holds at most 16; the proposal 17 is no stored curve.
        {"after 16", Family({16}, 16), TOperatingMode::Output, {16, QStringLiteral("Ugate = 15,0 V")}},
        {"16 stored keeps its title", Family({16}, 15), TOperatingMode::Output, {16, QStringLiteral("Kurve 16")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStoreTitleInputs in{c.mode, QStringLiteral("5,0"), QStringLiteral("15,0"), title};
        const TStoreRequest p = ProposeStore(c.family, in);
        EXPECT_EQ(p.Number, c.proposal.Number);
        EXPECT_EQ(p.Title, c.proposal.Title);
    }
}

TEST(CurveFamily, ConfirmedStoreBecomesTheLastNumber)
{
    TCurveFamily f = Family({3}, 3);
    EXPECT_EQ(ConfirmStore(f, 7), 7);
    EXPECT_EQ(f.CurrentCurveNo, 7);
    EXPECT_TRUE(f.StoredCurves.Contains(7));
    EXPECT_TRUE(f.StoredCurves.Contains(3));
    EXPECT_EQ(ConfirmStore(f, 3), 3);  // storing into a stored number keeps it in the set
    EXPECT_EQ(f.CurrentCurveNo, 3);
}

TEST(ModeControls, EnableTableAndRange)
{
    struct Case {
        TOperatingMode mode;
        bool output, transfer, clearOnStart, loadCurrent, gateVoltage, range;
        int forcedRange;
    } cases[] = {
        {TOperatingMode::Manual, false, false, false, true, true, true, -1},
        {TOperatingMode::Output, true, false, true, false, true, true, -1},
        {TOperatingMode::Transfer, false, true, true, false, false, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const TModeControls m = ModeControls(c.mode, {});
        for (bool e : {m.EditStartwert_A, m.EditIncwert_A, m.Autoinc_A, m.EditMaxStrom_A, m.outputbox})
            EXPECT_EQ(e, c.output);
        for (bool e : {m.EditStartwert_T, m.EditIncwert_T, m.EditMaxStrom_T, m.EditSpannung_T, m.transferbox})
            EXPECT_EQ(e, c.transfer);
        EXPECT_EQ(m.loeschenbeimstart, c.clearOnStart);
        EXPECT_EQ(m.editlaststrom, c.loadCurrent);
        EXPECT_EQ(m.EditGateSpannung, c.gateVoltage);
        EXPECT_EQ(m.MessbereichV, c.range);
        EXPECT_EQ(m.ForcedVoltageRange, c.forcedRange);
    }
}

TEST(ModeControls, StepFollowsEachEditsOwnValue)
{
    struct Case {
        double value, step;
    } cases[] = {{150, 0.1}, {199.9, 0.1}, {200, 1}, {799, 1}, {800, 10}, {5000, 10}, {0, 0.1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(SpinStep(c.value), c.step) << c.value;

    const TModeControls m = ModeControls(TOperatingMode::Manual, {150, 200, 800, 10, 300});
    EXPECT_DOUBLE_EQ(m.StepLaststrom, 0.1);
    EXPECT_DOUBLE_EQ(m.StepMaxStrom_A, 1);
    EXPECT_DOUBLE_EQ(m.StepStartwert_A, 10);
    EXPECT_DOUBLE_EQ(m.StepMaxStrom_T, 0.1);
    EXPECT_DOUBLE_EQ(m.StepStartwert_T, 1);
}
