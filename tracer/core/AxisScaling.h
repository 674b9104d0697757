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

// The voltage-axis row of voltage measuring range `voltageRange`: the row its
// calibration names, both limited to their tables (the settings and the
// device may send anything).
int VoltageScaleRowOf(const TCalibrationTables& calibration, int voltageRange);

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
// Section Charteinstellungen, keys User_Imax .. User_UTicks; reading takes
// `limits` as the defaults (missing keys are created with them).
void ReadUserLimits(TUserLimits& limits);
void WriteUserLimits(const TUserLimits& limits);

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

}  // namespace gx514
