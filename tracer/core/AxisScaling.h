#pragma once
// Axis scale tables of the characteristic chart and the derivation of both
// axes and the read-out formats from them (or from the operator's limits).
//
// The current ranges may name scale rows the five-row tables do not have (the
// shipped calibration names rows 8, 9 and 11). Such a range takes the row
// whose maximum is the smallest that still holds the range's full range, so
// a 400 A range shows 0..1000 A with the default tables, not 0..100000 A.

#include <QString>

#include <array>
#include <optional>

namespace gx514 {

struct TCalibrationTables;

struct ScaleRow {
    QString Range;  // label, kept and stored, shown nowhere
    double SkalaMax = 0;
    int Decimals = 0;  // decimal places of the read-outs; fixed
    QString Einheit;   // axis title and read-out suffix
    double Ticks = 1;
    QString Format;  // number pattern of labels and read-outs
    bool operator==(const ScaleRow&) const = default;
};

constexpr int ScaleRowCount = 5;

struct TScaleTables {
    std::array<ScaleRow, ScaleRowCount> Scale_A;
    std::array<ScaleRow, ScaleRowCount> Scale_V;
    ScaleRow Scale_Vg;
};

TScaleTables DefaultScaleTables();

// A row index inside the five-row tables (the nearest valid row).
int ClampScaleRow(int row);

// The current-axis row of a current range: `namedRow` (the range's
// calibration row) when the table has it; otherwise the row with the
// smallest maximum at or above `fullRange`, or the row with the largest
// maximum when none reaches it. Equal maxima take the first row.
int CurrentScaleRowFor(const std::array<ScaleRow, ScaleRowCount>& table, int namedRow, double fullRange);

// Sections Scale_A / Scale_V (keys Range_NN .. Format_NN) and Scale_Vg (keys
// without number); texts cut to 10 characters, missing keys created.
void ReadScaleTable(const QString& section, std::array<ScaleRow, ScaleRowCount>& rows);
void ReadScaleVg(ScaleRow& row);

// The operator's limits of section Charteinstellungen.
struct TUserLimits {
    double User_Imax = 0, User_Imin = 0, User_ITicks = 0;
    double User_Umax = 0, User_Umin = 0, User_UTicks = 0;
    bool operator==(const TUserLimits&) const = default;
};

// Decimals the limits are stored with: amperes 1, volts 2.
constexpr int CurrentLimitDecimals = 1;
constexpr int VoltageLimitDecimals = 2;

// The limits as the settings hold them once written with those decimals.
TUserLimits WrittenUserLimits(const TUserLimits& limits);

// Empty when the limits can scale the axes; otherwise why not (translated):
// a tick step of 0 or less, or a minimum not below its maximum.
QString CheckUserLimits(const TUserLimits& limits);
// The same rule for one axis of any chart (the chart editor).
QString CheckAxisRange(double minimum, double maximum, double ticks);

struct TAxisScaling {
    double Minimum = 0, Maximum = 0, Increment = 0;
    QString Title;        // the row's unit
    QString LabelFormat;  // the row's pattern
    bool operator==(const TAxisScaling&) const = default;
};

struct TReadoutFormat {
    int Decimals = 0;
    QString DisplayFormat;  // pattern + " " + unit
    bool operator==(const TReadoutFormat&) const = default;
};

struct TAxesRequest {
    int CurrentScaleRow = 0;
    int VoltageScaleRow = 0;
    bool TransferMode = false;
    bool UserLimitsActive = false;
    TUserLimits Limits;
};

struct TAxesLayout {
    TAxisScaling Bottom;  // voltage (gate voltage in transfer mode)
    TAxisScaling Left;    // current
    TReadoutFormat Spannungcursor, SpannungKPunkt, GatespannungKpunkt, Stromcursor, StromKPunkt;
    int ITracker = 0, UTracker = 0;
    bool LimitsUsed = false;  // false also when active limits were refused
};

// Ranges run a tick and a tenth beyond 0 and SkalaMax of the row (half of
// that beyond the operator's limits), so the outermost labels stay inside.
TAxesLayout ComputeAxes(const TScaleTables& tables, const TAxesRequest& request);

// The axes' state of the characteristic chart: the scale rows in force, the
// operator's limits, and whether the current row is still to be taken from
// the current range. The one place where a measuring range becomes a scale
// row: the row its calibration names (the current ranges through
// CurrentScaleRowFor). The tables and the calibration belong to the owner
// and must outlive this; a "K" reply changes the calibration in place.
class TChartAxes {
public:
    TChartAxes(const TScaleTables& tables, const TCalibrationTables& calibration);

    // At creation: the voltage range's row, and the current range's row,
    // which stays pending until the first Update (the device's calibration
    // may still change it).
    void Start(int voltageRange, int currentRange);
    // The device runs another current range: the next Update takes its row.
    void CurrentRangeChanged() { rescalePending_ = true; }
    // Arming: a range that changed since the last arming gives its row;
    // between changes the rows the operator chose with the trackers stay.
    void FollowRanges(int voltageRange, int currentRange);
    // The operator picked a voltage range: its row, at once.
    void TakeVoltageRange(int voltageRange);
    // A tracker moved: its row (inside the table), the tables instead of the
    // operator's limits; a pending current row gives way to the operator's.
    void ChooseRow(bool currentAxis, int row);

    bool RescalePending() const { return rescalePending_; }
    // A shot was drawn with the axes updated for the pending rescale.
    void ClearRescalePending() { rescalePending_ = false; }

    // The axes to show now. With the tables in force the current row is
    // taken (the current range's while pending) and nothing is pending any
    // more; with the operator's limits in force they are read again from the
    // settings, and limits that cannot scale an axis are no longer in force.
    const TAxesLayout& Update(int currentRange, bool transferMode);
    // What the last Update answered.
    const TAxesLayout& Layout() const { return layout_; }

    // The limits the axis dialog offers: the stored ones over the present
    // rows' (0 up to the rows' maxima) while the tables are in force, over
    // the present limits otherwise; missing keys are created with them.
    TUserLimits DialogLimits();
    // The dialog's OK: the limits stored (as rounded there) and in force.
    void TakeUserLimits(const TUserLimits& limits);

    // Both rows are always rows of their tables.
    int CurrentScaleRow() const { return currentRow_; }
    int VoltageScaleRow() const { return voltageRow_; }
    bool UserLimitsActive() const { return limitsActive_; }
    // The rows of the two axes' read-outs (Scale_A, Scale_V).
    const ScaleRow& CurrentRow() const;
    const ScaleRow& VoltageRow() const;

private:
    // The current axis' row: the current range's while a rescale is pending.
    int CurrentScaleIndex(int currentRange) const;
    int CurrentRowOfRange(int currentRange) const;
    int VoltageRowOfRange(int voltageRange) const;

    const TScaleTables& tables_;
    const TCalibrationTables& calibration_;
    int currentRow_ = 0;
    int voltageRow_ = ScaleRowCount - 1;
    bool rescalePending_ = false;
    bool limitsActive_ = false;
    TUserLimits limits_;
    // The ranges the rows were last taken for by FollowRanges; none before the first.
    std::optional<int> followedCurrentRange_, followedVoltageRange_;
    TAxesLayout layout_;
};

}  // namespace gx514
