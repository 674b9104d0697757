// The curve family as a model: its bookkeeping, the points it shares, its
// change notices and its rows as the curve list reads them; and the
// operator panel's state, as tables.
#include "tracer/core/CurveFamily.h"

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace gx514;

namespace {

using TPoints = std::vector<std::pair<double, double>>;

// Leaves the working characteristic holding exactly `points`, in the given order. An empty list
// leaves it empty, which the table cases rely on for "nothing measured".
void FillWorking(TCurveFamily& f, const TPoints& points)
{
    // Clearing first matters where a test fills twice. In NewSeriesAsksOnlyWhenDataWouldBeLost the
    // stored curves are made from {5, 50}, then this call replaces the working points with the
    // case's own, so stored and working data differ.
    f.ClearWorking();
    for (const auto& [x, y] : points)
        f.AppendWorkingPoint(x, y);
}

// The family after `steps`: k > 0 stores the working characteristic as
// curve k titled "Kurve k", -k deletes curve k.
void Apply(TCurveFamily& f, std::initializer_list<int> steps)
{
    // Steps run in order, so {3, 5, -5} stores 3, stores 5, then deletes 5. Every delete goes
    // through with the curve family switched on.
    for (int k : steps) {
        if (k > 0)
            f.StoreWorking(k, QStringLiteral("Kurve %1").arg(k));
        else
            f.DeleteCurve(true, -k);
    }
}

// Zips a curve's two value arrays into pairs, so a whole curve compares in one EXPECT_EQ. The
// count comes from the X array.
TPoints PointsOf(const TCurveFamily& f, int curve)
{
    const auto x = f.Points(curve).XValues();
    const auto y = f.Points(curve).YValues();
    TPoints p;
    for (std::size_t i = 0; i < x.size(); ++i)
        p.emplace_back(x[i], y[i]);
    return p;
}

// The change notices since the spy began: row range and roles of each.
struct TNotice {
    // Rows of the top-left and bottom-right indices of one dataChanged. The defaulted comparison
    // lets a vector of notices be matched against a case table.
    int First, Last;
    QList<int> Roles;
    bool operator==(const TNotice&) const = default;
};
// Each recorded emission carries the dataChanged arguments in signal order: top-left index,
// bottom-right index, then the list of roles.
std::vector<TNotice> Notices(const QSignalSpy& spy)
{
    std::vector<TNotice> out;
    for (const QList<QVariant>& args : spy)
        out.push_back({args[0].toModelIndex().row(), args[1].toModelIndex().row(), args[2].value<QList<int>>()});
    return out;
}

}  // namespace

TEST(CurveFamily, SetHoldsOnlyCurveNumbers)
{
    TCurveSet s;
    // 0 and -1 lie below the first curve number, and 17, 31 and 32 lie past the last. The set
    // comparison below shows that only 1 and 16 were kept.
    for (int k : {0, 1, 16, 17, -1, 31, 32})
        s.Add(k);
    EXPECT_FALSE(s.Contains(0));
    EXPECT_TRUE(s.Contains(1));
    EXPECT_TRUE(s.Contains(16));
    EXPECT_FALSE(s.Contains(17));
    EXPECT_FALSE(s.Contains(32));
    EXPECT_EQ(s, (TCurveSet{1, 16}));
    // Removing both members leaves the set empty, so Empty depends only on the numbers held.
    s.Remove(1);
    s.Remove(16);
    EXPECT_TRUE(s.Empty());
}

