// The main window's settings: every key created with its default on a fresh
// file, the values read back, the input ranges, and the writes at shutdown.
#include "tracer/core/DeviceProtocol.h"
#include "tracer/core/MainSettings.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_INI.h"
#include "applib/tests/AppFixture.h"
#include "platform/MemIniFile.h"
#include "platform/TextFile.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace gx514;

namespace {

class MainSettingsTest : public zvtest::AppFixture {
protected:
    // The settings file as saved on disk.
    std::unique_ptr<platform::TMemIniFile> Saved()
    {
        zv::CloseSettings();
        return std::make_unique<platform::TMemIniFile>(IniPath());
    }

    TMainSettings ReadAll()
    {
        const zv::TSettingsBatch batch;  // one save, as the window reads them
        TMainSettings s;
        ReadMainSettings(s, QStringLiteral("/data"), QStringLiteral("20261214"));
        ReadInputRanges(s);
        return s;
    }
};

QString Nn(int i)
{
    return QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
}

// A value as a fresh settings file shows it: booleans as the German words,
// numbers with the decimal comma and no trailing zeros.
QString StoredText(TValueRef place)
{
    return std::visit(
        []<typename P>(P* p) -> QString {
            if constexpr (std::is_same_v<P, QString>)
                return *p;
            else if constexpr (std::is_same_v<P, bool>)
                return *p ? QStringLiteral("ja") : QStringLiteral("nein");
            else if constexpr (std::is_same_v<P, std::uint32_t>)
                return QString::number(std::int32_t(*p));  // colours as signed 32-bit numbers
            else
                return QString::number(double(*p), 'g', 12).replace(u'.', u',');
        },
        place);
}

// Another value of the same kind, one that survives any rounding on the way
// into the file.
void Change(TValueRef place)
{
    std::visit(
        []<typename P>(P* p) {
            if constexpr (std::is_same_v<P, QString>)
                *p += QStringLiteral(" neu");
            else if constexpr (std::is_same_v<P, bool>)
                *p = !*p;
            else
                *p = P(*p == 1 ? 2 : 1);  // within every key's range
        },
        place);
}

bool SameValue(TValueRef a, TValueRef b)
{
    return std::visit([&]<typename P>(P* p) { return *p == *std::get<P*>(b); }, a);
}

}  // namespace

