// Axis ranges, label formats and read-out formats from the scale tables and
// the operator's limits.
#include "tracer/core/AxisScaling.h"
#include "tracer/core/Calibration.h"

#include "applib/ZVLIB_INI.h"
#include "applib/tests/AppFixture.h"
#include "platform/NumberFormat.h"

#include <gtest/gtest.h>

#include <functional>

using namespace gx514;

namespace {

struct TAxesCase {
    const char* name;
    TAxesRequest request;
    TAxisScaling bottom, left;
    int iTracker, uTracker;
};

TAxesRequest Request(int currentRow, int voltageRow, bool transfer, TUserLimits limits = {}, bool active = false)
{
    return {currentRow, voltageRow, transfer, active, limits};
}

}  // namespace

TEST(AxisScaling, RangesFromTheTablesAndTheLimits)
{
    const TAxisScaling volts20{-2.2, 22.2, 2, "V", "#0.00"};
    const TAxisScaling amps200{-22, 222, 20, "A", "#0.0"};
    const TAxisScaling amps100k{-11000, 111000, 10000, "A", "#0"};
    const TUserLimits tenVolts{200, 0, 20, 10, 0, 1};
    const TAxesCase cases[] = {
        {"output, 20 V row", Request(0, 4, false), volts20, amps200, 0, 4},
        {"transfer uses the gate row", Request(0, 0, true), volts20, amps200, 0, 0},
        {"1 V row", Request(0, 0, false), {-0.11, 1.11, 0.1, "V", "#0.00"}, amps200, 0, 0},
        // The shipped current ranges name rows 8, 9 and 11: the largest row is shown.
        {"row 11 clamped", Request(11, 4, false), volts20, amps100k, 4, 4},
        {"negative row clamped", Request(-3, 9, false), volts20, amps200, 0, 4},
        {"operator limits",
         Request(0, 4, false, tenVolts, true),
         {-0.55, 10.55, 1, "V", "#0.00"},
         {-11, 211, 20, "A", "#0.0"},
         0,
         4},
        {"refused limits fall back to the tables", Request(0, 4, false, {200, 0, 0, 10, 0, 1}, true), volts20, amps200,
         0, 4},
        {"inverted limits fall back to the tables", Request(0, 4, false, {200, 0, 20, 0, 10, 1}, true), volts20,
         amps200, 0, 4},
    };
    const TScaleTables tables = DefaultScaleTables();
    for (const TAxesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TAxesLayout l = ComputeAxes(tables, c.request);
        EXPECT_NEAR(l.Bottom.Minimum, c.bottom.Minimum, 1e-9);
        EXPECT_NEAR(l.Bottom.Maximum, c.bottom.Maximum, 1e-9);
        EXPECT_DOUBLE_EQ(l.Bottom.Increment, c.bottom.Increment);
        EXPECT_EQ(l.Bottom.Title, c.bottom.Title);
        EXPECT_EQ(l.Bottom.LabelFormat, c.bottom.LabelFormat);
        EXPECT_NEAR(l.Left.Minimum, c.left.Minimum, 1e-9);
        EXPECT_NEAR(l.Left.Maximum, c.left.Maximum, 1e-9);
        EXPECT_DOUBLE_EQ(l.Left.Increment, c.left.Increment);
        EXPECT_EQ(l.Left.LabelFormat, c.left.LabelFormat);
        EXPECT_EQ(l.ITracker, c.iTracker);
        EXPECT_EQ(l.UTracker, c.uTracker);
    }
}

TEST(AxisScaling, ReadoutFormatsFollowTheirRows)
{
    TScaleTables tables = DefaultScaleTables();
    tables.Scale_Vg = {"40 V", 40, 3, "Vg", 4, "#0.000"};
    const TAxesLayout l = ComputeAxes(tables, Request(0, 4, true));
    EXPECT_EQ(l.Stromcursor, (TReadoutFormat{1, "#0.0 A"}));
    EXPECT_EQ(l.StromKPunkt, (TReadoutFormat{1, "#0.0 A"}));
    // In transfer mode the voltage cursor shows the gate row, the operating point keeps the voltage row.
    EXPECT_EQ(l.Spannungcursor, (TReadoutFormat{3, "#0.000 Vg"}));
    EXPECT_EQ(l.SpannungKPunkt, (TReadoutFormat{2, "#0.00 V"}));
    EXPECT_EQ(l.GatespannungKpunkt, (TReadoutFormat{3, "#0.000 Vg"}));
    EXPECT_EQ(l.Bottom.Title, "Vg");
    // Formats stay with the rows while the operator's limits are in force.
    const TAxesLayout limited = ComputeAxes(tables, Request(1, 2, false, {500, 0, 50, 4, 0, 1}, true));
    EXPECT_TRUE(limited.LimitsUsed);
    EXPECT_EQ(limited.Stromcursor, (TReadoutFormat{1, "#0 A"}));
    EXPECT_EQ(limited.Spannungcursor, (TReadoutFormat{2, "#0.00 V"}));
}