TEST(CurveFamily, SlotsOfTheChart)
{
    // The order the settings file keeps the series in (Name_00 .. Name_17).
    EXPECT_EQ(ShotSeries, 0);
    // Series 0 is the shot and series 1 the working characteristic, which is row 0 elsewhere in
    // these tests. Series 2 to 17 hold curves 1 to 16, making 18 in all.
    EXPECT_EQ(CurveSeries(WorkingCurve), WorkingSeries);
    EXPECT_EQ(WorkingSeries, 1);
    EXPECT_EQ(CurveSeries(1), 2);
    EXPECT_EQ(CurveSeries(CurveCount), 17);
    EXPECT_EQ(ChartSeriesCount, 18);
    for (int curve = WorkingCurve; curve <= CurveCount; ++curve)
        EXPECT_EQ(CurveOfSeries(CurveSeries(curve)), curve);
    // Mapping back gives -1 for the shot's series and for any index past the last series.
    EXPECT_EQ(CurveOfSeries(ShotSeries), -1);
    EXPECT_EQ(CurveOfSeries(ChartSeriesCount), -1);
    // Default titles are the curve number, two digits and zero-padded.
    EXPECT_EQ(DefaultCurveTitle(1), QStringLiteral("trace01"));
    EXPECT_EQ(DefaultCurveTitle(16), QStringLiteral("trace16"));
}

// Across the table, the outcome's middle value is the deleted number, or 0 when nothing went. Its
// last value is true exactly where no curve remains stored afterwards.
TEST(CurveFamily, DeleteCurve)
{
    struct Case {
        const char* name;
        std::initializer_list<int> before;
        bool familyOn;
        int number;
        TDeleteOutcome outcome;
        TCurveSet stored;
        int current;
    } cases[] = {
        {"delete 5 of 3 and 5", {3, 5}, true, 5, {true, 5, false}, {3}, 4},
        {"then 3 empties the family", {3, 5, -5}, true, 3, {true, 3, true}, {}, 0},
        {"a number without curve", {3, 8, -8}, true, 5, {false, 0, false}, {3}, 7},
        {"an empty family", {}, true, 5, {false, 0, true}, {}, 0},
        {"without the curve family nothing", {3, 5}, false, 5, {false, 0, false}, {3, 5}, 5},
        {"number 0 is the working characteristic", {3}, true, 0, {false, 0, false}, {3}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCurveFamily f;
        // Every stored curve is made from this one point, so the count check below tells stored
        // curves (1) from deleted or never-stored ones (0).
        FillWorking(f, {{1, 10}});
        Apply(f, c.before);
        // The current number follows the deletion: deleting 5 from {3, 5} leaves 4, and deleting 8
        // from {3, 8} leaves 7. A later delete of the absent 5 keeps 7, and once the family is
        // empty it is 0. With the family off, or for number 0, it does not move.
        EXPECT_EQ(f.DeleteCurve(c.familyOn, c.number), c.outcome);
        EXPECT_EQ(f.StoredCurves(), c.stored);
        EXPECT_EQ(f.CurrentCurveNo(), c.current);
        // A deleted curve loses its points and is hidden; the others keep theirs.
        for (int k = 1; k <= CurveCount; ++k) {
            EXPECT_EQ(f.Points(k).Count, c.stored.Contains(k) ? 1u : 0u) << k;
            EXPECT_EQ(f.Visible(k), c.stored.Contains(k)) << k;
        }
        // The working characteristic keeps its point in every case, including the request to
        // delete number 0.
        EXPECT_EQ(f.Points(WorkingCurve).Count, 1u);
    }
}

TEST(CurveFamily, DeletedNumberIsProposedAgain)
{
    TCurveFamily f;
    Apply(f, {3, 5, -5});
    // After 5 is deleted from {3, 5}, the proposal is 5 again rather than 6. ProposeStore gets
    // default inputs here and only its number is read.
    EXPECT_EQ(f.ProposeStore({}).Number, 5);
    // Deleting is offered only for a number that is still stored.
    EXPECT_FALSE(f.DeleteEnabled(5));
    EXPECT_TRUE(f.DeleteEnabled(3));
}

TEST(CurveFamily, NewSeriesAsksOnlyWhenDataWouldBeLost)
{
    struct Case {
        const char* name;
        bool shotShown;
        TPoints working;
        std::initializer_list<int> family;
        bool endeOhneSpeichern, saved;
        bool asks;
    } cases[] = {
        {"shot shown", true, {}, {}, false, false, true},
        {"nothing measured", false, {}, {}, false, false, false},
        // The shot display flags are off by default: points without a drawn shot.
        {"working characteristic only", false, {{1, 10}}, {}, false, false, true},
        {"stored curves only", false, {}, {2, 9}, false, false, true},
        {"ending without saving allowed", true, {{1, 10}}, {2, 9}, true, false, false},
        {"saved", true, {{1, 10}}, {2, 9}, false, true, false},
    };
    for (const auto& c : cases) {
        for (bool yes : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (yes ? ", Yes" : ", No"));
            TCurveFamily f;
            // Stored curves of the case's family take this point, so they are non-empty and count
            // as data.
            FillWorking(f, {{5, 50}});
            Apply(f, c.family);
            FillWorking(f, c.working);
            // The title is set on 9 whether or not 9 is stored. The final check shows that
            // clearing never resets titles.
            f.SetTitle(9, QStringLiteral("bleibt"));
            const TNewSeriesInputs in{c.shotShown, c.endeOhneSpeichern, c.saved};
            // In the table it asks for a shown shot, working points or stored curves. It does not
            // ask when ending without saving is allowed or the series is saved.
            EXPECT_EQ(f.DataWouldBeLost(in), c.asks);
            QStringList questions;
            const bool done = f.NewSeries(in, [&](const QString& q) {
                questions << q;
                return yes;
            });
            EXPECT_EQ(questions, c.asks ? QStringList{QStringLiteral("Alle Daten löschen ?")} : QStringList{});
            // Cleared means either no question was needed or the answer was Yes. A No leaves
            // everything as it was: "stored curves only" answered No keeps {2, 9}, current number
            // 9 and an empty working characteristic.
            const bool cleared = !c.asks || yes;
            EXPECT_EQ(done, cleared);
            EXPECT_EQ(f.StoredCurves().Empty(), cleared || c.family.size() == 0);
            EXPECT_EQ(f.CurrentCurveNo(), cleared || c.family.size() == 0 ? 0 : 9);
            EXPECT_EQ(f.Points(WorkingCurve).Count, cleared ? 0u : c.working.size());
            for (int k = 1; k <= CurveCount; ++k) {
                // Points, stored membership and visibility stay in step after either answer.
                EXPECT_EQ(f.Points(k).Count != 0, f.StoredCurves().Contains(k)) << k;
                EXPECT_EQ(f.Visible(k), f.StoredCurves().Contains(k)) << k;
            }
            EXPECT_EQ(f.Title(9), "bleibt");  // titles stay
        }
    }
}

