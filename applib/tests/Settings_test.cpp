#include "AppFixture.h"

#include "MemIniFile.h"
#include "VariableRegistry.h"
#include "ZVLIB_INI.h"
#include "ZVLIB_STR.h"

#include <QFileInfo>

#include <cmath>
#include <optional>
#include <variant>

using namespace zv;

namespace {

class SettingsTest : public zvtest::AppFixture {
protected:
    // Opens the settings object, puts `stored` under PROGRAMM/Key (missing when
    // empty optional) and removes the file, so that a save shows as the file reappearing.
    void Prepare(const std::optional<QString>& stored)
    {
        ApplyIniUpdates();
        ASSERT_TRUE(SettingsIni);
        SettingsIni->DeleteKey(QStringLiteral("PROGRAMM"), QStringLiteral("Key"));
        if (stored)
            SettingsIni->WriteString(QStringLiteral("PROGRAMM"), QStringLiteral("Key"), *stored);
        QFile::remove(IniPath());
        ASSERT_FALSE(QFileInfo::exists(IniPath()));
    }

    bool Saved() const { return QFileInfo::exists(IniPath()); }

    QString SavedValue() const
    {
        platform::TMemIniFile reread(IniPath());
        return reread.ReadString(QStringLiteral("PROGRAMM"), QStringLiteral("Key"), QStringLiteral("<missing>"));
    }
};

struct ReaderCase {
    const char* name;
    std::optional<QString> stored;
    std::variant<QString, int, bool, double> def;
    std::variant<QString, int, bool, double> expected;
    std::optional<QString> savedAs;  // nothing: the file is not saved
};

TEST_F(SettingsTest, ReadersWriteBackByTheirRules)
{
    Start();
    const ReaderCase cases[] = {
        {"missing text, empty default", std::nullopt, QString(), QString(), std::nullopt},
        {"missing text", std::nullopt, QString("abc"), QString("abc"), QString("abc")},
        {"empty text", QString(""), QString("abc"), QString(""), std::nullopt},
        {"text equal but for case", QString("ABC"), QString("abc"), QString("ABC"), QString("ABC")},
        {"other text", QString("xyz"), QString("abc"), QString("xyz"), std::nullopt},
        {"integer with zeros", QString("007"), 7, 7, std::nullopt},
        {"integer repaired", QString("7x"), 7, 7, QString("7")},
        {"empty integer", QString(""), 7, 7, QString("7")},
        {"missing integer", std::nullopt, 7, 7, QString("7")},
        {"integer at default", QString("7"), 7, 7, QString("7")},
        {"other integer", QString("-12"), 7, -12, std::nullopt},
        {"empty boolean", QString(""), true, false, std::nullopt},
        {"missing boolean", std::nullopt, true, true, QString("ja")},
        {"true word", QString(" Aktiv "), false, true, std::nullopt},
        {"no true word", QString("J"), true, false, std::nullopt},
        {"float with point", QString("1.5"), 2.0, 1.5, std::nullopt},
        {"float with comma", QString("1,5"), 2.0, 1.5, std::nullopt},
        {"float with unit", QString("12 mm"), 2.0, 12.0, std::nullopt},
        {"float with two separators", QString("1.234,5"), 2.0, 2.0, std::nullopt},
        {"float with exponent", QString("1E20"), 2.0, 1e20, std::nullopt},
        {"empty float", QString(""), 2.0, 0.0, std::nullopt},
        {"missing float", std::nullopt, 0.5, 0.5, QString("0,5")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(c.stored);
        const QString section = QStringLiteral("Programm");
        const QString key = QStringLiteral("Key");
        std::visit(
            [&](const auto& def) {
                using T = std::decay_t<decltype(def)>;
                const T expected = std::get<T>(c.expected);
                if constexpr (std::is_same_v<T, QString>)
                    EXPECT_EQ(ReadSettingString(section, key, def), expected);
                else if constexpr (std::is_same_v<T, int>)
                    EXPECT_EQ(ReadSettingInt(section, key, def), expected);
                else if constexpr (std::is_same_v<T, bool>)
                    EXPECT_EQ(ReadSettingBool(section, key, def), expected);
                else
                    EXPECT_DOUBLE_EQ(ReadSettingFloat(section, key, def), expected);
                EXPECT_EQ(VariableRegistry().Value(QStringLiteral("PROGRAMM.Key")), QVariant::fromValue(expected));
            },
            c.def);
        EXPECT_EQ(Saved(), c.savedAs.has_value());
        if (c.savedAs && Saved()) {
            EXPECT_EQ(SavedValue(), *c.savedAs);
        }
    }
}

TEST_F(SettingsTest, WritersSaveAtOnceInUpperCaseSections)
{
    Start();
    WriteSettingFloat(QStringLiteral("Messung"), QStringLiteral("Faktor"), 2, 0.5);
    WriteSettingInt(QStringLiteral("messung"), QStringLiteral("Anzahl"), -3);
    WriteSettingBool(QStringLiteral("Messung"), QStringLiteral("Aktiv"), true);
    WriteSettingString(QStringLiteral("Messung"), QStringLiteral("Name"), QStringLiteral("Kennlinie 1"));

    platform::TMemIniFile file(IniPath());
    EXPECT_TRUE(file.ReadSections().contains(QStringLiteral("MESSUNG")));
    EXPECT_EQ(file.ReadString("MESSUNG", "Faktor", {}), QStringLiteral("0,50"));
    EXPECT_EQ(file.ReadString("MESSUNG", "Anzahl", {}), QStringLiteral("-3"));
    EXPECT_EQ(file.ReadString("MESSUNG", "Aktiv", {}), QStringLiteral("ja"));
    EXPECT_EQ(file.ReadString("MESSUNG", "Name", {}), QStringLiteral("Kennlinie 1"));
    EXPECT_EQ(ReadSettingString(QStringLiteral("programm"), QStringLiteral("CSV_Dateierweiterung"), {}),
              QStringLiteral("csv"));
}

TEST_F(SettingsTest, ConfiguredTrueWordThatIsNoTrueWordReadsFalse)
{
    Start("[String_Constants]\r\nWahr_String=J\r\n");
    WriteSettingBool(QStringLiteral("Test"), QStringLiteral("Flag"), true);
    EXPECT_EQ(platform::TMemIniFile(IniPath()).ReadString("TEST", "Flag", {}), QStringLiteral("J"));
    EXPECT_FALSE(ReadSettingBool(QStringLiteral("Test"), QStringLiteral("Flag"), false));
}

TEST_F(SettingsTest, StartUpWritesItsBooleansWithTheEnglishWordsAndLaterOnesLocalized)
{
    Start();
    platform::TMemIniFile file(IniPath());
    EXPECT_EQ(file.ReadString("PROGRAMM", "DebugModus", {}), QStringLiteral("false"));
    EXPECT_EQ(file.ReadString("PROGRAMM", "COM_Logging", {}), QStringLiteral("true"));
    EXPECT_EQ(file.ReadString("PROGRAMM", "Localized_Boolean", {}), QStringLiteral("true"));
    EXPECT_TRUE(ReadSettingBool(QStringLiteral("Programm"), QStringLiteral("Neu"), true));
    EXPECT_EQ(platform::TMemIniFile(IniPath()).ReadString("PROGRAMM", "Neu", {}), QStringLiteral("ja"));
}

TEST_F(SettingsTest, FormBounds)
{
    Start("[FORMS]\r\nFOGX514.bounds=10,20,810,620\r\nFOFLAT.bounds=10,20,810,20\r\n");
    const TBounds current{1, 2, 301, 202};
    EXPECT_EQ(ReadFormBounds(QStringLiteral("FoGx514"), current), (TBounds{10, 20, 810, 620}));
    // Nothing stored, or a rectangle without area: the window keeps its current bounds.
    EXPECT_EQ(ReadFormBounds(QStringLiteral("Fo Äbc"), current), current);
    EXPECT_EQ(ReadFormBounds(QStringLiteral("FoFlat"), current), current);
    EXPECT_EQ(platform::TMemIniFile(IniPath()).ReadString("FORMS", "FOAEBC.bounds", {}), QStringLiteral("0,0,0,0"));

    WriteFormBounds(QStringLiteral("Fo Äbc"), TBounds{5, 6, 105, 206});
    EXPECT_EQ(platform::TMemIniFile(IniPath()).ReadString("FORMS", "FOAEBC.bounds", {}), QStringLiteral("5,6,105,206"));
    EXPECT_EQ(ReadFormBounds(QStringLiteral("Fo Äbc"), current), (TBounds{5, 6, 105, 206}));
}

TEST_F(SettingsTest, IniDefaultReadersWorkOnAnyObjectWithoutTheRegistry)
{
    Start();
    platform::TMemIniFile other(dir.path() + QStringLiteral("/other.ini"));
    other.WriteString("S", "Text", "  abc  ");
    other.WriteString("S", "Num", "x");
    EXPECT_EQ(ReadIniStringDefault(&other, "S", "Text", "ABC"), QStringLiteral("abc"));
    EXPECT_EQ(other.ReadString("S", "Text", {}), QStringLiteral("abc"));
    EXPECT_EQ(ReadIniIntDefault(&other, "S", "Num", 5), 5);
    EXPECT_EQ(other.ReadString("S", "Num", {}), QStringLiteral("5"));
    EXPECT_EQ(ReadIniIntDefault(nullptr, "S", "Num", 9), 9);
    EXPECT_FALSE(VariableRegistry().Contains(QStringLiteral("S.Text")));
}

}  // namespace

namespace {

TEST_F(SettingsTest, TextsOutsideTheWindowsCodePageSurviveASave)
{
    Start();
    WriteSettingString(QStringLiteral("Path"), QStringLiteral("Messordner"), QStringLiteral("/daten/Měření"));
    WriteSettingString(QStringLiteral("Path"), QStringLiteral("Ablage"), QStringLiteral("/daten/Grün"));
    CloseSettings();
    EXPECT_EQ(ReadSettingString(QStringLiteral("Path"), QStringLiteral("Messordner"), {}),
              QStringLiteral("/daten/Měření"));
    EXPECT_EQ(ReadSettingString(QStringLiteral("Path"), QStringLiteral("Ablage"), {}), QStringLiteral("/daten/Grün"));
}

TEST_F(SettingsTest, WindowsCodePageTextIsStillWrittenAsTheWindowsProgramWritesIt)
{
    Start();
    WriteSettingString(QStringLiteral("Path"), QStringLiteral("Ablage"), QStringLiteral("/daten/Grün"));
    QFile f(IniPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("Ablage=/daten/Gr\xfcn\r\n"));
}

}  // namespace
