#include "tracer/core/MainSettings.h"
#include "tracer/core/CurveFamily.h"
#include "tracer/core/DeviceProtocol.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_INI.h"
#include "tracer/core/ParamSender.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace gx514 {

namespace {

const QString Programm = QStringLiteral("Programm");
const QString Betriebsart = QStringLiteral("Betriebsart");
const QString Chart = QStringLiteral("Charteinstellungen");
const QString MainWindowForm = QStringLiteral("FoGx514");

constexpr int MaxTestnameLength = 30;

constexpr int MaxTimerDelayMs = 60000;
constexpr int SeriesEditDecimals = 2;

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

// The default of an integer key of Eingabebereich: a MaximalStrom beyond
// what the key can hold stands as the largest number it holds.
int RoundedToInt(double value)
{
    return ToIntField(std::round(value));
}

// A number without end is no number the edits could show.
double ReadFiniteFloat(const QString& section, const QString& key, double def)
{
    const double value = zv::ReadSettingFloat(section, key, def);
    return std::isfinite(value) ? value : def;
}

}  // namespace

const std::array<TSpinEditDesign, 12> SpinEdits{{
    {"EditGateStrom", 10, 5000, 1, 100, 0, "GateStrom", false, "Gatestrom [mA]"},
    {"EditGateSpannung", -20, 20, 0.1, 1.0, 2, "Gatespannung", false, "Gatespannung [V]"},
    {"editlaststrom", 10, 5000, 0.1, 100, 1, "LastStrom", true, "Laststrom [A]"},
    {"editLastdauer", 500, 4000, 10, 500, 0, "Lastdauer", false, "Lastdauer [µs]"},
    {"EditMessrate", 100, 3000, 10, 100, 0, "Messrate", false, "Messrate [ms]"},
    {"EditIncwert_A", 1, 5000, 1, 10, 2, "Automatik_IncWert", false, "Inkrement [A]"},
    {"EditStartwert_A", 1, 5000, 0.1, 10, 2, "Automatik_StartWert", true, "Startwert [A]"},
    {"EditMaxStrom_A", 1, 5000, 1, 10, 2, "Automatik_MaxStrom", true, "Maximalstrom [A]"},
    {"EditIncwert_T", 1, 500, 1, 5, 2, "Transfer_IncWert", false, "Inkrement [A]"},
    {"EditStartwert_T", 1, 5000, 0.1, 100, 2, "Transfer_StartWert", true, "Startwert [A]"},
    {"EditMaxStrom_T", 10, 5000, 1, 400, 2, "Transfer_MaxStrom", true, "Maximalstrom [A]"},
    {"EditSpannung_T", 1, 20, 0.1, 1, 2, "Transfer_Spannung", false, "Spannung [V]"},
}};

std::size_t SpinEditIndex(std::string_view name)
{
    for (std::size_t i = 0; i < SpinEdits.size(); ++i)
        if (name == SpinEdits[i].Name)
            return i;
    throw std::out_of_range("no spin edit " + std::string(name));
}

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
    s.MaximalStrom = ReadFiniteFloat(Betriebsart, QStringLiteral("MaximalStrom"), s.MaximalStrom);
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
}

void ReadInputRanges(TMainSettings& s)
{
    const QString section = QStringLiteral("Eingabebereich");
    for (std::size_t i = 0; i < SpinEdits.size(); ++i) {
        const TSpinEditDesign& design = SpinEdits[i];
        const QString name = QString::fromLatin1(design.Name).toUpper();
        TSpinRange& r = s.InputRanges[i];
        r.Maximum =
            zv::ReadSettingInt(section, name + QStringLiteral("_Max"), RoundedToInt(DesignedMaximum(design, s)));
        r.Minimum = zv::ReadSettingInt(section, name + QStringLiteral("_Min"), RoundedToInt(design.Minimum));
        // A minimum above the maximum leaves the edit that one value, as the edit itself does.
        r.Maximum = std::max(r.Maximum, r.Minimum);
        // Kept as a number with decimals: the 0.1 steps of the voltage edits have no integer form.
        r.Step = ReadFiniteFloat(section, name + QStringLiteral("_Inc"), design.Step);
        // A step of nothing would leave the spin arrows without effect.
        if (!(r.Step > 0))
            r.Step = design.Step;
        double& value = EditValue(s, i);
        value = std::clamp(ReadFiniteFloat(section, name + QStringLiteral("_Default"), value), r.Minimum, r.Maximum);
        r.Value = value;
    }
}