TEST_F(MainSettingsTest, FreshFileGetsEveryKeyWithItsDefault)
{
    Start();
    const auto beforeTheWindow = Saved();  // the program's start-up reads a few keys first
    const TMainSettings s = ReadAll();
    EXPECT_EQ(s.Testpfad, "/data");
    EXPECT_EQ(s.Testname, "20261214");

    const auto ini = Saved();
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } expected[] = {
        {"PROGRAMM", "LetzterVersuchsPfad", "/data/20261214"},
        {"PROGRAMM", "SpeichernalsJPG", "ja"},
        {"PROGRAMM", "SpeichernSofort", "ja"},
        {"PROGRAMM", "Kommentareingeben", "ja"},
        {"PROGRAMM", "UseCursor", "ja"},
        {"PROGRAMM", "Autoloeschen", "ja"},
        {"PROGRAMM", "EndeOhneSpeichern", "nein"},
        {"PROGRAMM", "AutoTraceInc", "nein"},
        {"BETRIEBSART", "MaximalStrom", "5000"},
        {"BETRIEBSART", "Gatespannung", "1"},
        {"BETRIEBSART", "GateStrom", "100"},
        {"BETRIEBSART", "LastStrom", "100"},
        {"BETRIEBSART", "Lastdauer", "500"},
        {"BETRIEBSART", "Messrate", "100"},
        {"BETRIEBSART", "IniWertebeiStart", "ja"},
        {"BETRIEBSART", "Kennliniennamenspeichern", "nein"},
        {"BETRIEBSART", "TriggerOffset", "10"},
        {"BETRIEBSART", "TriggerMode", "0"},
        {"BETRIEBSART", "Triggersource", "4"},
        {"BETRIEBSART", "ADCResolution", "12"},
        {"BETRIEBSART", "SampleTime_ns", "10000000"},
        {"BETRIEBSART", "Samplerate_Hz", "50000000"},
        {"BETRIEBSART", "Oversampling", "1"},
        {"BETRIEBSART", "Messpunkt_Offset", "10"},
        {"BETRIEBSART", "Betriebsart", "0"},
        {"BETRIEBSART", "Verstelldelay", "500"},
        {"BETRIEBSART", "Timerdelay", "200"},
        {"BETRIEBSART", "Automatik_autoinc", "nein"},
        {"BETRIEBSART", "Automatik_IncWert", "10"},
        {"BETRIEBSART", "Automatik_StartWert", "10"},
        {"BETRIEBSART", "Automatik_MaxStrom", "10"},
        {"BETRIEBSART", "Transfer_IncWert", "5"},
        {"BETRIEBSART", "Transfer_StartWert", "100"},
        {"BETRIEBSART", "Transfer_MaxStrom", "400"},
        {"BETRIEBSART", "Transfer_Spannung", "1"},
        {"BETRIEBSART", "MessbereichV", "3"},
        {"CHARTEINSTELLUNGEN", "Farbe_00", "255"},
        {"CHARTEINSTELLUNGEN", "Farbe_01", "65535"},
        {"CHARTEINSTELLUNGEN", "Farbe_17", "65280"},
        {"CHARTEINSTELLUNGEN", "Transfer_abbrechen_STrom", "nein"},
        {"CHARTEINSTELLUNGEN", "FarbeCursor", "65535"},
        {"CHARTEINSTELLUNGEN", "Farbeansteigend", "0"},
        {"CHARTEINSTELLUNGEN", "Farbeabfallend", "0"},
        {"CHARTEINSTELLUNGEN", "FarbeVSkala", "0"},
        {"CHARTEINSTELLUNGEN", "FarbeVgSkala", "0"},
        {"CHARTEINSTELLUNGEN", "FarbeASkala", "0"},
        {"CHARTEINSTELLUNGEN", "FarbeTSkala", "0"},
        {"CHARTEINSTELLUNGEN", "Farbescope", "16777215"},
        {"CHARTEINSTELLUNGEN", "FarbeWall", "8421504"},
        {"CHARTEINSTELLUNGEN", "Schussanzeige_manuell", "nein"},
        {"CHARTEINSTELLUNGEN", "Schussanzeige_oc", "nein"},
        {"CHARTEINSTELLUNGEN", "Schussanzeige_tc", "nein"},
        {"CHARTEINSTELLUNGEN", "FarbeaKennlinie", "65535"},
        {"FEHLERCODES", "E0", "Fehlertext_0"},
        {"FEHLERCODES", "E9", "Fehlertext_9"},
        {"COMPORT", "Port", "COM1"},
        {"COMPORT", "Baudrate", "57600"},
        {"COMPORT", "Datenbits", "8"},
        {"COMPORT", "Stopbits", "1"},
        {"COMPORT", "Parity", "n"},
        {"COMPORT", "MGAdresse", "a"},
        {"SCALE_A", "Range_00", "200 A"},
        {"SCALE_A", "SkalaMax_00", "200"},
        {"SCALE_A", "Einheit_00", "A"},
        {"SCALE_A", "Ticks_00", "20"},
        {"SCALE_A", "Format_00", "#0.0"},
        {"SCALE_A", "Format_04", "#0"},
        {"SCALE_V", "Range_04", "20 V"},
        {"SCALE_V", "Ticks_00", "0,1"},
        {"SCALE_V", "Format_03", "#0.00"},
        {"SCALE_VG", "Range", "20 V"},
        {"SCALE_VG", "SkalaMax", "20"},
        {"SCALE_VG", "Einheit", "V"},
        {"SCALE_VG", "Ticks", "2"},
        {"SCALE_VG", "Format", "#0.00"},
        {"ADC_A", "DC", "1"},
        {"ADC_A", "Scale_00", "8"},
        {"ADC_A", "Scale_03", "11"},
        {"ADC_V", "DC", "1"},
        {"ADC_V", "Scale_00", "1"},
        {"ADC_V", "Scale_03", "4"},
        {"ADC_VG", "DC", "1"},
        {"EINGABEBEREICH", "EDITGATESTROM_Max", "5000"},
        {"EINGABEBEREICH", "EDITGATESTROM_Min", "10"},
        {"EINGABEBEREICH", "EDITGATESTROM_Inc", "1"},
        {"EINGABEBEREICH", "EDITGATESTROM_Default", "100"},
        {"EINGABEBEREICH", "EDITGATESPANNUNG_Min", "-20"},
        {"EINGABEBEREICH", "EDITGATESPANNUNG_Inc", "0,1"},
        {"EINGABEBEREICH", "EDITLASTSTROM_Max", "5000"},
        {"EINGABEBEREICH", "EDITSPANNUNG_T_Default", "1"},
        {"EINGABEBEREICH", "EDITMAXSTROM_T_Default", "400"},
    };
    for (const auto& e : expected) {
        const QString section = QString::fromLatin1(e.section), key = QString::fromLatin1(e.key);
        EXPECT_TRUE(ini->ValueExists(section, key)) << e.section << "/" << e.key;
        EXPECT_EQ(ini->ReadString(section, key, QStringLiteral("<missing>")), QString::fromUtf8(e.value))
            << e.section << "/" << e.key;
    }
    // Every series and every scale row, not just the samples above.
    for (int i = 0; i < ChartSeriesCount; ++i)
        EXPECT_TRUE(ini->ValueExists(QStringLiteral("CHARTEINSTELLUNGEN"), QStringLiteral("Farbe_") + Nn(i))) << i;
    for (int r = 0; r < ScaleRowCount; ++r)
        for (const char* k : {"Range_", "SkalaMax_", "Einheit_", "Ticks_", "Format_"})
            for (const char* sec : {"SCALE_A", "SCALE_V"})
                EXPECT_TRUE(ini->ValueExists(QString::fromLatin1(sec), QString::fromLatin1(k) + Nn(r)))
                    << sec << k << r;
    for (const TSpinEditDesign& design : SpinEdits)
        for (const char* suffix : {"_Max", "_Min", "_Inc", "_Default"})
            EXPECT_TRUE(ini->ValueExists(QStringLiteral("EINGABEBEREICH"),
                                         QString::fromLatin1(design.Name).toUpper() + QString::fromLatin1(suffix)))
                << design.Name << suffix;
    // Every key of the table, with the value the window starts from.
    TMainSettings designed;
    designed.LetzterVersuchsPfad = QStringLiteral("/data/20261214");
    for (const TSettingKey& key : SettingKeys())
        for (int i = 0; i < key.Count; ++i) {
            if (key.Present && !key.Present(designed))
                continue;
            const QString section = QString::fromLatin1(key.Section).toUpper();
            const QString name = QString::fromLatin1(key.Key) + (key.Count > 1 ? Nn(i) : QString());
            SCOPED_TRACE((section + u'/' + name).toStdString());
            ASSERT_TRUE(ini->ValueExists(section, name));
            if (!beforeTheWindow->ValueExists(section, name)) {
                EXPECT_EQ(ini->ReadString(section, name, {}), StoredText(key.Place(designed, i)));
            }
        }
    // Names are stored only with the switch on; the calibration only at shutdown.
    EXPECT_FALSE(ini->ValueExists(QStringLiteral("CHARTEINSTELLUNGEN"), QStringLiteral("Name_00")));
    EXPECT_FALSE(ini->SectionExists(QStringLiteral("KALIBRIERWERTE")));
}

