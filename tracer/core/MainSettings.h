#pragma once
// Everything the main window keeps in the settings file: read once, in one
// fixed order, while the window is created, and written back at shutdown.
// The window copies these values into its controls and members and back.

#include "tracer/core/AcquisitionGeometry.h"
#include "tracer/core/AxisScaling.h"
#include "tracer/core/Calibration.h"
#include "tracer/core/ChartSeries.h"
#include "tracer/core/DeviceProtocol.h"
#include "tracer/core/PortSettings.h"

#include "applib/ZVLIB_INI.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <variant>

namespace gx514 {

// Windows colour values 0x00BBGGRR, as the settings file keeps them.
using TColorRef = std::uint32_t;
inline constexpr TColorRef ClRed = 0x0000FF, ClYellow = 0x00FFFF, ClLime = 0x00FF00, ClWhite = 0xFFFFFF,
                           ClGray = 0x808080, ClBlack = 0;

struct TSeriesSetting {
    QString Title;
    TColorRef Color = ClLime;
    bool operator==(const TSeriesSetting&) const = default;
};
std::array<TSeriesSetting, ChartSeriesCount> DesignedSeries();

struct TChartColors {
    bool Transfer_abbrechen_STrom = false;
    TColorRef FarbeCursor = 0xFFFF;
    TColorRef Farbeansteigend = ClBlack;
    TColorRef Farbeabfallend = ClBlack;
    TColorRef FarbeVSkala = ClBlack;
    TColorRef FarbeVgSkala = ClBlack;
    TColorRef FarbeASkala = ClBlack;
    TColorRef FarbeTSkala = ClBlack;
    TColorRef Farbescope = ClWhite;  // back wall as designed
    TColorRef FarbeWall = ClGray;    // chart panel as designed
    bool Schussanzeige_manuell = false;
    bool Schussanzeige_oc = false;
    bool Schussanzeige_tc = false;
    TColorRef FarbeaKennlinie = ClYellow;
    bool operator==(const TChartColors&) const = default;
};

// The stored series edits of the output and transfer characteristics (section
// Betriebsart); the measurement cycle reads the edits themselves as TSeriesEdits.
struct TStoredSeriesEdits {
    bool Automatik_autoinc = false;
    double Automatik_IncWert = 10, Automatik_StartWert = 10, Automatik_MaxStrom = 10;
    double Transfer_IncWert = 5, Transfer_StartWert = 100, Transfer_MaxStrom = 400, Transfer_Spannung = 1;
    bool operator==(const TStoredSeriesEdits&) const = default;
};

// A spin edit of the window, described once: its component name, designed
// range and value, the key of section Betriebsart that stores its value
// (none for the others) and the caption beside it. The panels make their
// edits from these rows.
struct TSpinEditDesign {
    const char* Name;
    double Minimum, Maximum, Step, Value;
    int Decimals;
    const char* StoredKey;
    bool MaximumIsMaximalStrom;  // the current edits
    const char* Label;           // UTF-8, unit included
};
extern const std::array<TSpinEditDesign, 12> SpinEdits;
// The place of the row named `name` in SpinEdits (and in InputRanges); a name
// no row has throws std::out_of_range.
std::size_t SpinEditIndex(std::string_view name);

struct TSpinRange {
    double Minimum = 0, Maximum = 0, Step = 1, Value = 0;
    bool operator==(const TSpinRange&) const = default;
};

struct TMainSettings {
    // Programm
    QString LetzterVersuchsPfad;  // as stored; split into the two below
    QString Testpfad, Testname;
    bool SpeichernalsJPG = true, SpeichernSofort = true, Kommentareingeben = true, UseCursor = true,
         Autoloeschen = true, EndeOhneSpeichern = false, Fullscreen = false, AutoTraceInc = false;
    // Betriebsart
    bool Kennliniennamenspeichern = false;
    double MaximalStrom = 5000;
    TPulseEdits Pulse;
    bool IniWertebeiStart = true;
    TAcquisitionSettings Acquisition;
    double SampleTimeFaktor = 1.6;  // kept in the file, no effect
    int Betriebsart = 0;
    int Verstelldelay = 500;
    int Timerdelay = 200;
    TStoredSeriesEdits Series;
    int MessbereichV = 3;  // VoltageRange, 0..3
    // Charteinstellungen
    std::array<TSeriesSetting, ChartSeriesCount> ChartSeries = DesignedSeries();
    TChartColors Colors;
    // Scale tables, port, calibration table settings
    TScaleTables Scales = DefaultScaleTables();
    TErrorTexts ErrorTexts;
    TPortSettings Port;
    TCalibrationTables Calibration;
    TChannelLevels Levels;
    // Eingabebereich, in the order of SpinEdits
    std::array<TSpinRange, 12> InputRanges{};
};

// The value of a settings key as the program holds it.
using TValueRef = std::variant<bool*, int*, double*, std::uint8_t*, std::uint32_t*, QString*>;

enum class TKeyType : std::uint8_t { Text, Bool, Int, Float, Color };

// The window reads its keys group by group, in this order; the parameter and
// acquisition readers read their group alone.
enum class TKeyGroup : std::uint8_t {
    TestFolder,
    SeriesStyles,
    Limit,
    Pulse,
    PulseStart,
    Acquisition,
    Switches,
    CurveFamily,
    Mode,
    Colours,
    Range,
};

// The writes that take a key besides its own write when the operator changes it.
enum TKeyWrite : unsigned {
    NotWritten = 0,
    AtShutdown = 1,  // and only when the run changed its value
    WithPulse = 2,   // the delayed parameter send
    AfterSetup = 4,  // the setup dialog
};

// One key of the settings file as the window keeps it. The default is what
// its place holds when the read begins (the designed value).
struct TSettingKey {
    TKeyGroup Group;
    const char* Section;
    const char* Key;  // with Count > 1 the stem, followed by the two-digit index
    TKeyType Type;
    TValueRef (*Place)(TMainSettings& s, int index);
    // What the program can use: a stored number beyond reads as the bound. A
    // float key whose range is every finite number reads one without end as
    // its default; without a range any number is taken.
    double Minimum = -std::numeric_limits<double>::infinity();
    double Maximum = std::numeric_limits<double>::infinity();
    int Decimals = 0;  // floats as written
    unsigned Writes = NotWritten;
    int Count = 1;
    bool (*Present)(const TMainSettings& s) = nullptr;  // null: always
};

// Every key the window reads and writes, in the order it reads them.
std::span<const TSettingKey> SettingKeys();

// The keys of groups `from` to `to`, in the table's order, missing ones
// created with their defaults.
void ReadKeys(TMainSettings& s, TKeyGroup from, TKeyGroup to);
// Every key one of the `writes` takes, as `s` holds it.
void WriteKeys(const TMainSettings& s, unsigned writes);

// Reads every key in the window's order, creating missing ones with their
// defaults. `today` is "YYYYMMDD", `datapath` the data folder.
void ReadMainSettings(TMainSettings& s, const QString& datapath, const QString& today);

// Section Eingabebereich, read after the rest: range, step and value of
// every spin edit. NAME_Default (created with the value read from section
// Betriebsart) is the edit's value, so an administrator can force start
// values; NAME_Max and NAME_Min may narrow or widen the designed range.
// The value is held within the range as the edit holds it.
void ReadInputRanges(TMainSettings& s);

// The writes at shutdown, in their order; the settings file is saved after.
// A key whose value is still what the start made of it (`atStart`) keeps its
// stored text: the program may hold a stored value bounded or rounded, and
// what the operator did not change stays in the file as it was typed.
void WriteShutdownSettings(const TMainSettings& s, const TMainSettings& atStart);

// Programm/LetzterVersuchsPfad and the curve number shown: written by the
// test-folder commands.
void WriteLastTest(const QString& folder, int curveNumberShown);
// Programm/Autoloeschen: written when the check box changes.
void WriteAutoloeschen(bool on);
// Betriebsart/MessbereichV: written when the operator picks a voltage range.
void WriteMessbereichV(int range);

// The main window's bounds: read by the start-up (`current` for a missing
// key), written when the window closes.
zv::TBounds ReadMainWindowBounds(const zv::TBounds& current);
void WriteMainWindowBounds(const zv::TBounds& bounds);

}  // namespace gx514
