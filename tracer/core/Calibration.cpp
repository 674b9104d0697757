/*
 * Fills the calibration tables from two sources. ApplyDeviceValues scales a whole device reply
 * into offsets and full ranges, and ReadCalibrationSettings fills the scale rows and DC levels
 * from the settings. TakeActiveCalibration copies the two selected range rows and the gate row,
 * after clamping both indices to 0 .. 3.
 */
#include "tracer/core/Calibration.h"

#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_STR.h"

#include <algorithm>

namespace gx514 {

void TCalibrationTables::ApplyDeviceValues(const std::array<int, CalibrationValueCount>& v)
{
    // Values come in pairs of full range then offset: 0..7 for the voltage ranges, 8..15 for the
    // current ranges, and 16 and 17 for the gate. For range 2, v[4] = 100000 gives 10 V and v[12]
    // = 4000 gives 400 A.
    for (int r = 0; r < RangeCount; ++r) {
        ADC_V[r].FullRange = v[2 * r] / 10000.0;
        ADC_V[r].Offset = v[2 * r + 1] / 10000.0;
        ADC_A[r].FullRange = v[8 + 2 * r] / 10.0;
        ADC_A[r].Offset = v[8 + 2 * r + 1] / 10.0;
    }
    Gate.FullRange = v[16] / 10000.0;
    Gate.Offset = v[17] / 10000.0;
}

QStringList TCalibrationTables::DebugLines() const
{
    QStringList lines;
    for (int r = 0; r < RangeCount; ++r)
        lines << QStringLiteral("   ADC V %1 ").arg(r) + zv::FloatToStrDec(ADC_V[r].FullRange, 4) + QLatin1Char(' ') +
                     zv::FloatToStrDec(ADC_V[r].Offset, 4);
    lines << QString();
    for (int r = 0; r < RangeCount; ++r)
        lines << QStringLiteral("   ADC A %1 ").arg(r) + zv::FloatToStrDec(ADC_A[r].FullRange, 1) + QLatin1Char(' ') +
                     zv::FloatToStrDec(ADC_A[r].Offset, 1);
    lines << QString();
    lines << QStringLiteral("   ADC VG  ") + zv::FloatToStrDec(Gate.FullRange, 1) + QLatin1Char(' ') +
                 zv::FloatToStrDec(Gate.Offset, 1);
    return lines;
}

int ClampRange(int index)
{
    return std::clamp(index, 0, RangeCount - 1);
}

TActiveCalibration TakeActiveCalibration(const TCalibrationTables& tables, int voltageRange, int currentRange)
{
    const AdcRangeRow& v = tables.ADC_V[ClampRange(voltageRange)];
    const AdcRangeRow& a = tables.ADC_A[ClampRange(currentRange)];
    TActiveCalibration c;
    c.VoltageSensitivity = v.Sensitivity;
    c.VoltageOffset = v.Offset;
    c.VoltageFullRange = v.FullRange;
    c.CurrentSensitivity = a.Sensitivity;
    c.CurrentOffset = a.Offset;
    c.CurrentFullRange = a.FullRange;
    c.GateSensitivity = tables.Gate.Sensitivity;
    c.GateOffset = tables.Gate.Offset;
    c.GateFullRange = tables.Gate.FullRange;
    return c;
}

void ReadCalibrationSettings(TCalibrationTables& tables, TChannelLevels& levels)
{
    // Per channel its DC level (kept in 8 bits), then the scale rows of its ranges.
    const auto channel = [](const QString& section, std::uint8_t& dc, std::array<AdcRangeRow, RangeCount>* rows) {
        dc = std::uint8_t(zv::ReadSettingInt(section, QStringLiteral("DC"), 1));
        // The loop is skipped for ADC_VG, which has no range rows; each row's present ScaleRow is
        // the default, so missing keys are created with it.
        for (int r = 0; rows && r < RangeCount; ++r)
            (*rows)[r].ScaleRow = zv::ReadSettingInt(
                section, QStringLiteral("Scale_%1").arg(r, 2, 10, QLatin1Char('0')), (*rows)[r].ScaleRow);
    };
    // Dc[0] is channel ADC_V, Dc[1] ADC_A and Dc[2] ADC_VG, whatever the reading order.
    channel(QStringLiteral("ADC_A"), levels.Dc[1], &tables.ADC_A);
    channel(QStringLiteral("ADC_V"), levels.Dc[0], &tables.ADC_V);
    channel(QStringLiteral("ADC_VG"), levels.Dc[2], nullptr);
}

}  // namespace gx514