TEST_F(MainSettingsTest, StoredValuesAreRead)
{
    Start("[PROGRAMM]\r\nLetzterVersuchsPfad=  C:\\Messungen\\Versuch_mit_einem_sehr_langen_Namen_123  \r\n"
          "[BETRIEBSART]\r\nKennliniennamenspeichern=ja\r\nMessbereichV=7\r\nBetriebsart=2\r\n"
          "[CHARTEINSTELLUNGEN]\r\nName_03=Probe A\r\nFarbe_03=123\r\n");
    const TMainSettings s = ReadAll();
    EXPECT_EQ(s.Testpfad, "C:\\Messungen");
    EXPECT_EQ(s.Testname, "Versuch_mit_einem_sehr_langen_");
    EXPECT_EQ(s.ChartSeries[3].Title, "Probe A");
    EXPECT_EQ(s.ChartSeries[3].Color, 123u);
    EXPECT_EQ(s.ChartSeries[4].Title, "trace03");
    EXPECT_EQ(s.MessbereichV, 3);  // 7 selects the 20 V range
    EXPECT_EQ(s.Betriebsart, 2);
}

TEST_F(MainSettingsTest, VoltageRangeIsLimited)
{
    Start("[BETRIEBSART]\r\nMessbereichV=-1\r\n");
    EXPECT_EQ(ReadAll().MessbereichV, 0);
}

