/*
 * Derives the characteristic chart's two axes and five read-out formats, either from the scale
 * tables read from the settings or from the operator's limits in section Charteinstellungen.
 * TChartAxes holds the rows in force. Start, FollowRanges, TakeVoltageRange and ChooseRow set
 * them, and CurrentRangeChanged marks the current row pending. Update then resolves a pending row
 * through the calibration and hands everything to ComputeAxes. DialogLimits and TakeUserLimits
 * move limits between the axis dialog, the settings and the state.
 */
#include "tracer/core/AxisScaling.h"
#include "tracer/core/Calibration.h"

#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"

#include <algorithm>

namespace gx514 {

namespace {

// Longest Range, Einheit and Format text kept; longer stored texts are cut on reading.
constexpr int StoredTextLength = 10;
constexpr double MinScale = 1e-6, MaxScale = 1e9;
constexpr double MaxTicks = 1000;

ScaleRow Row(const char* range, double max, int decimals, const char* unit, double ticks, const char* format)
{
    return {QString::fromUtf8(range), max, decimals, QString::fromUtf8(unit), ticks, QString::fromUtf8(format)};
}

void ReadRow(const QString& section, const QString& suffix, ScaleRow& row)
{
    const auto text = [&](const char* key, const QString& def) {
        return zv::ReadSettingString(section, QString::fromLatin1(key) + suffix, def).left(StoredTextLength);
    };
    row.Range = text("Range", row.Range);
    // A positive maximum, and a tick step that gives between one and a
    // thousand ticks, so that no axis is drawn with millions of labels.
    row.SkalaMax =
        zv::ReadSettingFloatInRange(section, QStringLiteral("SkalaMax") + suffix, row.SkalaMax, MinScale, MaxScale);
    row.Einheit = text("Einheit", row.Einheit);
    // SkalaMax is read first because it bounds the tick step: a maximum of 200 allows ticks from
    // 0.2 to 200.
    row.Ticks = zv::ReadSettingFloatInRange(section, QStringLiteral("Ticks") + suffix, row.Ticks,
                                            row.SkalaMax / MaxTicks, row.SkalaMax);
    row.Format = text("Format", row.Format);
}

TReadoutFormat Readout(const ScaleRow& row)
{
    return {row.Decimals, row.Format + QLatin1Char(' ') + row.Einheit};
}

TAxisScaling FromRow(const ScaleRow& row)
{
    // A row with SkalaMax 200 and ticks 20 gives the range -22 .. 222.
    return {-1.1 * row.Ticks, row.SkalaMax + 1.1 * row.Ticks, row.Ticks, row.Einheit, row.Format};
}

TAxisScaling FromLimits(const ScaleRow& row, double minimum, double maximum, double ticks)
{
    // Half the row margin on each side: limits 0 .. 100 with ticks 10 give -5.5 .. 105.5.
    const double margin = ticks * 1.1 / 2;
    return {minimum - margin, maximum + margin, ticks, row.Einheit, row.Format};
}

}  // namespace

TScaleTables DefaultScaleTables()
{
    TScaleTables t;
    t.Scale_A = {Row("200 A", 200, 1, "A", 20, "#0.0"), Row("1000 A", 1000, 1, "A", 100, "#0"),
                 Row("10000 A", 10000, 1, "A", 1000, "#0"), Row("100000 A", 100000, 1, "A", 10000, "#0"),
                 Row("100000 A", 100000, 1, "A", 10000, "#0")};
    t.Scale_V = {Row("1 V", 1, 2, "V", 0.1, "#0.00"), Row("2 V", 2, 2, "V", 0.2, "#0.00"),
                 Row("5 V", 5, 2, "V", 0.5, "#0.00"), Row("10 V", 10, 2, "V", 1, "#0.00"),
                 Row("20 V", 20, 2, "V", 2, "#0.00")};
    t.Scale_Vg = Row("20 V", 20, 2, "V", 2, "#0.00");
    return t;
}

int ClampScaleRow(int row)
{
    return std::clamp(row, 0, ScaleRowCount - 1);
}

int CurrentScaleRowFor(const std::array<ScaleRow, ScaleRowCount>& table, int namedRow, double fullRange)
{
    // A named row inside the table wins even when its maximum is below the range's full range.
    if (namedRow >= 0 && namedRow < ScaleRowCount)
        return namedRow;
    int fitting = -1, largest = 0;
    for (int r = 0; r < ScaleRowCount; ++r) {
        const double max = table[std::size_t(r)].SkalaMax;
        if (max > table[std::size_t(largest)].SkalaMax)
            largest = r;
        // Strict comparisons keep the first of equal maxima in both searches. With the default
        // Scale_A maxima (200, 1000, 10000, 100000, 100000), a full range of 400 picks row 1, 200
        // picks row 0, and 500000 picks row 3.
        if (max >= fullRange && (fitting < 0 || max < table[std::size_t(fitting)].SkalaMax))
            fitting = r;
    }
    return fitting >= 0 ? fitting : largest;
}

void ReadScaleTable(const QString& section, std::array<ScaleRow, ScaleRowCount>& rows)
{
    // Row r reads keys with suffix _00 .. _04, so Range_00 belongs to row 0.
    for (int r = 0; r < ScaleRowCount; ++r)
        ReadRow(section, QStringLiteral("_%1").arg(r, 2, 10, QLatin1Char('0')), rows[r]);
}

void ReadScaleVg(ScaleRow& row)
{
    ReadRow(QStringLiteral("Scale_Vg"), QString(), row);
}

namespace {

QString TicksRefused()
{
    return zv::Translate(QStringLiteral("Der Abstand der Teilstriche muss größer als 0 sein."));
}
QString RangeRefused()
{
    return zv::Translate(QStringLiteral("Das Minimum muss kleiner als das Maximum sein."));
}

}  // namespace

namespace {

QString LimitsSection()
{
    return QStringLiteral("Charteinstellungen");
}

// Formats the value with the given decimals and '.' and parses it back, giving the number the
// settings text will hold.
double AsWritten(double value, int decimals)
{
    return zv::FloatToStrDecChar(value, decimals, u'.').toDouble();
}

// Section Charteinstellungen: each limit's key and the decimals it is stored with.
struct TLimitKey {
    const char* Key;
    double TUserLimits::*Limit;
    int Decimals;
};
// One entry per field of TUserLimits; reading, writing and rounding all loop over these member
// pointers.
constexpr TLimitKey LimitKeys[] = {
    {"User_Imax", &TUserLimits::User_Imax, CurrentLimitDecimals},
    {"User_Imin", &TUserLimits::User_Imin, CurrentLimitDecimals},
    {"User_ITicks", &TUserLimits::User_ITicks, CurrentLimitDecimals},
    {"User_Umax", &TUserLimits::User_Umax, VoltageLimitDecimals},
    {"User_Umin", &TUserLimits::User_Umin, VoltageLimitDecimals},
    {"User_UTicks", &TUserLimits::User_UTicks, VoltageLimitDecimals},
};

// Reading takes `l` as the defaults (missing keys are created with them).
void ReadUserLimits(TUserLimits& l)
{
    const QString s = LimitsSection();
    constexpr double MaxLimit = 1e9;  // kept finite; the axis dialog refuses what cannot scale an axis
    for (const TLimitKey& k : LimitKeys)
        l.*k.Limit = zv::ReadSettingFloatInRange(s, QString::fromLatin1(k.Key), l.*k.Limit, -MaxLimit, MaxLimit);
}

void WriteUserLimits(const TUserLimits& l)
{
    const QString s = LimitsSection();
    for (const TLimitKey& k : LimitKeys)
        zv::WriteSettingFloat(s, QString::fromLatin1(k.Key), k.Decimals, l.*k.Limit);
}

}  // namespace

TUserLimits WrittenUserLimits(const TUserLimits& l)
{
    TUserLimits written;
    for (const TLimitKey& k : LimitKeys)
        written.*k.Limit = AsWritten(l.*k.Limit, k.Decimals);
    return written;
}

QString CheckUserLimits(const TUserLimits& l)
{
    // Written as negated comparisons so that a NaN tick step or limit is refused as well.
    if (!(l.User_ITicks > 0) || !(l.User_UTicks > 0))
        return TicksRefused();
    if (!(l.User_Imin < l.User_Imax) || !(l.User_Umin < l.User_Umax))
        return RangeRefused();
    return {};
}

QString CheckAxisRange(double minimum, double maximum, double ticks)
{
    if (!(ticks > 0))
        return TicksRefused();
    if (!(minimum < maximum))
        return RangeRefused();
    return {};
}

TAxesLayout ComputeAxes(const TScaleTables& tables, const TAxesRequest& request)
{
    TAxesLayout out;
    // Both rows are clamped, so a request naming any index still reads inside the tables.
    const int currentRow = ClampScaleRow(request.CurrentScaleRow);
    const int voltageRow = ClampScaleRow(request.VoltageScaleRow);
    const ScaleRow& a = tables.Scale_A[currentRow];
    const ScaleRow& v = tables.Scale_V[voltageRow];
    // In transfer mode the bottom axis and its cursor read-out use the gate-voltage row;
    // SpannungKPunkt keeps the voltage row.
    const ScaleRow& bottomRow = request.TransferMode ? tables.Scale_Vg : v;

    // Active limits that fail CheckUserLimits fall back to the tables, and LimitsUsed reports
    // false so the caller can drop them.
    out.LimitsUsed = request.UserLimitsActive && CheckUserLimits(request.Limits).isEmpty();
    if (out.LimitsUsed) {
        const TUserLimits& l = request.Limits;
        out.Bottom = FromLimits(bottomRow, l.User_Umin, l.User_Umax, l.User_UTicks);
        out.Left = FromLimits(a, l.User_Imin, l.User_Imax, l.User_ITicks);
    } else {
        out.Bottom = FromRow(bottomRow);
        out.Left = FromRow(a);
    }
    out.Spannungcursor = Readout(bottomRow);
    out.SpannungKPunkt = Readout(v);
    out.GatespannungKpunkt = Readout(tables.Scale_Vg);
    out.Stromcursor = Readout(a);
    out.StromKPunkt = Readout(a);
    out.ITracker = currentRow;
    out.UTracker = voltageRow;
    return out;
}

TChartAxes::TChartAxes(const TScaleTables& tables, const TCalibrationTables& calibration)
    : tables_(tables), calibration_(calibration)
{
}

int TChartAxes::CurrentRowOfRange(int currentRange) const
{
    // The range index is clamped to the calibration's four rows; the range's named scale row and
    // full range then go through CurrentScaleRowFor.
    const AdcRangeRow& range = calibration_.ADC_A[std::size_t(ClampRange(currentRange))];
    return CurrentScaleRowFor(tables_.Scale_A, range.ScaleRow, range.FullRange);
}

int TChartAxes::VoltageRowOfRange(int voltageRange) const
{
    return ClampScaleRow(calibration_.ADC_V[std::size_t(ClampRange(voltageRange))].ScaleRow);
}

void TChartAxes::Start(int voltageRange, int currentRange)
{
    // Set before CurrentScaleIndex so the current row is taken from the range now; it stays
    // pending so Update takes it again after a calibration reply.
    rescalePending_ = true;
    currentRow_ = CurrentScaleIndex(currentRange);
    voltageRow_ = VoltageRowOfRange(voltageRange);
}

void TChartAxes::FollowRanges(int voltageRange, int currentRange)
{
    // The optionals start empty, so the first arming always takes both ranges' rows.
    if (voltageRange != followedVoltageRange_) {
        followedVoltageRange_ = voltageRange;
        voltageRow_ = VoltageRowOfRange(voltageRange);
    }
    if (currentRange != followedCurrentRange_) {
        followedCurrentRange_ = currentRange;
        rescalePending_ = true;
    }
    // While nothing is pending this keeps the row in force; a pending rescale takes the current
    // range's row.
    currentRow_ = CurrentScaleIndex(currentRange);
}

void TChartAxes::TakeVoltageRange(int voltageRange)
{
    voltageRow_ = VoltageRowOfRange(voltageRange);
}

void TChartAxes::ChooseRow(bool currentAxis, int row)
{
    limitsActive_ = false;
    (currentAxis ? currentRow_ : voltageRow_) = ClampScaleRow(row);
    // Clearing the pending flag keeps the next Update from replacing the tracker's row with the
    // range's.
    if (currentAxis)
        rescalePending_ = false;
}

int TChartAxes::CurrentScaleIndex(int currentRange) const
{
    return rescalePending_ ? CurrentRowOfRange(currentRange) : currentRow_;
}

const TAxesLayout& TChartAxes::Update(int currentRange, bool transferMode)
{
    // Limits are read again from the settings on every Update; the current row and the pending
    // flag are left untouched meanwhile.
    if (limitsActive_) {
        ReadUserLimits(limits_);
    } else {
        currentRow_ = CurrentScaleIndex(currentRange);
        rescalePending_ = false;
    }
    layout_ = ComputeAxes(tables_, {currentRow_, voltageRow_, transferMode, limitsActive_, limits_});
    // Stored limits that cannot scale the axes (edited by hand) are not in
    // force: the axes show the tables, and so does the state.
    limitsActive_ = layout_.LimitsUsed;
    return layout_;
}

TUserLimits TChartAxes::DialogLimits()
{
    if (!limitsActive_) {
        const ScaleRow& v = VoltageRow();
        const ScaleRow& a = CurrentRow();
        // Seeds from the rows in force, in field order Imax, Imin, ITicks, Umax, Umin, UTicks: the
        // 200 A row gives Imax 200, Imin 0, ITicks 20. Stored keys then override these.
        limits_ = {a.SkalaMax, 0, a.Ticks, v.SkalaMax, 0, v.Ticks};
    }
    ReadUserLimits(limits_);
    return limits_;
}

void TChartAxes::TakeUserLimits(const TUserLimits& limits)
{
    // Rounded first, so the limits in force equal what the settings hold and what ReadUserLimits
    // in Update returns.
    limits_ = WrittenUserLimits(limits);
    WriteUserLimits(limits_);
    limitsActive_ = true;
}

const ScaleRow& TChartAxes::CurrentRow() const
{
    // Indexed without a check; every assignment to the rows goes through ClampScaleRow or
    // CurrentScaleRowFor, whose results lie in 0 .. 4.
    return tables_.Scale_A[std::size_t(currentRow_)];
}

const ScaleRow& TChartAxes::VoltageRow() const
{
    return tables_.Scale_V[std::size_t(voltageRow_)];
}

}  // namespace gx514
