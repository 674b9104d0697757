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
#include <type_traits>
#include <vector>

namespace gx514 {

namespace {

const char* const Programm = "Programm";
const char* const Betriebsart = "Betriebsart";
const char* const Chart = "Charteinstellungen";
const QString MainWindowForm = QStringLiteral("FoGx514");

constexpr int MaxTestnameLength = 30;

constexpr int MaxTimerDelayMs = 60000;
constexpr double IntMaximum = std::numeric_limits<int>::max();
constexpr double AnyFinite = std::numeric_limits<double>::max();

QString Index2(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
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

// Places in the settings, as the table names them.
template <auto Member>
TValueRef Field(TMainSettings& s, int)
{
    return &(s.*Member);
}
template <auto Part, auto Member>
TValueRef PartField(TMainSettings& s, int)
{
    return &(s.*Part.*Member);
}

// The key of section Betriebsart that stores the spin edit's value.
const char* EditKey(const char* editName)
{
    return SpinEdits[SpinEditIndex(editName)].StoredKey;
}

using G = TKeyGroup;
using T = TKeyType;
using M = TMainSettings;

std::vector<TSettingKey> MakeSettingKeys()
{
    const auto series = [](const TMainSettings& s) { return s.Kennliniennamenspeichern; };
    return {
        // clang-format off
        {.Group = G::TestFolder, .Section = Programm, .Key = "LetzterVersuchsPfad", .Type = T::Text, .Place = Field<&M::LetzterVersuchsPfad>},

        {.Group = G::SeriesStyles, .Section = Betriebsart, .Key = "Kennliniennamenspeichern", .Type = T::Bool, .Place = Field<&M::Kennliniennamenspeichern>},
        // Per series its title (only while titles are kept), then its colour.
        {.Group = G::SeriesStyles, .Section = Chart, .Key = "Name_", .Type = T::Text,
         .Place = [](M& s, int i) -> TValueRef { return &s.ChartSeries[i].Title; },
         .Writes = AtShutdown, .Count = ChartSeriesCount, .Present = series},
        {.Group = G::SeriesStyles, .Section = Chart, .Key = "Farbe_", .Type = T::Color,
         .Place = [](M& s, int i) -> TValueRef { return &s.ChartSeries[i].Color; },
         .Writes = AtShutdown, .Count = ChartSeriesCount},

        {.Group = G::Limit, .Section = Betriebsart, .Key = "MaximalStrom", .Type = T::Float, .Place = Field<&M::MaximalStrom>, .Minimum = -AnyFinite, .Maximum = AnyFinite},

        {.Group = G::Pulse, .Section = Betriebsart, .Key = EditKey("EditGateSpannung"), .Type = T::Float, .Place = PartField<&M::Pulse, &TPulseEdits::GateSpannung>, .Decimals = 2, .Writes = WithPulse},
        {.Group = G::Pulse, .Section = Betriebsart, .Key = EditKey("EditGateStrom"), .Type = T::Int, .Place = PartField<&M::Pulse, &TPulseEdits::GateStrom>, .Writes = WithPulse},
        // Kept with its tenths, so a stored 12.5 A comes back as 12.5 A.
        {.Group = G::Pulse, .Section = Betriebsart, .Key = EditKey("editlaststrom"), .Type = T::Float, .Place = PartField<&M::Pulse, &TPulseEdits::LastStrom>, .Decimals = 1, .Writes = WithPulse},
        {.Group = G::Pulse, .Section = Betriebsart, .Key = EditKey("editLastdauer"), .Type = T::Int, .Place = PartField<&M::Pulse, &TPulseEdits::Lastdauer>, .Writes = WithPulse},
        {.Group = G::Pulse, .Section = Betriebsart, .Key = EditKey("EditMessrate"), .Type = T::Int, .Place = PartField<&M::Pulse, &TPulseEdits::Messrate>, .Writes = WithPulse},

        {.Group = G::PulseStart, .Section = Betriebsart, .Key = "IniWertebeiStart", .Type = T::Bool, .Place = Field<&M::IniWertebeiStart>},

        // Each number within what the acquisition can use: the pre-trigger in
        // percent of the span, positive times, at least one sample averaged
        // into a point (as many as stored: the scope setup offers up to 10,
        // the file may name more; an average longer than the record leaves a
        // shot without points, never a negative count), a measuring point
        // within a second of the load pulse's end (us;
        // beyond the record it gives a shot without measuring point). The
        // 8-bit settings are kept in 8 bits. The sample frequency is taken
        // unsigned, as the instrument takes it: 0 asks for the highest on
        // offer, and a negative number is one above every instrument's highest.
        {.Group = G::Acquisition, .Section = Betriebsart, .Key = "TriggerOffset", .Type = T::Int, .Place = PartField<&M::Acquisition, &TAcquisitionSettings::TriggerOffset>, .Minimum = 0, .Maximum = 100, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Acquisition, .Section = Betriebsart, .Key = "TriggerMode", .Type = T::Int, .Place = PartField<&M::Acquisition, &TAcquisitionSettings::TriggerMode>, .Writes = AtShutdown},
        {.Group = G::Acquisition, .Section = Betriebsart, .Key = "Triggersource", .Type = T::Int, .Place = PartField<&M::Acquisition, &TAcquisitionSettings::Triggersource>, .Writes = AtShutdown},
        {.Group = G::Acquisition, .Section = Betriebsart, .Key = "ADCResolution", .Type = T::Int, .Place = PartField<&M::Acquisition, &TAcquisitionSettings::ADCResolution>},
        {.Group = G::Acquisition, .Section = Betriebsart, .Key = "SampleTime_ns", .Type = T::Int, .Place = PartField<&M::Acquisition, &TAcquisitionSettings::SampleTime_ns>, .Minimum = 1, .Maximum = IntMaximum, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Acquisition, .Section = Betriebsart, .Key = "SampleTimeFaktor", .Type = T::Float, .Place = Field<&M::SampleTimeFaktor>},
        {.Group = G::Acquisition, .Section = Betriebsart, .Key = "Samplerate_Hz", .Type = T::Int, .Place = PartField<&M::Acquisition, &TAcquisitionSettings::Samplerate_Hz>, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Acquisition, .Section = Betriebsart, .Key = "Oversampling", .Type = T::Int, .Place = PartField<&M::Acquisition, &TAcquisitionSettings::Oversampling>, .Minimum = 1, .Maximum = IntMaximum, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Acquisition, .Section = Betriebsart, .Key = "Messpunkt_Offset", .Type = T::Int, .Place = PartField<&M::Acquisition, &TAcquisitionSettings::Messpunkt_Offset>, .Minimum = -1000000, .Maximum = 1000000},

        {.Group = G::Switches, .Section = Programm, .Key = "SpeichernalsJPG", .Type = T::Bool, .Place = Field<&M::SpeichernalsJPG>, .Writes = AtShutdown},
        {.Group = G::Switches, .Section = Programm, .Key = "SpeichernSofort", .Type = T::Bool, .Place = Field<&M::SpeichernSofort>},
        {.Group = G::Switches, .Section = Programm, .Key = "Kommentareingeben", .Type = T::Bool, .Place = Field<&M::Kommentareingeben>},
        {.Group = G::Switches, .Section = Programm, .Key = "UseCursor", .Type = T::Bool, .Place = Field<&M::UseCursor>, .Writes = AtShutdown},
        {.Group = G::Switches, .Section = Programm, .Key = "Autoloeschen", .Type = T::Bool, .Place = Field<&M::Autoloeschen>},
        {.Group = G::Switches, .Section = Programm, .Key = "EndeOhneSpeichern", .Type = T::Bool, .Place = Field<&M::EndeOhneSpeichern>},
        {.Group = G::Switches, .Section = Programm, .Key = "Fullscreen", .Type = T::Bool, .Place = Field<&M::Fullscreen>},

        // Kept in the section it is read from, so the operator's choice returns at the next start.
        {.Group = G::CurveFamily, .Section = Programm, .Key = "AutoTraceInc", .Type = T::Bool, .Place = Field<&M::AutoTraceInc>, .Writes = AtShutdown},

        {.Group = G::Mode, .Section = Betriebsart, .Key = "Betriebsart", .Type = T::Int, .Place = Field<&M::Betriebsart>, .Minimum = 0, .Maximum = 2, .Writes = AtShutdown},
        {.Group = G::Mode, .Section = Betriebsart, .Key = "Verstelldelay", .Type = T::Int, .Place = Field<&M::Verstelldelay>, .Minimum = 1, .Maximum = MaxTimerDelayMs},
        {.Group = G::Mode, .Section = Betriebsart, .Key = "Timerdelay", .Type = T::Int, .Place = Field<&M::Timerdelay>, .Minimum = 1, .Maximum = MaxTimerDelayMs},
        {.Group = G::Mode, .Section = Betriebsart, .Key = "Automatik_autoinc", .Type = T::Bool, .Place = PartField<&M::Series, &TStoredSeriesEdits::Automatik_autoinc>, .Writes = AtShutdown},
        {.Group = G::Mode, .Section = Betriebsart, .Key = EditKey("EditIncwert_A"), .Type = T::Float, .Place = PartField<&M::Series, &TStoredSeriesEdits::Automatik_IncWert>, .Decimals = 2, .Writes = AtShutdown},
        {.Group = G::Mode, .Section = Betriebsart, .Key = EditKey("EditStartwert_A"), .Type = T::Float, .Place = PartField<&M::Series, &TStoredSeriesEdits::Automatik_StartWert>, .Decimals = 2, .Writes = AtShutdown},
        {.Group = G::Mode, .Section = Betriebsart, .Key = EditKey("EditMaxStrom_A"), .Type = T::Float, .Place = PartField<&M::Series, &TStoredSeriesEdits::Automatik_MaxStrom>, .Decimals = 2, .Writes = AtShutdown},
        {.Group = G::Mode, .Section = Betriebsart, .Key = EditKey("EditIncwert_T"), .Type = T::Float, .Place = PartField<&M::Series, &TStoredSeriesEdits::Transfer_IncWert>, .Decimals = 2, .Writes = AtShutdown},
        {.Group = G::Mode, .Section = Betriebsart, .Key = EditKey("EditStartwert_T"), .Type = T::Float, .Place = PartField<&M::Series, &TStoredSeriesEdits::Transfer_StartWert>, .Decimals = 2, .Writes = AtShutdown},
        {.Group = G::Mode, .Section = Betriebsart, .Key = EditKey("EditMaxStrom_T"), .Type = T::Float, .Place = PartField<&M::Series, &TStoredSeriesEdits::Transfer_MaxStrom>, .Decimals = 2, .Writes = AtShutdown},
        {.Group = G::Mode, .Section = Betriebsart, .Key = EditKey("EditSpannung_T"), .Type = T::Float, .Place = PartField<&M::Series, &TStoredSeriesEdits::Transfer_Spannung>, .Decimals = 2, .Writes = AtShutdown},

        {.Group = G::Colours, .Section = Chart, .Key = "Transfer_abbrechen_STrom", .Type = T::Bool, .Place = PartField<&M::Colors, &TChartColors::Transfer_abbrechen_STrom>},
        {.Group = G::Colours, .Section = Chart, .Key = "FarbeCursor", .Type = T::Color, .Place = PartField<&M::Colors, &TChartColors::FarbeCursor>, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Colours, .Section = Chart, .Key = "Farbeansteigend", .Type = T::Color, .Place = PartField<&M::Colors, &TChartColors::Farbeansteigend>, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Colours, .Section = Chart, .Key = "Farbeabfallend", .Type = T::Color, .Place = PartField<&M::Colors, &TChartColors::Farbeabfallend>, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Colours, .Section = Chart, .Key = "FarbeVSkala", .Type = T::Color, .Place = PartField<&M::Colors, &TChartColors::FarbeVSkala>, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Colours, .Section = Chart, .Key = "FarbeVgSkala", .Type = T::Color, .Place = PartField<&M::Colors, &TChartColors::FarbeVgSkala>, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Colours, .Section = Chart, .Key = "FarbeASkala", .Type = T::Color, .Place = PartField<&M::Colors, &TChartColors::FarbeASkala>, .Writes = AtShutdown | AfterSetup},
        // Written at shutdown only: the setup dialog leaves it to the end.
        {.Group = G::Colours, .Section = Chart, .Key = "FarbeTSkala", .Type = T::Color, .Place = PartField<&M::Colors, &TChartColors::FarbeTSkala>, .Writes = AtShutdown},
        {.Group = G::Colours, .Section = Chart, .Key = "Farbescope", .Type = T::Color, .Place = PartField<&M::Colors, &TChartColors::Farbescope>, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Colours, .Section = Chart, .Key = "FarbeWall", .Type = T::Color, .Place = PartField<&M::Colors, &TChartColors::FarbeWall>, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Colours, .Section = Chart, .Key = "Schussanzeige_manuell", .Type = T::Bool, .Place = PartField<&M::Colors, &TChartColors::Schussanzeige_manuell>, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Colours, .Section = Chart, .Key = "Schussanzeige_oc", .Type = T::Bool, .Place = PartField<&M::Colors, &TChartColors::Schussanzeige_oc>, .Writes = AtShutdown | AfterSetup},
        {.Group = G::Colours, .Section = Chart, .Key = "Schussanzeige_tc", .Type = T::Bool, .Place = PartField<&M::Colors, &TChartColors::Schussanzeige_tc>, .Writes = AtShutdown | AfterSetup},
        // Its default is the working series' colour (ReadMainSettings sets it).
        {.Group = G::Colours, .Section = Chart, .Key = "FarbeaKennlinie", .Type = T::Color, .Place = PartField<&M::Colors, &TChartColors::FarbeaKennlinie>, .Writes = AtShutdown},

        {.Group = G::Range, .Section = Betriebsart, .Key = "MessbereichV", .Type = T::Int, .Place = Field<&M::MessbereichV>, .Minimum = 0, .Maximum = 3, .Writes = AtShutdown},
        // clang-format on
    };
}

QString KeyName(const TSettingKey& key, int index)
{
    const QString stem = QString::fromLatin1(key.Key);
    return key.Count > 1 ? stem + Index2(index) : stem;
}

bool Unbounded(double bound)
{
    return std::isinf(bound);
}

int IntBound(double bound)
{
    return ToIntField(bound);
}

// A number into the place's type: 8-bit settings keep their low byte, the
// unsigned ones take the signed 32-bit number's bits, as the Windows program does.
template <typename Number>
void Store(TValueRef place, Number value)
{
    std::visit(
        [&]<typename P>(P* p) {
            // A number never goes into a text.
            if constexpr (std::is_same_v<P, bool>)
                *p = value != 0;
            else if constexpr (!std::is_same_v<P, QString>)
                *p = P(value);
        },
        place);
}

double NumberAt(TValueRef place)
{
    return std::visit(
        []<typename P>(P* p) -> double {
            if constexpr (std::is_same_v<P, QString>)
                return 0;
            else
                return double(*p);
        },
        place);
}

// Signed, as the settings file keeps the 32-bit numbers: an unsigned one
// by its bits, an edit's value by its integer part (bounded, it may be huge).
int IntAt(TValueRef place)
{
    const double number = NumberAt(place);
    if (std::holds_alternative<double*>(place))
        return ToIntField(std::trunc(number));
    return int(std::int64_t(number));
}

void ReadKey(TMainSettings& s, const TSettingKey& key, int index)
{
    const QString section = QString::fromLatin1(key.Section);
    const QString name = KeyName(key, index);
    const TValueRef place = key.Place(s, index);
    switch (key.Type) {
    case TKeyType::Text: {
        QString& text = *std::get<QString*>(place);
        text = zv::ReadSettingString(section, name, text);
        break;
    }
    case TKeyType::Bool: {
        bool& on = *std::get<bool*>(place);
        on = zv::ReadSettingBool(section, name, on);
        break;
    }
    case TKeyType::Int:
    case TKeyType::Color: {
        const int def = IntAt(place);
        if (key.Type == TKeyType::Color)
            Store(place, std::uint32_t(zv::ReadSettingInt(section, name, def)));
        else if (Unbounded(key.Minimum) && Unbounded(key.Maximum))
            Store(place, zv::ReadSettingInt(section, name, def));
        else
            Store(place, zv::ReadSettingIntInRange(section, name, def, IntBound(key.Minimum), IntBound(key.Maximum)));
        break;
    }
    case TKeyType::Float: {
        const double def = NumberAt(place);
        if (Unbounded(key.Minimum) && Unbounded(key.Maximum))
            Store(place, zv::ReadSettingFloat(section, name, def));
        else if (key.Minimum == -AnyFinite && key.Maximum == AnyFinite)
            Store(place, ReadFiniteFloat(section, name, def));
        else
            Store(place, zv::ReadSettingFloatInRange(section, name, def, key.Minimum, key.Maximum));
        break;
    }
    }
}

void WriteKey(const TMainSettings& s, const TSettingKey& key, int index)
{
    const QString section = QString::fromLatin1(key.Section);
    const QString name = KeyName(key, index);
    // Only read through the place: the table hands out places for reading and writing alike.
    const TValueRef place = key.Place(const_cast<TMainSettings&>(s), index);
    switch (key.Type) {
    case TKeyType::Text: zv::WriteSettingString(section, name, *std::get<QString*>(place)); break;
    case TKeyType::Bool: zv::WriteSettingBool(section, name, *std::get<bool*>(place)); break;
    case TKeyType::Int:
    case TKeyType::Color: zv::WriteSettingInt(section, name, IntAt(place)); break;
    case TKeyType::Float: zv::WriteSettingFloat(section, name, key.Decimals, NumberAt(place)); break;
    }
}

bool SameValue(const TSettingKey& key, const TMainSettings& a, const TMainSettings& b, int index)
{
    const TValueRef x = key.Place(const_cast<TMainSettings&>(a), index);
    const TValueRef y = key.Place(const_cast<TMainSettings&>(b), index);
    return std::visit([&]<typename P>(P* p) { return *p == *std::get<P*>(y); }, x);
}

// Calls `each(key, index)` for the keys `take` selects, in the table's order;
// a run of indexed keys goes index by index (a series' title, then its colour).
template <typename Take, typename Each>
void ForKeys(const TMainSettings& s, Take take, Each each)
{
    const std::span<const TSettingKey> keys = SettingKeys();
    for (std::size_t k = 0; k < keys.size();) {
        std::size_t end = k + 1;
        while (keys[k].Count > 1 && end < keys.size() && keys[end].Count == keys[k].Count)
            ++end;
        for (int index = 0; index < keys[k].Count; ++index)
            for (std::size_t r = k; r < end; ++r)
                if (take(keys[r]) && (!keys[r].Present || keys[r].Present(s)))
                    each(keys[r], index);
        k = end;
    }
}

// The key that keeps `place` of `s`.
const TSettingKey& KeyAt(TMainSettings& s, TValueRef place)
{
    for (const TSettingKey& key : SettingKeys())
        if (key.Count == 1 && key.Place(s, 0) == place)
            return key;
    throw std::logic_error("no settings key keeps this value");
}

void WriteKeyAt(TMainSettings& s, TValueRef place)
{
    WriteKey(s, KeyAt(s, place), 0);
}

// The value an edit shows: where the table keeps the edit's stored key.
double& EditValue(TMainSettings& s, const TSpinEditDesign& design)
{
    for (const TSettingKey& key : SettingKeys())
        if (std::string_view(key.Key) == design.StoredKey)
            return *std::get<double*>(key.Place(s, 0));
    throw std::logic_error("no settings key keeps the edit's value");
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

std::span<const TSettingKey> SettingKeys()
{
    static const std::vector<TSettingKey> keys = MakeSettingKeys();
    return keys;
}

void ReadKeys(TMainSettings& s, TKeyGroup from, TKeyGroup to)
{
    // Present is asked as the read goes on: the title switch is read before the titles.
    ForKeys(
        s, [&](const TSettingKey& key) { return key.Group >= from && key.Group <= to; },
        [&](const TSettingKey& key, int index) { ReadKey(s, key, index); });
}

void WriteKeys(const TMainSettings& s, unsigned writes)
{
    ForKeys(
        s, [&](const TSettingKey& key) { return (key.Writes & writes) != 0; },
        [&](const TSettingKey& key, int index) { WriteKey(s, key, index); });
}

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
    s.LetzterVersuchsPfad = datapath + QLatin1Char('/') + today;
    ReadKeys(s, TKeyGroup::TestFolder, TKeyGroup::TestFolder);
    const QString last = s.LetzterVersuchsPfad.trimmed();
    const qsizetype cut = std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
    s.Testpfad = cut < 0 ? QString() : last.left(cut);
    s.Testname = last.mid(cut + 1).left(MaxTestnameLength);

    // 2. series titles and colours; 3. operating values and acquisition; 4. program switches
    ReadKeys(s, TKeyGroup::SeriesStyles, TKeyGroup::Switches);

    // 5. device error texts and line
    s.ErrorTexts = ReadErrorTexts();
    s.Port = ReadPortSettings();

    // 6. curve family; 7. mode, delays and series edits; 8. chart colours and display flags
    s.Colors.FarbeaKennlinie = s.ChartSeries[WorkingSeries].Color;
    ReadKeys(s, TKeyGroup::CurveFamily, TKeyGroup::Colours);

    // 9. scale tables and the voltage range
    ReadScaleTable(QStringLiteral("Scale_A"), s.Scales.Scale_A);
    ReadKeys(s, TKeyGroup::Range, TKeyGroup::Range);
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
        double& value = EditValue(s, design);
        value = std::clamp(ReadFiniteFloat(section, name + QStringLiteral("_Default"), value), r.Minimum, r.Maximum);
        r.Value = value;
    }
}

void WriteShutdownSettings(const TMainSettings& s, const TMainSettings& atStart)
{
    const zv::TSettingsBatch batch;  // one save of the file for all of them
    // Each writes only a value the run has changed; any other keeps its stored text.
    ForKeys(
        s, [](const TSettingKey& key) { return (key.Writes & AtShutdown) != 0; },
        [&](const TSettingKey& key, int index) {
            if (!SameValue(key, s, atStart, index))
                WriteKey(s, key, index);
        });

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
}

void WriteLastTest(const QString& folder, int curveNumberShown)
{
    TMainSettings s;
    s.LetzterVersuchsPfad = folder;
    WriteKeyAt(s, &s.LetzterVersuchsPfad);
    zv::WriteSettingInt(QString::fromLatin1(Programm), QStringLiteral("LetzteVersuchsNr"), curveNumberShown);
}

void WriteAutoloeschen(bool on)
{
    TMainSettings s;
    s.Autoloeschen = on;
    WriteKeyAt(s, &s.Autoloeschen);
}

void WriteMessbereichV(int range)
{
    TMainSettings s;
    s.MessbereichV = range;
    WriteKeyAt(s, &s.MessbereichV);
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