// A number typed into the file beyond what the program can use reads as the
// nearest bound of its range, and the file keeps what it holds.
TEST_F(MainSettingsTest, NumbersOutOfRangeAreKeptWithinTheirRanges)
{
    const struct {
        const char* section;
        const char* key;
        const char* stored;
        double (*taken)(const TMainSettings&);
        double expected;
    } cases[] = {
        // The edits hold their values within their ranges.
        {"BETRIEBSART", "LastStrom", "99999999999", [](const TMainSettings& s) { return s.Pulse.LastStrom; }, 5000},
        {"BETRIEBSART", "Gatespannung", "-1E300", [](const TMainSettings& s) { return s.Pulse.GateSpannung; }, -20},
        {"BETRIEBSART", "GateStrom", "-5", [](const TMainSettings& s) { return s.Pulse.GateStrom; }, 10},
        {"BETRIEBSART", "Lastdauer", "2147483647", [](const TMainSettings& s) { return s.Pulse.Lastdauer; }, 4000},
        {"BETRIEBSART", "Messrate", "0", [](const TMainSettings& s) { return s.Pulse.Messrate; }, 100},
        {"BETRIEBSART", "Automatik_IncWert", "1E20", [](const TMainSettings& s) { return s.Series.Automatik_IncWert; },
         5000},
        {"BETRIEBSART", "Transfer_Spannung", "-3", [](const TMainSettings& s) { return s.Series.Transfer_Spannung; },
         1},
        {"BETRIEBSART", "TriggerOffset", "-2147483648",
         [](const TMainSettings& s) { return double(s.Acquisition.TriggerOffset); }, 0},
        {"BETRIEBSART", "SampleTime_ns", "-1",
         [](const TMainSettings& s) { return double(s.Acquisition.SampleTime_ns); }, 1},
        // Taken as the unsigned number it is: above every instrument's
        // highest frequency, which then stands in its place.
        {"BETRIEBSART", "Samplerate_Hz", "-50000000",
         [](const TMainSettings& s) { return double(s.Acquisition.Samplerate_Hz); }, 4244967296.0},
        {"BETRIEBSART", "Oversampling", "0", [](const TMainSettings& s) { return double(s.Acquisition.Oversampling); },
         1},
        {"BETRIEBSART", "Messpunkt_Offset", "-2147483648",
         [](const TMainSettings& s) { return double(s.Acquisition.Messpunkt_Offset); }, -1000000},
        {"BETRIEBSART", "Betriebsart", "7", [](const TMainSettings& s) { return double(s.Betriebsart); }, 2},
        {"BETRIEBSART", "Verstelldelay", "-1", [](const TMainSettings& s) { return double(s.Verstelldelay); }, 1},
        {"BETRIEBSART", "Timerdelay", "2147483647", [](const TMainSettings& s) { return double(s.Timerdelay); }, 60000},
        {"SCALE_A", "SkalaMax_00", "-5", [](const TMainSettings& s) { return s.Scales.Scale_A[0].SkalaMax; }, 1e-6},
        {"SCALE_V", "Ticks_01", "0", [](const TMainSettings& s) { return s.Scales.Scale_V[1].Ticks; }, 0.002},
        // A step of nothing or less is no step: the designed one stays.
        {"EINGABEBEREICH", "EDITGATESPANNUNG_Inc", "-1", [](const TMainSettings& s) { return s.InputRanges[1].Step; },
         0.1},
        {"EINGABEBEREICH", "EDITLASTDAUER_Inc", "0", [](const TMainSettings& s) { return s.InputRanges[3].Step; }, 10},
    };
    QByteArray file;
    for (const auto& c : cases)
        file += QByteArray("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n";
    Start(file);
    const TMainSettings s = ReadAll();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_DOUBLE_EQ(c.taken(s), c.expected);
    }
    const auto ini = Saved();
    EXPECT_EQ(ini->ReadString(QStringLiteral("BETRIEBSART"), QStringLiteral("LastStrom"), {}),
              QStringLiteral("99999999999"));
}