void WriteShutdownSettings(const TMainSettings& s, const TMainSettings& atStart)
{
    const zv::TSettingsBatch batch;  // one save of the file for all of them
    // Each writes only a value the run has changed; any other keeps its stored text.
    const auto integer = [](const QString& section, const QString& key, int now, int before) {
        if (now != before)
            zv::WriteSettingInt(section, key, now);
    };
    const auto boolean = [](const QString& section, const QString& key, bool now, bool before) {
        if (now != before)
            zv::WriteSettingBool(section, key, now);
    };
    const auto colour = [](const QString& key, TColorRef now, TColorRef before) {
        if (now != before)
            WriteColor(key, now);
    };
    const auto edit = [](const QString& key, double now, double before) {
        if (now != before)
            zv::WriteSettingFloat(Betriebsart, key, SeriesEditDecimals, now);
    };

    for (int i = 0; i < ChartSeriesCount; ++i) {
        const TSeriesSetting& now = s.ChartSeries[i];
        if (s.Kennliniennamenspeichern && now.Title != atStart.ChartSeries[i].Title)
            zv::WriteSettingString(Chart, QStringLiteral("Name_") + Index2(i), now.Title);
        colour(QStringLiteral("Farbe_") + Index2(i), now.Color, atStart.ChartSeries[i].Color);
    }
    const TAcquisitionSettings& a = s.Acquisition;
    const TAcquisitionSettings& a0 = atStart.Acquisition;
    integer(Betriebsart, QStringLiteral("TriggerOffset"), a.TriggerOffset, a0.TriggerOffset);
    integer(Betriebsart, QStringLiteral("TriggerMode"), a.TriggerMode, a0.TriggerMode);
    integer(Betriebsart, QStringLiteral("TriggerSource"), a.Triggersource, a0.Triggersource);
    integer(Betriebsart, QStringLiteral("SampleTime_ns"), a.SampleTime_ns, a0.SampleTime_ns);
    // Stored as the signed 32-bit integer the Windows program writes.
    integer(Betriebsart, QStringLiteral("Samplerate_Hz"), int(a.Samplerate_Hz), int(a0.Samplerate_Hz));
    integer(Betriebsart, QStringLiteral("oversampling"), a.Oversampling, a0.Oversampling);
    boolean(Programm, QStringLiteral("SpeichernalsJPG"), s.SpeichernalsJPG, atStart.SpeichernalsJPG);
    boolean(Programm, QStringLiteral("UseCursor"), s.UseCursor, atStart.UseCursor);
    const TChartColors& c = s.Colors;
    const TChartColors& c0 = atStart.Colors;
    colour(QStringLiteral("FarbeCursor"), c.FarbeCursor, c0.FarbeCursor);

    integer(Betriebsart, QStringLiteral("Betriebsart"), s.Betriebsart, atStart.Betriebsart);
    const TStoredSeriesEdits& e = s.Series;
    const TStoredSeriesEdits& e0 = atStart.Series;
    boolean(Betriebsart, QStringLiteral("Automatik_autoinc"), e.Automatik_autoinc, e0.Automatik_autoinc);
    edit(QStringLiteral("Automatik_IncWert"), e.Automatik_IncWert, e0.Automatik_IncWert);
    edit(QStringLiteral("Automatik_StartWert"), e.Automatik_StartWert, e0.Automatik_StartWert);
    edit(QStringLiteral("Automatik_MaxStrom"), e.Automatik_MaxStrom, e0.Automatik_MaxStrom);
    edit(QStringLiteral("Transfer_IncWert"), e.Transfer_IncWert, e0.Transfer_IncWert);
    edit(QStringLiteral("Transfer_StartWert"), e.Transfer_StartWert, e0.Transfer_StartWert);
    edit(QStringLiteral("Transfer_MaxStrom"), e.Transfer_MaxStrom, e0.Transfer_MaxStrom);
    edit(QStringLiteral("Transfer_Spannung"), e.Transfer_Spannung, e0.Transfer_Spannung);

    // Never read: a record of what the device reported last, always written.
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

    integer(Betriebsart, QStringLiteral("MessbereichV"), s.MessbereichV, atStart.MessbereichV);
    // Kept in the section it is read from, so the operator's choice returns at the next start.
    boolean(Programm, QStringLiteral("AutoTraceInc"), s.AutoTraceInc, atStart.AutoTraceInc);

    colour(QStringLiteral("Farbeansteigend"), c.Farbeansteigend, c0.Farbeansteigend);
    colour(QStringLiteral("Farbeabfallend"), c.Farbeabfallend, c0.Farbeabfallend);
    colour(QStringLiteral("FarbeVSkala"), c.FarbeVSkala, c0.FarbeVSkala);
    colour(QStringLiteral("FarbeVgSkala"), c.FarbeVgSkala, c0.FarbeVgSkala);
    colour(QStringLiteral("FarbeASkala"), c.FarbeASkala, c0.FarbeASkala);
    colour(QStringLiteral("FarbeTSkala"), c.FarbeTSkala, c0.FarbeTSkala);
    colour(QStringLiteral("Farbescope"), c.Farbescope, c0.Farbescope);
    colour(QStringLiteral("FarbeWall"), c.FarbeWall, c0.FarbeWall);
    colour(QStringLiteral("FarbeaKennlinie"), c.FarbeaKennlinie, c0.FarbeaKennlinie);
    boolean(Chart, QStringLiteral("Schussanzeige_manuell"), c.Schussanzeige_manuell, c0.Schussanzeige_manuell);
    boolean(Chart, QStringLiteral("Schussanzeige_oc"), c.Schussanzeige_oc, c0.Schussanzeige_oc);
    boolean(Chart, QStringLiteral("Schussanzeige_tc"), c.Schussanzeige_tc, c0.Schussanzeige_tc);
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