TEST(AxisScaling, ReadoutTextsOfTheFormats)
{
    struct {
        const char* format;
        double value;
        const char* text;
    } const cases[] = {
        {"#0.0 A", 123.456, "123,5 A"}, {"#0 A", 1234.5, "1235 A"},           {"#0.00 V", 0.125, "0,13 V"},
        {"#0.00 V", -2.2, "-2,20 V"},   {",0.000 A", 12345.5, "12345,500 A"},
    };
    // The program's numbers: its decimal separator, no thousands separator.
    platform::TNumberFormatSettings fmt;
    fmt.DecimalSeparator = QLatin1Char(',');
    for (const auto& c : cases)
        EXPECT_EQ(platform::FormatFloat(QString::fromLatin1(c.format), c.value, fmt), QString::fromLatin1(c.text))
            << c.format;
}

TEST(AxisScaling, OperatorLimitsAreChecked)
{
    EXPECT_TRUE(CheckUserLimits({200, 0, 20, 10, 0, 1}).isEmpty());
    EXPECT_FALSE(CheckUserLimits({200, 0, 0, 10, 0, 1}).isEmpty());
    EXPECT_FALSE(CheckUserLimits({200, 0, 20, 10, 0, -1}).isEmpty());
    EXPECT_FALSE(CheckUserLimits({200, 200, 20, 10, 0, 1}).isEmpty());
    EXPECT_FALSE(CheckUserLimits({200, 0, 20, 10, 11, 1}).isEmpty());
    EXPECT_FALSE(CheckUserLimits({200, 0, std::nan(""), 10, 0, 1}).isEmpty());
}