// Section Eingabebereich as the settings give it: the range may narrow or
// widen the designed one, MaximalStrom is the current edits' maximum however
// large, and NAME_Default is the edit's value over the stored one.
TEST_F(MainSettingsTest, InputRangesAndDefaultsAreTakenAsStored)
{
    const struct {
        const char* file;
        std::size_t edit;
        TSpinRange expected;
    } cases[] = {
        {"[BETRIEBSART]\r\nLastdauer=100\r\n[EINGABEBEREICH]\r\nEDITLASTDAUER_Min=50\r\n", 3, {50, 4000, 10, 100}},
        {"[EINGABEBEREICH]\r\nEDITGATESTROM_Max=8000\r\nEDITGATESTROM_Default=7000\r\n", 0, {10, 8000, 1, 7000}},
        {"[BETRIEBSART]\r\nMaximalStrom=8000\r\nLastStrom=7500,5\r\n", 2, {10, 8000, 0.1, 7500.5}},
        {"[BETRIEBSART]\r\nMaximalStrom=8000\r\nTransfer_MaxStrom=6000\r\n", 10, {10, 8000, 1, 6000}},
        // The administrator's start value wins over the value stored last time.
        {"[BETRIEBSART]\r\nGateStrom=250\r\n[EINGABEBEREICH]\r\nEDITGATESTROM_Default=900\r\n", 0, {10, 5000, 1, 900}},
        {"[BETRIEBSART]\r\nTransfer_Spannung=7,5\r\n[EINGABEBEREICH]\r\nEDITSPANNUNG_T_Default=3\r\n",
         11,
         {1, 20, 0.1, 3}},
        // Without a start value of its own the stored value stands.
        {"[BETRIEBSART]\r\nLastdauer=700\r\n", 3, {500, 4000, 10, 700}},
        // Held within the range, as the edit holds it; a minimum above the
        // maximum leaves the edit that one value.
        {"[EINGABEBEREICH]\r\nEDITLASTDAUER_Default=1500\r\nEDITLASTDAUER_Max=1000\r\n", 3, {500, 1000, 10, 1000}},
        {"[EINGABEBEREICH]\r\nEDITGATESTROM_Min=9000\r\n", 0, {9000, 9000, 1, 9000}},
        {"[EINGABEBEREICH]\r\nEDITGATESPANNUNG_Inc=0,05\r\n", 1, {-20, 20, 0.05, 1}},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        zv::CloseSettings();
        WriteIni(c.file);
        TMainSettings s = ReadAll();
        const TSpinRange& r = s.InputRanges[c.edit];
        EXPECT_DOUBLE_EQ(r.Minimum, c.expected.Minimum);
        EXPECT_DOUBLE_EQ(r.Maximum, c.expected.Maximum);
        EXPECT_DOUBLE_EQ(r.Step, c.expected.Step);
        EXPECT_DOUBLE_EQ(r.Value, c.expected.Value);
    }
}

// Only the conversions into the device's command fields are bounded: a
// current the settings allow beyond what a field holds goes out as the
// field's largest number, never as a wrapped one.
TEST_F(MainSettingsTest, HugeStoredCurrentsReachTheCommandBounded)
{
    Start("[BETRIEBSART]\r\nMaximalStrom=99999999999\r\nLastStrom=99999999999\r\nGateStrom=2147483647\r\n"
          "[EINGABEBEREICH]\r\nEDITGATESTROM_Max=2147483647\r\n");
    const TMainSettings s = ReadAll();
    EXPECT_DOUBLE_EQ(s.MaximalStrom, 99999999999.0);
    const TSpinRange& load = s.InputRanges[2];
    EXPECT_DOUBLE_EQ(load.Maximum, 2147483647.0);  // an integer key: the largest it holds
    TPulseEdits shown = s.Pulse;
    shown.LastStrom = load.Value;
    shown.GateStrom = s.InputRanges[0].Value;
    TPulseState state;
    EXPECT_EQ(PreparePulseParameters(TOperatingMode::Manual, shown, state),
              QStringLiteral("P2147483647,500,2147483647,100"));
}

