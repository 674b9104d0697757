#include "tracer/core/MainSettings.h"
#include "tracer/core/CurveFamily.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_INI.h"
#include "platform/MemIniFile.h"
#include "tracer/core/ParamSender.h"

#include <algorithm>
#include <cmath>

namespace gx514 {

namespace {

const QString Programm = QStringLiteral("Programm");
const QString Betriebsart = QStringLiteral("Betriebsart");
const QString Chart = QStringLiteral("Charteinstellungen");
const QString MainWindowForm = QStringLiteral("FoGx514");

constexpr int MaxTestnameLength = 30;

// The ranges the stored numbers are kept in when they are read, so that a
// number typed into the file can never overflow where it is used.
constexpr double MinMaximalStrom = 10;    // no current edit could hold a value below it
constexpr double MaxMaximalStrom = 5000;  // A, the designed maximum of every current edit
constexpr int MaxTimerDelayMs = 60000;

QString Index2(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

TColorRef ReadColor(const QString& key, TColorRef def)
{
    return TColorRef(zv::ReadSettingInt(Chart, key, int(def)));
}

void WriteColor(const QString& key, TColorRef value)
{
    zv::WriteSettingInt(Chart, key, int(value));
}

// The value an edit shows, by its place in SpinEdits.
double& EditValue(TMainSettings& s, std::size_t i)
{
    switch (i) {
    case 0: return s.Pulse.GateStrom;
    case 1: return s.Pulse.GateSpannung;
    case 2: return s.Pulse.LastStrom;
    case 3: return s.Pulse.Lastdauer;
    case 4: return s.Pulse.Messrate;
    case 5: return s.Series.Automatik_IncWert;
    case 6: return s.Series.Automatik_StartWert;
    case 7: return s.Series.Automatik_MaxStrom;
    case 8: return s.Series.Transfer_IncWert;
    case 9: return s.Series.Transfer_StartWert;
    case 10: return s.Series.Transfer_MaxStrom;
    default: return s.Series.Transfer_Spannung;
    }
}

// The largest value the edit can take: MaximalStrom for the current edits.
double DesignedMaximum(const TSpinEditDesign& design, const TMainSettings& s)
{
    return design.MaximumIsMaximalStrom ? s.MaximalStrom : design.Maximum;
}

}  // namespace

const std::array<TSpinEditDesign, 12> SpinEdits{{
    {"EditGateStrom", 10, 5000, 1, 100, 0, "GateStrom", false},
    {"EditGateSpannung", -20, 20, 0.1, 1.0, 2, "Gatespannung", false},
    {"editlaststrom", 10, 5000, 0.1, 100, 1, "LastStrom", true},
    {"editLastdauer", 500, 4000, 10, 500, 0, "Lastdauer", false},
    {"EditMessrate", 100, 3000, 10, 100, 0, "Messrate", false},
    {"EditIncwert_A", 1, 5000, 1, 10, 2, "Automatik_IncWert", false},
    {"EditStartwert_A", 1, 5000, 0.1, 10, 2, "Automatik_StartWert", true},
    {"EditMaxStrom_A", 1, 5000, 1, 10, 2, "Automatik_MaxStrom", true},
    {"EditIncwert_T", 1, 500, 1, 5, 2, "Transfer_IncWert", false},
    {"EditStartwert_T", 1, 5000, 0.1, 100, 2, "Transfer_StartWert", true},
    {"EditMaxStrom_T", 10, 5000, 1, 400, 2, "Transfer_MaxStrom", true},
    {"EditSpannung_T", 1, 20, 0.1, 1, 2, "Transfer_Spannung", false},
}};

std::array<TSeriesSetting, ChartSeriesCount> DesignedSeries()
{
    std::array<TSeriesSetting, ChartSeriesCount> s;
    s[ShotSeries] = {QStringLiteral("Schussbild"), ClRed};
    s[WorkingSeries] = {QStringLiteral("Kennwerte"), ClYellow};
    for (int k = 1; k <= CurveCount; ++k)
        s[CurveSeries(k)] = {DefaultCurveTitle(k), ClLime};
    return s;
}

void ReadMainSettings(TMainSettings& s, const QString& datapath, const QString& today)
{
    // 1. the last test folder and name
    const QString last =
        zv::ReadSettingString(Programm, QStringLiteral("LetzterVersuchsPfad"), datapath + QLatin1Char('/') + today)
            .trimmed();
    const qsizetype cut = std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
    s.Testpfad = cut < 0 ? QString() : last.left(cut);
    s.Testname = last.mid(cut + 1).left(MaxTestnameLength);

    // 2. series titles and colours
    s.Kennliniennamenspeichern = zv::ReadSettingBool(Betriebsart, QStringLiteral("Kennliniennamenspeichern"), false);
    for (int i = 0; i < ChartSeriesCount; ++i) {
        if (s.Kennliniennamenspeichern)
            s.ChartSeries[i].Title =
                zv::ReadSettingString(Chart, QStringLiteral("Name_") + Index2(i), s.ChartSeries[i].Title);
        s.ChartSeries[i].Color = ReadColor(QStringLiteral("Farbe_") + Index2(i), s.ChartSeries[i].Color);
    }

    // 3. operating values and acquisition
    s.MaximalStrom = zv::ReadSettingFloatInRange(Betriebsart, QStringLiteral("MaximalStrom"), s.MaximalStrom,
                                                 MinMaximalStrom, MaxMaximalStrom);
    s.Pulse = ReadPulseSettings(s.Pulse);
    s.IniWertebeiStart = zv::ReadSettingBool(Betriebsart, QStringLiteral("IniWertebeiStart"), s.IniWertebeiStart);
    s.Acquisition = ReadAcquisitionSettings();

    // 4. program switches
    s.SpeichernalsJPG = zv::ReadSettingBool(Programm, QStringLiteral("SpeichernalsJPG"), s.SpeichernalsJPG);
    s.SpeichernSofort = zv::ReadSettingBool(Programm, QStringLiteral("SpeichernSofort"), s.SpeichernSofort);
    s.Kommentareingeben = zv::ReadSettingBool(Programm, QStringLiteral("Kommentareingeben"), s.Kommentareingeben);
    s.UseCursor = zv::ReadSettingBool(Programm, QStringLiteral("UseCursor"), s.UseCursor);
    s.Autoloeschen = zv::ReadSettingBool(Programm, QStringLiteral("Autoloeschen"), s.Autoloeschen);
    s.EndeOhneSpeichern = zv::ReadSettingBool(Programm, QStringLiteral("EndeOhneSpeichern"), s.EndeOhneSpeichern);
    s.Fullscreen = zv::ReadSettingBool(Programm, QStringLiteral("Fullscreen"), s.Fullscreen);

    // 5. device error texts and line
    s.ErrorTexts = ReadErrorTexts();
    s.Port = ReadPortSettings();

    // 6. curve family
    s.AutoTraceInc = zv::ReadSettingBool(Programm, QStringLiteral("AutoTraceInc"), s.AutoTraceInc);

    // 7. mode, delays and series edits
    TStoredSeriesEdits& e = s.Series;
    s.Betriebsart = zv::ReadSettingIntInRange(Betriebsart, QStringLiteral("Betriebsart"), s.Betriebsart, 0, 2);
    s.Verstelldelay =
        zv::ReadSettingIntInRange(Betriebsart, QStringLiteral("Verstelldelay"), s.Verstelldelay, 1, MaxTimerDelayMs);
    s.Timerdelay =
        zv::ReadSettingIntInRange(Betriebsart, QStringLiteral("Timerdelay"), s.Timerdelay, 1, MaxTimerDelayMs);
    e.Automatik_autoinc = zv::ReadSettingBool(Betriebsart, QStringLiteral("Automatik_autoinc"), e.Automatik_autoinc);
    e.Automatik_IncWert = zv::ReadSettingFloat(Betriebsart, QStringLiteral("Automatik_IncWert"), e.Automatik_IncWert);
    e.Automatik_StartWert =
        zv::ReadSettingFloat(Betriebsart, QStringLiteral("Automatik_StartWert"), e.Automatik_StartWert);
    e.Automatik_MaxStrom =
        zv::ReadSettingFloat(Betriebsart, QStringLiteral("Automatik_MaxStrom"), e.Automatik_MaxStrom);
    e.Transfer_IncWert = zv::ReadSettingFloat(Betriebsart, QStringLiteral("Transfer_IncWert"), e.Transfer_IncWert);
    e.Transfer_StartWert =
        zv::ReadSettingFloat(Betriebsart, QStringLiteral("Transfer_StartWert"), e.Transfer_StartWert);
    e.Transfer_MaxStrom = zv::ReadSettingFloat(Betriebsart, QStringLiteral("Transfer_MaxStrom"), e.Transfer_MaxStrom);
    e.Transfer_Spannung = zv::ReadSettingFloat(Betriebsart, QStringLiteral("Transfer_Spannung"), e.Transfer_Spannung);

    // 8. chart colours and display flags
    TChartColors& c = s.Colors;
    c.Transfer_abbrechen_STrom =
        zv::ReadSettingBool(Chart, QStringLiteral("Transfer_abbrechen_STrom"), c.Transfer_abbrechen_STrom);
    c.FarbeCursor = ReadColor(QStringLiteral("FarbeCursor"), c.FarbeCursor);
    c.Farbeansteigend = ReadColor(QStringLiteral("Farbeansteigend"), c.Farbeansteigend);
    c.Farbeabfallend = ReadColor(QStringLiteral("Farbeabfallend"), c.Farbeabfallend);
    c.FarbeVSkala = ReadColor(QStringLiteral("FarbeVSkala"), c.FarbeVSkala);
    c.FarbeVgSkala = ReadColor(QStringLiteral("FarbeVgSkala"), c.FarbeVgSkala);
    c.FarbeASkala = ReadColor(QStringLiteral("FarbeASkala"), c.FarbeASkala);
    c.FarbeTSkala = ReadColor(QStringLiteral("FarbeTSkala"), c.FarbeTSkala);
    c.Farbescope = ReadColor(QStringLiteral("Farbescope"), c.Farbescope);
    c.FarbeWall = ReadColor(QStringLiteral("FarbeWall"), c.FarbeWall);
    c.Schussanzeige_manuell =
        zv::ReadSettingBool(Chart, QStringLiteral("Schussanzeige_manuell"), c.Schussanzeige_manuell);
    c.Schussanzeige_oc = zv::ReadSettingBool(Chart, QStringLiteral("Schussanzeige_oc"), c.Schussanzeige_oc);
    c.Schussanzeige_tc = zv::ReadSettingBool(Chart, QStringLiteral("Schussanzeige_tc"), c.Schussanzeige_tc);
    c.FarbeaKennlinie = ReadColor(QStringLiteral("FarbeaKennlinie"), s.ChartSeries[WorkingSeries].Color);

    // 9. scale tables and the voltage range
    ReadScaleTable(QStringLiteral("Scale_A"), s.Scales.Scale_A);
    s.MessbereichV = zv::ReadSettingIntInRange(Betriebsart, QStringLiteral("MessbereichV"), s.MessbereichV, 0, 3);
    ReadScaleTable(QStringLiteral("Scale_V"), s.Scales.Scale_V);
    ReadScaleVg(s.Scales.Scale_Vg);

    // 10. scale rows and DC levels of the calibration tables
    ReadCalibrationSettings(s.Calibration, s.Levels);

    // The stored operating values within their edits' designed ranges.
    for (std::size_t i = 0; i < SpinEdits.size(); ++i) {
        double& value = EditValue(s, i);
        value = std::clamp(value, SpinEdits[i].Minimum, DesignedMaximum(SpinEdits[i], s));
    }
}

std::array<bool, 12> StoredEditKeysPresent()
{
    zv::ApplyIniUpdates();
    std::array<bool, 12> present{};
    for (std::size_t i = 0; i < SpinEdits.size(); ++i)
        present[i] = zv::SettingsIni &&
                     zv::SettingsIni->ValueExists(Betriebsart.toUpper(), QString::fromLatin1(SpinEdits[i].StoredKey));
    return present;
}

void ReadInputRanges(TMainSettings& s, const std::array<bool, 12>& storedKeyExisted)
{
    const QString section = QStringLiteral("Eingabebereich");
    for (std::size_t i = 0; i < SpinEdits.size(); ++i) {
        const TSpinEditDesign& design = SpinEdits[i];
        const QString name = QString::fromLatin1(design.Name).toUpper();
        TSpinRange& r = s.InputRanges[i];
        // The stored range can narrow the designed one, never widen it.
        const double designedMax = DesignedMaximum(design, s);
        const int lowest = int(std::lround(design.Minimum));
        const int highest = int(std::lround(designedMax));
        r.Maximum = zv::ReadSettingIntInRange(section, name + QStringLiteral("_Max"), highest, lowest, highest);
        r.Minimum = zv::ReadSettingIntInRange(section, name + QStringLiteral("_Min"), lowest, lowest, int(r.Maximum));
        // Kept as a number with decimals: the 0.1 steps of the voltage edits have no integer form.
        r.Step = zv::ReadSettingFloatInRange(section, name + QStringLiteral("_Inc"), design.Step, 0,
                                             designedMax - design.Minimum);
        // A step of nothing would leave the spin arrows without effect.
        if (!(r.Step > 0))
            r.Step = design.Step;
        double& value = EditValue(s, i);
        const double stored =
            zv::ReadSettingFloatInRange(section, name + QStringLiteral("_Default"), value, r.Minimum, r.Maximum);
        r.TakeValue = !storedKeyExisted[i];
        if (r.TakeValue)
            value = stored;
        value = std::clamp(value, r.Minimum, r.Maximum);
        r.Value = value;
    }
}

void WriteShutdownSettings(const TMainSettings& s)
{
    const zv::TSettingsBatch batch;  // one save of the file for all of them
    for (int i = 0; i < ChartSeriesCount; ++i) {
        if (s.Kennliniennamenspeichern)
            zv::WriteSettingString(Chart, QStringLiteral("Name_") + Index2(i), s.ChartSeries[i].Title);
        WriteColor(QStringLiteral("Farbe_") + Index2(i), s.ChartSeries[i].Color);
    }
    const TAcquisitionSettings& a = s.Acquisition;
    zv::WriteSettingInt(Betriebsart, QStringLiteral("TriggerOffset"), a.TriggerOffset);
    zv::WriteSettingInt(Betriebsart, QStringLiteral("TriggerMode"), a.TriggerMode);
    zv::WriteSettingInt(Betriebsart, QStringLiteral("TriggerSource"), a.Triggersource);
    zv::WriteSettingInt(Betriebsart, QStringLiteral("SampleTime_ns"), a.SampleTime_ns);
    zv::WriteSettingInt(Betriebsart, QStringLiteral("Samplerate_Hz"), int(a.Samplerate_Hz));
    zv::WriteSettingInt(Betriebsart, QStringLiteral("oversampling"), a.Oversampling);
    zv::WriteSettingBool(Programm, QStringLiteral("SpeichernalsJPG"), s.SpeichernalsJPG);
    zv::WriteSettingBool(Programm, QStringLiteral("UseCursor"), s.UseCursor);
    WriteColor(QStringLiteral("FarbeCursor"), s.Colors.FarbeCursor);

    const TStoredSeriesEdits& e = s.Series;
    zv::WriteSettingInt(Betriebsart, QStringLiteral("Betriebsart"), s.Betriebsart);
    zv::WriteSettingBool(Betriebsart, QStringLiteral("Automatik_autoinc"), e.Automatik_autoinc);
    zv::WriteSettingFloat(Betriebsart, QStringLiteral("Automatik_IncWert"), 2, e.Automatik_IncWert);
    zv::WriteSettingFloat(Betriebsart, QStringLiteral("Automatik_StartWert"), 2, e.Automatik_StartWert);
    zv::WriteSettingFloat(Betriebsart, QStringLiteral("Automatik_MaxStrom"), 2, e.Automatik_MaxStrom);
    zv::WriteSettingFloat(Betriebsart, QStringLiteral("Transfer_IncWert"), 2, e.Transfer_IncWert);
    zv::WriteSettingFloat(Betriebsart, QStringLiteral("Transfer_StartWert"), 2, e.Transfer_StartWert);
    zv::WriteSettingFloat(Betriebsart, QStringLiteral("Transfer_MaxStrom"), 2, e.Transfer_MaxStrom);
    zv::WriteSettingFloat(Betriebsart, QStringLiteral("Transfer_Spannung"), 2, e.Transfer_Spannung);

    const QString cal = QStringLiteral("Kalibrierwerte");
    const auto writeRow = [&](const QString& name, const AdcRangeRow& row, int decimals) {
        zv::WriteSettingFloat(cal, QStringLiteral("ADC_%1_Fullrange").arg(name), decimals, row.FullRange);
        zv::WriteSettingFloat(cal, QStringLiteral("ADC_%1_Offset").arg(name), decimals, row.Offset);
    };
    for (int r = 0; r < RangeCount; ++r)
        writeRow(QStringLiteral("V%1").arg(r), s.Calibration.ADC_V[r], 4);
    for (int r = 0; r < RangeCount; ++r)
        writeRow(QStringLiteral("A%1").arg(r), s.Calibration.ADC_A[r], 1);
    writeRow(QStringLiteral("Vg"), s.Calibration.Gate, 4);

    zv::WriteSettingInt(Betriebsart, QStringLiteral("MessbereichV"), s.MessbereichV);
    // Kept in the section it is read from, so the operator's choice returns at the next start.
    zv::WriteSettingBool(Programm, QStringLiteral("AutoTraceInc"), s.AutoTraceInc);

    const TChartColors& c = s.Colors;
    WriteColor(QStringLiteral("Farbeansteigend"), c.Farbeansteigend);
    WriteColor(QStringLiteral("Farbeabfallend"), c.Farbeabfallend);
    WriteColor(QStringLiteral("FarbeVSkala"), c.FarbeVSkala);
    WriteColor(QStringLiteral("FarbeVgSkala"), c.FarbeVgSkala);
    WriteColor(QStringLiteral("FarbeASkala"), c.FarbeASkala);
    WriteColor(QStringLiteral("FarbeTSkala"), c.FarbeTSkala);
    WriteColor(QStringLiteral("Farbescope"), c.Farbescope);
    WriteColor(QStringLiteral("FarbeWall"), c.FarbeWall);
    WriteColor(QStringLiteral("FarbeaKennlinie"), c.FarbeaKennlinie);
    zv::WriteSettingBool(Chart, QStringLiteral("Schussanzeige_manuell"), c.Schussanzeige_manuell);
    zv::WriteSettingBool(Chart, QStringLiteral("Schussanzeige_oc"), c.Schussanzeige_oc);
    zv::WriteSettingBool(Chart, QStringLiteral("Schussanzeige_tc"), c.Schussanzeige_tc);
}

void WriteAutoloeschen(bool on)
{
    zv::WriteSettingBool(Programm, QStringLiteral("Autoloeschen"), on);
}

void WriteMessbereichV(int range)
{
    zv::WriteSettingInt(Betriebsart, QStringLiteral("MessbereichV"), range);
}

zv::TBounds ReadMainWindowBounds(const zv::TBounds& current)
{
    return zv::ReadFormBounds(MainWindowForm, current);
}

void WriteMainWindowBounds(const zv::TBounds& bounds)
{
    zv::WriteFormBounds(MainWindowForm, bounds);
}

}  // namespace gx514