// A save leaves the series saved only when every point shown is in a file
// it wrote; the working characteristic counts as written when the curve
// holding its present points was.
TEST(CurveFamily, SavedOnlyWhenEveryPointShownWasWritten)
{
    // Where something is shown, saved is true in the table only when the report's last value is
    // true and every shown point lies in a written file. The working characteristic also counts as
    // written through a written stored curve that still holds exactly its points.
    const TPoints two = {{1, 10}, {2, 20}};
    struct Case {
        const char* name;
        TPoints working;
        std::vector<int> steps;  // as Apply takes them
        TPoints measuredAfter;
        TSaveReport report;
        bool saved;
    } cases[] = {
        {"nothing shown, nothing written", {}, {}, {}, {}, true},
        {"working characteristic not written (curve family, nothing stored)", two, {}, {}, {}, false},
        {"working characteristic in its own file", two, {}, {}, {true, {}, true}, true},
        {"working characteristic as the stored curve written", two, {2}, {}, {false, {2}, true}, true},
        {"stored curve not written", two, {2}, {}, {true, {}, true}, false},
        {"a point measured after the store", two, {1}, {{3, 30}}, {false, {1}, true}, false},
        {"one of two curves holding the working characteristic deleted", two, {1, 2, -2}, {}, {false, {1}, true}, true},
        {"the only curve holding it deleted", two, {2, -2}, {}, {}, false},
        {"every stored curve written", two, {1, 3}, {}, {false, {1, 3}, true}, true},
        {"one stored curve declined", two, {1, 3}, {}, {false, {3}, false}, false},
        {"an image declined", two, {1, 3}, {}, {false, {1, 3}, false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCurveFamily f;
        FillWorking(f, c.working);
        // Apply takes an initializer_list, so the vector of steps is fed to it one step at a time.
        for (int k : c.steps)
            Apply(f, {k});
        // A point added after the stores makes the working characteristic differ from every stored
        // copy, so writing curve 1 no longer covers it.
        for (const auto& [x, y] : c.measuredAfter)
            f.AppendWorkingPoint(x, y);
        EXPECT_EQ(f.SavedBy(c.report), c.saved);
    }
}

TEST(CurveFamily, StoreProposal)
{
    struct Case {
        const char* name;
        std::initializer_list<int> family;
        TOperatingMode mode;
        TStoreRequest proposal;
    } cases[] = {
        {"first store", {}, TOperatingMode::Output, {1, QStringLiteral("Ugate = 15,0 V")}},
        {"next number", {1}, TOperatingMode::Manual, {2, QStringLiteral("Ugate = 15,0 V")}},
        {"curve 1 deleted proposes 1", {1, -1}, TOperatingMode::Output, {1, QStringLiteral("Ugate = 15,0 V")}},
        {"transfer names the target", {1}, TOperatingMode::Transfer, {2, QStringLiteral("Uce = 5,0 V")}},
        {"a stored number keeps its title", {4, 3}, TOperatingMode::Output, {4, QStringLiteral("Kurve 4")}},
        {"gaps: after the one stored last",
         {1, 2, 7, 5},
         TOperatingMode::Output,
         {6, QStringLiteral("Ugate = 15,0 V")}},
        {"gaps: a deleted number first",
         {1, 2, 7, 5, -2},
         TOperatingMode::Output,
         {2, QStringLiteral("Ugate = 15,0 V")}},
        // The field holds at most 16; the proposal 17 is no stored curve.
        {"after 16", {16}, TOperatingMode::Output, {16, QStringLiteral("Ugate = 15,0 V")}},
        {"16 stored keeps its title", {16, 15}, TOperatingMode::Output, {16, QStringLiteral("Kurve 16")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCurveFamily f;
        Apply(f, c.family);
        // The second and third strings reappear in the titles as given, comma included: "5,0" as
        // Uce in Transfer, "15,0" as Ugate otherwise.
        const TStoreRequest p = f.ProposeStore({c.mode, QStringLiteral("5,0"), QStringLiteral("15,0")});
        // After {4, 3} the proposal is 4, one past the curve stored last, and since 4 is stored
        // its title "Kurve 4" is offered. {1, 2, 7, 5} gives 6, but a deleted number, as 2 in {1,
        // 2, 7, 5, -2}, comes first. One past 16 falls back to 16 with a fresh title, while 16
        // reached after 15 keeps "Kurve 16".
        EXPECT_EQ(p.Number, c.proposal.Number);
        EXPECT_EQ(p.Title, c.proposal.Title);
    }
}

// Storing copies the working characteristic into the curve (curves 1..4
// sorted by voltage), shows it, and replaces what the curve held; a full
// family stays full.
TEST(CurveFamily, StoreTakesTheWorkingCharacteristic)
{
    // Two points share voltage 1, so the sort for curves 1 to 4 must keep 10 before 11, their
    // measured order. Curves 5 to 16 take the points unsorted.
    const TPoints measured{{3, 30}, {1, 10}, {2, 20}, {1, 11}};
    struct Case {
        const char* name;
        int number;
        int taken;
        TPoints points;
    } cases[] = {
        {"curve 2 sorted, equal voltages in the order measured", 2, 2, {{1, 10}, {1, 11}, {2, 20}, {3, 30}}},
        {"curve 6 in the order measured", 6, 6, measured},
        {"into 16 again", 16, 16, measured},
        {"a number past 16 is 16", 17, 16, measured},
        {"a number below 1 is 1", 0, 1, {{1, 10}, {1, 11}, {2, 20}, {3, 30}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCurveFamily f;
        FillWorking(f, {{9, 90}});
        // All 16 curves are stored first with {9, 90}, so the family is full and the loop below
        // sees that a store touches only its target.
        for (int k = 1; k <= CurveCount; ++k)
            f.StoreWorking(k, DefaultCurveTitle(k));
        FillWorking(f, measured);
        // The number is clamped to 1..16 and the curve actually used is returned: 17 stores into
        // 16, and 0 into 1, which is then sorted.
        EXPECT_EQ(f.StoreWorking(c.number, QStringLiteral("Ugate = 10 V")), c.taken);
        EXPECT_EQ(f.Title(c.taken), "Ugate = 10 V");
        EXPECT_TRUE(f.Visible(c.taken));
        EXPECT_EQ(PointsOf(f, c.taken), c.points);
        EXPECT_EQ(f.CurrentCurveNo(), c.taken);
        for (int k = 1; k <= CurveCount; ++k) {
            EXPECT_TRUE(f.StoredCurves().Contains(k)) << k;
            if (k != c.taken) {
                EXPECT_EQ(PointsOf(f, k), (TPoints{{9, 90}})) << k;
            }
        }
        // A store into curves 1 to 4 does not sort the working characteristic itself.
        EXPECT_EQ(PointsOf(f, WorkingCurve), measured);  // left as it was
    }
}

// What the chart and the files were handed stays as it was while the
// working characteristic grows or is cleared, and growing does not copy
// the series for every point.
TEST(CurveFamily, PointsHandedOutNeverChange)
{
    TCurveFamily f;
    f.AppendWorkingPoint(1, 10);
    // This handle keeps its own count, 1 here, and still reads (1, 10) after 999 more appends.
    const TCurvePoints first = f.Points(WorkingCurve);
    std::set<const double*> arrays;
    for (int i = 2; i <= 1000; ++i) {
        f.AppendWorkingPoint(i, 10.0 * i);
        // Collecting the data addresses counts how often the X array was replaced over 999
        // appends. Copying per point would give hundreds.
        arrays.insert(f.Points(WorkingCurve).X->data());
    }
    EXPECT_LE(arrays.size(), 6u);  // doubling from 64 to 1024
    ASSERT_EQ(first.Count, 1u);
    EXPECT_EQ(first.XValues()[0], 1);
    EXPECT_EQ(first.YValues()[0], 10);
    EXPECT_EQ(f.Points(WorkingCurve).Count, 1000u);
    EXPECT_EQ(f.Points(WorkingCurve).YValues()[999], 10000);

    // Storing copies all 1000 points into curve 5. Clearing and refilling the working
    // characteristic afterwards leaves that copy as it was.
    f.StoreWorking(5, QStringLiteral("x"));
    const TCurvePoints stored = f.Points(5);
    f.ClearWorking();
    f.AppendWorkingPoint(-1, -1);
    EXPECT_EQ(stored.Count, 1000u);
    EXPECT_EQ(stored.XValues()[0], 1);
    // Asking for curve 5 again yields the same X array as the earlier handle.
    EXPECT_EQ(f.Points(5).X, stored.X);  // the curve's own arrays, shared, not copied again
}

// A title, colour or visibility change notifies once with its role; setting
// what is there already notifies nothing.
TEST(CurveFamily, ChangesNotifyOnce)
{
    // Rows are curve numbers, with row 0 the working characteristic. Row 0 starts visible, so
    // showing it again is silent, while curve 16 starts hidden and showing it notifies.
    struct Case {
        const char* name;
        std::function<void(TCurveFamily&)> change;
        std::vector<TNotice> notices;
    } const cases[] = {
        {"title", [](TCurveFamily& f) { f.SetTitle(3, "Vge 15 V"); }, {{3, 3, {Qt::DisplayRole}}}},
        {"same title", [](TCurveFamily& f) { f.SetTitle(3, "trace03"); }, {}},
        {"colour", [](TCurveFamily& f) { f.SetColor(0, Qt::blue); }, {{0, 0, {Qt::DecorationRole}}}},
        {"same colour", [](TCurveFamily& f) { f.SetColor(0, f.Color(0)); }, {}},
        {"visibility", [](TCurveFamily& f) { f.SetVisible(16, true); }, {{16, 16, {Qt::CheckStateRole}}}},
        {"same visibility", [](TCurveFamily& f) { f.SetVisible(0, true); }, {}},
        {"check mark in the list",
         [](TCurveFamily& f) { f.setData(f.index(0), Qt::Unchecked, Qt::CheckStateRole); },
         {{0, 0, {Qt::CheckStateRole}}}},
        {"a point", [](TCurveFamily& f) { f.AppendWorkingPoint(1, 2); }, {{0, 0, {TCurveFamily::PointsRole}}}},
        {"stored curves shown, in one notice",
         [](TCurveFamily& f) {
             // The outer spy hears these two visibility changes as two notices. The fresh spy then
             // checks that ShowStoredCurves itself sends a single notice spanning rows 2 to 7.
             f.SetVisible(2, true);
             f.SetVisible(7, true);
             QSignalSpy fresh(&f, &QAbstractItemModel::dataChanged);
             f.ShowStoredCurves();
             // A failing ASSERT here only returns from the lambda; the outer comparison of notices
             // still runs.
             ASSERT_EQ(fresh.count(), 1);
         },
         {{2, 2, {Qt::CheckStateRole}}, {7, 7, {Qt::CheckStateRole}}, {2, 7, {Qt::CheckStateRole}}}},
        {"an empty working characteristic cleared", [](TCurveFamily& f) { f.ClearWorking(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCurveFamily f;
        // Each case gets a fresh family, so its notices start from the default titles, colours and
        // visibility.
        QSignalSpy spy(&f, &QAbstractItemModel::dataChanged);
        c.change(f);
        EXPECT_EQ(Notices(spy), c.notices);
    }
}

// The rows as the curve list shows them.
TEST(CurveFamily, RowsOfTheCurveList)
{
    TCurveFamily f;
    f.SetTitle(WorkingCurve, "Kennwerte");
    f.SetColor(3, QColor(10, 20, 30));
    // One row for the working characteristic plus one per curve.
    ASSERT_EQ(f.rowCount(), CurveCount + 1);
    EXPECT_EQ(f.index(0).data(Qt::DisplayRole).toString(), "Kennwerte");
    EXPECT_EQ(f.index(0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(f.index(3).data(Qt::DisplayRole).toString(), "trace03");
    EXPECT_EQ(f.index(3).data(Qt::DecorationRole).value<QColor>(), QColor(10, 20, 30));
    EXPECT_EQ(f.index(3).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    // Rows can be checked but not renamed in place: an EditRole setData is refused and the title
    // stays.
    EXPECT_TRUE(f.flags(f.index(3)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(f.flags(f.index(3)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(f.setData(f.index(3), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(f.Visible(3));
    EXPECT_FALSE(f.setData(f.index(3), "neu", Qt::EditRole));
    EXPECT_EQ(f.Title(3), "trace03");
    // Title range-checks its curve number and throws std::out_of_range past the last curve.
    EXPECT_THROW(f.Title(CurveCount + 1), std::out_of_range);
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
        // Manual enables the load current but neither group. Output enables the output group and
        // clearing on start. Transfer enables the transfer group, disables gate voltage and range,
        // and forces range 3, where -1 elsewhere means no forced range.
        const TModeControls m = ModeControls(c.mode, {});
        // Each group of edits is switched as a whole together with its box.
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
    // Below 200 the step is 0.1, from 200 up to below 800 it is 1, and from 800 on it is 10. The
    // values 199.9, 200, 799 and 800 pin each edge, and 0 takes the smallest step.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(SpinStep(c.value), c.step) << c.value;

    // Each step follows the value at its own position: 150 gives StepLaststrom 0.1, 200 gives
    // StepMaxStrom_A 1, 800 gives StepStartwert_A 10, 10 gives StepMaxStrom_T 0.1, and 300 gives
    // StepStartwert_T 1.
    const TModeControls m = ModeControls(TOperatingMode::Manual, {150, 200, 800, 10, 300});
    EXPECT_DOUBLE_EQ(m.StepLaststrom, 0.1);
    EXPECT_DOUBLE_EQ(m.StepMaxStrom_A, 1);
    EXPECT_DOUBLE_EQ(m.StepStartwert_A, 10);
    EXPECT_DOUBLE_EQ(m.StepMaxStrom_T, 0.1);
    EXPECT_DOUBLE_EQ(m.StepStartwert_T, 1);
}