TEST_F(MainSettingsTest, ShutdownWritesItsKeysAndNoOthers)
{
    Start("[PROGRAMM]\r\nEndeOhneSpeichern=nein\r\n[BETRIEBSART]\r\nKennliniennamenspeichern=ja\r\n");
    TMainSettings s = ReadAll();
    const TMainSettings atStart = s;
    ASSERT_TRUE(s.Kennliniennamenspeichern);
    s.ChartSeries[5].Title = QStringLiteral("Probe B");
    s.ChartSeries[5].Color = 4711;
    s.Acquisition.Triggersource = 2;
    s.Acquisition.Samplerate_Hz = 25000000;
    s.Acquisition.Oversampling = 4;
    s.UseCursor = false;
    s.SpeichernalsJPG = false;
    s.Colors.FarbeCursor = 1;
    s.Colors.Farbeansteigend = 2;
    s.Colors.Schussanzeige_tc = true;
    s.Betriebsart = 1;
    s.Series.Automatik_IncWert = 12.345;
    s.Series.Transfer_Spannung = 2.5;
    s.Calibration.ADC_V[2] = {4, 3, 0.01234, 10.56789};
    s.Calibration.ADC_A[1] = {8, 9, 0.25, 201.26};
    s.Calibration.Gate = {8, 0, -0.5, 19.99996};
    s.MessbereichV = 1;
    s.AutoTraceInc = true;
    // Not written at shutdown.
    s.EndeOhneSpeichern = true;
    s.Verstelldelay = 10;
    s.Pulse.GateStrom = 999;
    WriteShutdownSettings(s, atStart);

    const auto ini = Saved();
    const auto value = [&](const char* section, const char* key) {
        return ini->ReadString(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<missing>"));
    };
    EXPECT_EQ(value("CHARTEINSTELLUNGEN", "Name_05"), "Probe B");
    EXPECT_EQ(value("CHARTEINSTELLUNGEN", "Name_00"), "Schussbild");
    EXPECT_EQ(value("CHARTEINSTELLUNGEN", "Farbe_05"), "4711");
    EXPECT_EQ(value("BETRIEBSART", "TriggerSource"), "2");
    EXPECT_EQ(value("BETRIEBSART", "Samplerate_Hz"), "25000000");
    EXPECT_EQ(value("BETRIEBSART", "oversampling"), "4");
    EXPECT_EQ(value("PROGRAMM", "UseCursor"), "nein");
    EXPECT_EQ(value("PROGRAMM", "SpeichernalsJPG"), "nein");
    EXPECT_EQ(value("CHARTEINSTELLUNGEN", "FarbeCursor"), "1");
    EXPECT_EQ(value("CHARTEINSTELLUNGEN", "Farbeansteigend"), "2");
    EXPECT_EQ(value("CHARTEINSTELLUNGEN", "Schussanzeige_tc"), "ja");
    EXPECT_EQ(value("BETRIEBSART", "Betriebsart"), "1");
    EXPECT_EQ(value("BETRIEBSART", "Automatik_IncWert"), "12,35");
    EXPECT_EQ(value("BETRIEBSART", "Transfer_Spannung"), "2,50");
    EXPECT_EQ(value("KALIBRIERWERTE", "ADC_V2_Fullrange"), "10,5679");
    EXPECT_EQ(value("KALIBRIERWERTE", "ADC_V2_Offset"), "0,0123");
    EXPECT_EQ(value("KALIBRIERWERTE", "ADC_A1_Fullrange"), "201,3");
    EXPECT_EQ(value("KALIBRIERWERTE", "ADC_A1_Offset"), "0,3");
    EXPECT_EQ(value("KALIBRIERWERTE", "ADC_Vg_Fullrange"), "20,0000");
    EXPECT_EQ(value("KALIBRIERWERTE", "ADC_Vg_Offset"), "-0,5000");
    EXPECT_EQ(ini->ReadSection(QStringLiteral("KALIBRIERWERTE")).size(), 18);
    EXPECT_EQ(value("BETRIEBSART", "MessbereichV"), "1");
    EXPECT_EQ(value("PROGRAMM", "AutoTraceInc"), "ja");
    EXPECT_EQ(value("PROGRAMM", "EndeOhneSpeichern"), "nein");
    EXPECT_EQ(value("BETRIEBSART", "Verstelldelay"), "500");
    EXPECT_EQ(value("BETRIEBSART", "GateStrom"), "100");

    // The next start finds the values again.
    TMainSettings again = ReadAll();
    EXPECT_EQ(again.ChartSeries[5], s.ChartSeries[5]);
    EXPECT_EQ(again.Colors, s.Colors);
    EXPECT_EQ(again.AutoTraceInc, true);
    EXPECT_EQ(again.UseCursor, false);
}

// Each key the program writes lands on the key the start read and created,
// with a value that reads back as written; nothing is written to a key of
// its own (the calibration record and the curve number shown aside).
TEST_F(MainSettingsTest, EveryWriteLandsOnTheKeyTheStartReads)
{
    Start("[BETRIEBSART]\r\nKennliniennamenspeichern=ja\r\n");  // so the titles are read and written too
    const TMainSettings atStart = ReadAll();
    const auto keysAtStart = Saved();

    TMainSettings changed = atStart;
    for (const TSettingKey& key : SettingKeys()) {
        if (key.Writes == NotWritten)
            continue;
        for (int i = 0; i < key.Count; ++i)
            Change(key.Place(changed, i));
    }
    WriteShutdownSettings(changed, atStart);
    WriteKeys(changed, WithPulse | AfterSetup);
    WriteAutoloeschen(!atStart.Autoloeschen);
    WriteMessbereichV(1);
    WriteLastTest(QStringLiteral("/data/Lauf 2"), 3);

    const auto written = Saved();
    for (const QString& section : written->ReadSections()) {
        if (section == QStringLiteral("KALIBRIERWERTE"))
            continue;
        for (const QString& name : written->ReadSection(section))
            EXPECT_TRUE(keysAtStart->ValueExists(section, name) || name == QStringLiteral("LetzteVersuchsNr"))
                << "a key of its own: " << section.toStdString() << "/" << name.toStdString();
    }

    // Without Eingabebereich, whose start values would stand over the edits' stored ones.
    TMainSettings again;
    ReadMainSettings(again, QStringLiteral("/data"), QStringLiteral("20261214"));
    for (const TSettingKey& key : SettingKeys()) {
        if (key.Writes == NotWritten)
            continue;
        for (int i = 0; i < key.Count; ++i)
            EXPECT_TRUE(SameValue(key.Place(again, i), key.Place(changed, i))) << key.Key << " " << i;
    }
    EXPECT_EQ(again.LetzterVersuchsPfad, QStringLiteral("/data/Lauf 2"));
    EXPECT_EQ(again.Autoloeschen, !atStart.Autoloeschen);
}

// The shutdown writes some eighty keys; the settings file is saved once for
// all of them, however large it is.
TEST_F(MainSettingsTest, TheShutdownSavesTheFileOnce)
{
    Start("[PROGRAMM]\r\nNotiz=" + QByteArray(1 << 20, 'x') + "\r\n");
    TMainSettings s = ReadAll();
    const TMainSettings atStart = s;
    zv::CloseSettings();
    s.Colors.FarbeCursor = 1;
    s.Betriebsart = 2;
    int saves = 0;
    platform::testing::SetBeforeCommitHook([&](const QString&) { ++saves; });
    WriteShutdownSettings(s, atStart);
    platform::testing::SetBeforeCommitHook({});
    EXPECT_EQ(saves, 1);
    const auto ini = Saved();
    EXPECT_EQ(ini->ReadString(QStringLiteral("CHARTEINSTELLUNGEN"), QStringLiteral("FarbeCursor"), {}), "1");
    EXPECT_EQ(ini->ReadString(QStringLiteral("KALIBRIERWERTE"), QStringLiteral("ADC_Vg_Offset"), {}), "0,0000");
}

// The keys written while the window runs, each as the operator changes it,
// and the window's bounds.
TEST_F(MainSettingsTest, WritesWhileRunningAndTheWindowsBounds)
{
    Start("[FORMS]\r\nFOGX514.bounds=200,100,2100,1200\r\n");
    EXPECT_EQ(ReadMainWindowBounds({0, 0, 640, 480}), (zv::TBounds{200, 100, 2100, 1200}));
    WriteAutoloeschen(false);
    WriteMessbereichV(1);
    WriteMainWindowBounds({10, 20, 810, 620});
    const auto ini = Saved();
    const auto value = [&](const char* section, const char* key) {
        return ini->ReadString(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<missing>"));
    };
    EXPECT_EQ(value("PROGRAMM", "Autoloeschen"), "nein");
    EXPECT_EQ(value("BETRIEBSART", "MessbereichV"), "1");
    EXPECT_EQ(value("FORMS", "FoGx514.bounds"), "10,20,810,620");
}