// Limits are stored with 1 decimal (A) and 2 (V): what the check sees is
// what the settings will hold.
TEST(AxisScaling, LimitsAreCheckedAsWritten)
{
    struct {
        const char* name;
        TUserLimits limits;
        TUserLimits written;
        bool accepted;
    } const cases[] = {
        {"exact", {200, 0, 20, 10, 0, 1}, {200, 0, 20, 10, 0, 1}, true},
        {"current ticks 0.04 A", {200, 0, 0.04, 10, 0, 1}, {200, 0, 0, 10, 0, 1}, false},
        {"current ticks 0.06 A", {200, 0, 0.06, 10, 0, 1}, {200, 0, 0.1, 10, 0, 1}, true},
        {"voltage ticks 0.004 V", {200, 0, 20, 10, 0, 0.004}, {200, 0, 20, 10, 0, 0}, false},
        {"current limits that meet", {0.12, 0.08, 0.1, 10, 0, 1}, {0.1, 0.1, 0.1, 10, 0, 1}, false},
        {"voltage limits that meet", {200, 0, 20, 1.004, 0.999, 0.1}, {200, 0, 20, 1, 1, 0.1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TUserLimits w = WrittenUserLimits(c.limits);
        EXPECT_EQ(w, c.written);
        EXPECT_EQ(CheckUserLimits(w).isEmpty(), c.accepted);
    }
}

// A current range whose calibration names a row the table lacks takes the
// smallest row that holds its full range.
TEST(AxisScaling, CurrentRowOfARange)
{
    const auto defaults = DefaultScaleTables().Scale_A;  // 200, 1000, 10000, 100000, 100000 A
    auto unsorted = defaults;
    unsorted[0].SkalaMax = 5000;
    unsorted[3].SkalaMax = 500;
    struct {
        const char* name;
        std::array<ScaleRow, ScaleRowCount> table;
        int namedRow;
        double fullRange;
        int row;
    } const cases[] = {
        {"a row of the table stays", defaults, 2, 400, 2},
        {"100 A range", defaults, 8, 100, 0},
        {"200 A fits 200 A exactly", defaults, 9, 200, 0},
        {"400 A range", defaults, 11, 400, 1},
        {"800 A range", defaults, 11, 800, 1},
        {"negative row", defaults, -1, 5000, 2},
        {"beyond every row: the largest, the first of equals", defaults, 11, 1e6, 3},
        {"no calibration yet", defaults, 11, 0, 0},
        {"rows in any order", unsorted, 11, 400, 3},
        {"rows in any order, above the smallest", unsorted, 11, 600, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurrentScaleRowFor(c.table, c.namedRow, c.fullRange), c.row) << c.name;
}

// Every way the axes take a voltage range's row gives the same row.
TEST(ChartAxes, VoltageRowOfAMeasuringRange)
{
    const TScaleTables tables = DefaultScaleTables();
    const TCalibrationTables shipped;  // ranges 0..3 name rows 1..4
    TCalibrationTables odd;
    odd.ADC_V[0].ScaleRow = -3;
    odd.ADC_V[1].ScaleRow = 9;
    odd.ADC_V[2].ScaleRow = 0;
    struct {
        const char* name;
        const TCalibrationTables& calibration;
        int range, row;
    } const cases[] = {
        {"2 V range", shipped, 0, 1},
        {"20 V range", shipped, 3, 4},
        {"a range below the table takes the first", shipped, -1, 1},
        {"a range beyond the table takes the last", shipped, 7, 4},
        {"a negative row: the first row", odd, 0, 0},
        {"a row beyond the table: the last row", odd, 1, ScaleRowCount - 1},
        {"row 0 stays", odd, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TChartAxes started(tables, c.calibration), followed(tables, c.calibration), picked(tables, c.calibration);
        started.Start(c.range, 2);
        followed.FollowRanges(c.range, 2);
        picked.ChooseRow(false, 2);
        picked.TakeVoltageRange(c.range);
        EXPECT_EQ(started.VoltageScaleRow(), c.row);
        EXPECT_EQ(followed.VoltageScaleRow(), c.row);
        EXPECT_EQ(picked.VoltageScaleRow(), c.row);
    }
}

// The current range's row: the calibration row it names, through the rule
// of CurrentScaleRowFor; a "K" reply changes the calibration in place.
TEST(ChartAxes, CurrentRowOfACurrentRange)
{
    const TScaleTables tables = DefaultScaleTables();
    TCalibrationTables calibration;  // 100, 200, 400, 800 A naming rows 8, 9, 11, 11
    TChartAxes axes(tables, calibration);
    struct {
        int range, row;
    } const shipped[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {-1, 0}, {9, 1}};
    for (const auto& c : shipped) {
        axes.Start(4, c.range);
        EXPECT_EQ(axes.CurrentScaleRow(), c.row) << c.range;
    }
    calibration.ADC_A[3].FullRange = 50000;
    calibration.ADC_A[1].ScaleRow = 2;
    axes.Start(4, 3);
    EXPECT_EQ(axes.CurrentScaleRow(), 3);
    axes.Start(4, 1);
    EXPECT_EQ(axes.CurrentScaleRow(), 2);
}

// The rows through creation, arming, the device's range changes, the
// trackers and the voltage range list: each step of one session in turn.
TEST(ChartAxes, RowsFollowTheRangesUntilTheOperatorPicksOne)
{
    const TScaleTables tables = DefaultScaleTables();
    const TCalibrationTables calibration;  // current range 2: row 1, range 0: row 0
    TChartAxes axes(tables, calibration);
    int range = 2;  // the device's current range
    struct {
        const char* step;
        std::function<void()> act;
        int currentRow, voltageRow;
        bool pending;
    } const steps[] = {
        {"creation", [&] { axes.Start(3, range); }, 1, 4, true},
        {"start-up's update", [&] { axes.Update(range, false); }, 1, 4, false},
        {"first arming", [&] { axes.FollowRanges(3, range); }, 1, 4, true},
        {"update", [&] { axes.Update(range, false); }, 1, 4, false},
        {"current tracker", [&] { axes.ChooseRow(true, 3); }, 3, 4, false},
        {"voltage tracker", [&] { axes.ChooseRow(false, 2); }, 3, 2, false},
        {"arming with the same ranges keeps the trackers' rows", [&] { axes.FollowRanges(3, range); }, 3, 2, false},
        {"the device reports range 0",
         [&] {
             range = 0;
             axes.CurrentRangeChanged();
         },
         3, 2, true},
        {"arming takes its row", [&] { axes.FollowRanges(3, range); }, 0, 2, true},
        {"the current tracker wins over the pending row", [&] { axes.ChooseRow(true, 4); }, 4, 2, false},
        {"an update keeps it", [&] { axes.Update(range, false); }, 4, 2, false},
        {"arming with another voltage range", [&] { axes.FollowRanges(0, range); }, 4, 1, false},
        {"the voltage range list", [&] { axes.TakeVoltageRange(3); }, 4, 4, false},
        {"the voltage tracker leaves a pending row pending",
         [&] {
             range = 2;
             axes.CurrentRangeChanged();
             axes.ChooseRow(false, 0);
         },
         4, 0, true},
        {"a tracker position beyond the table", [&] { axes.ChooseRow(true, 7); }, 4, 0, false},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(axes.CurrentScaleRow(), s.currentRow) << s.step;
        EXPECT_EQ(axes.VoltageScaleRow(), s.voltageRow) << s.step;
        EXPECT_EQ(axes.RescalePending(), s.pending) << s.step;
    }
}

class ScaleSettings : public zvtest::AppFixture {};

TEST_F(ScaleSettings, StoredRowsAreCutToTenCharacters)
{
    Start("[SCALE_A]\r\nEinheit_02=Kiloampere12345\r\nSkalaMax_02=3000\r\n[SCALE_VG]\r\nFormat=#0.0000000000 V\r\n");
    TScaleTables t = DefaultScaleTables();
    ReadScaleTable(QStringLiteral("Scale_A"), t.Scale_A);
    ReadScaleVg(t.Scale_Vg);
    EXPECT_EQ(t.Scale_A[2].Einheit, "Kiloampere");
    EXPECT_DOUBLE_EQ(t.Scale_A[2].SkalaMax, 3000);
    EXPECT_EQ(t.Scale_A[2].Decimals, 1);
    EXPECT_EQ(t.Scale_Vg.Format, "#0.0000000");
    EXPECT_EQ(t.Scale_A[0], DefaultScaleTables().Scale_A[0]);
}

class AxisLimitSettings : public zvtest::AppFixture {};

// The axis dialog offers the stored limits over the rows' (presets for the
// keys missing); its OK stores them as rounded and puts them in force.
TEST_F(AxisLimitSettings, DialogPresetsStoredLimitsAndOk)
{
    Start("[CHARTEINSTELLUNGEN]\r\nUser_Umax=12,5\r\nUser_ITicks=50\r\n");
    const TScaleTables tables = DefaultScaleTables();
    const TCalibrationTables calibration;
    TChartAxes axes(tables, calibration);
    axes.Start(3, 0);  // the 20 V row, the 200 A row
    EXPECT_EQ(axes.DialogLimits(), (TUserLimits{200, 0, 50, 12.5, 0, 2}));
    EXPECT_FALSE(axes.UserLimitsActive());
    EXPECT_NEAR(axes.Update(0, false).Left.Maximum, 222, 1e-9);  // still the tables

    axes.TakeUserLimits({100.04, 0, 10, 10.004, 0, 1});
    EXPECT_TRUE(axes.UserLimitsActive());
    const TAxesLayout& l = axes.Update(0, false);
    EXPECT_TRUE(l.LimitsUsed);
    EXPECT_NEAR(l.Bottom.Maximum, 10.55, 1e-9);
    EXPECT_NEAR(l.Left.Maximum, 105.5, 1e-9);
    // In force, the dialog offers the limits themselves, not the rows'.
    EXPECT_EQ(axes.DialogLimits(), (TUserLimits{100, 0, 10, 10, 0, 1}));
    zv::CloseSettings();
    const QString ini = IniText();
    for (const char* line : {"User_Imax=100,0", "User_Imin=0,0", "User_ITicks=10,0", "User_Umax=10,00",
                             "User_Umin=0,00", "User_UTicks=1,00"})
        EXPECT_TRUE(ini.contains(QLatin1String(line))) << line;
}

// While the limits are in force every update reads them again; the pending
// current row waits for the tables, and limits that cannot scale an axis
// give the tables back.
TEST_F(AxisLimitSettings, LimitsInForceAreReadAtEveryUpdate)
{
    Start();
    const TScaleTables tables = DefaultScaleTables();
    const TCalibrationTables calibration;
    TChartAxes axes(tables, calibration);
    axes.Start(3, 2);
    axes.Update(2, false);
    axes.TakeUserLimits({100, 0, 10, 10, 0, 1});
    axes.CurrentRangeChanged();
    zv::WriteSettingFloat(QStringLiteral("Charteinstellungen"), QStringLiteral("User_Umax"), 2, 20);
    const TAxesLayout& l = axes.Update(0, false);
    EXPECT_NEAR(l.Bottom.Maximum, 20.55, 1e-9);
    EXPECT_TRUE(axes.RescalePending());
    EXPECT_EQ(axes.CurrentScaleRow(), 1);
    // A shot drawn with the axes updated ends the rescale all the same.
    axes.ClearRescalePending();
    EXPECT_FALSE(axes.RescalePending());

    zv::WriteSettingFloat(QStringLiteral("Charteinstellungen"), QStringLiteral("User_UTicks"), 2, 0);
    const TAxesLayout& refused = axes.Update(0, false);
    EXPECT_FALSE(refused.LimitsUsed);
    EXPECT_FALSE(axes.UserLimitsActive());
    EXPECT_NEAR(refused.Bottom.Maximum, 22.2, 1e-9);
}
