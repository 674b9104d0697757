/*
 * Checks how the settings readers and writers treat the settings file: which reads write a default
 * or repaired text back and so save, how numbers, booleans and section names are written, how
 * window bounds are keyed and limited, and how a TSettingsBatch holds saves back. Each test first
 * calls Start from the fixture. SettingsTest then prepares the single key PROGRAMM/Key and deletes
 * the file, so a save shows only as the file existing again. SaveCounter hooks the file writer's
 * commit step to count the saves that reach the disk and the bytes they write.
 */
#include "applib/tests/AppFixture.h"

#include "applib/VariableRegistry.h"
#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_STR.h"
#include "platform/MemIniFile.h"
#include "platform/TextFile.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>
#include <optional>
#include <variant>

using namespace zv;

namespace {

// The readers are called with the section spelled "Programm" while the file and the registry use
// PROGRAMM, so every reader case also checks that section names match regardless of case.
class SettingsTest : public zvtest::AppFixture {
protected:
    // Opens the settings object, puts `stored` under PROGRAMM/Key (missing when
    // empty optional) and removes the file, so that a save shows as the file reappearing.
    void Prepare(const std::optional<QString>& stored)
    {
        ApplyIniUpdates();
        ASSERT_TRUE(SettingsIni);
        // Deleting first keeps each case apart from the one before it, since a case with no stored
        // text must find the key missing.
        SettingsIni->DeleteKey(QStringLiteral("PROGRAMM"), QStringLiteral("Key"));
        if (stored)
            SettingsIni->WriteString(QStringLiteral("PROGRAMM"), QStringLiteral("Key"), *stored);
        // Only the disk copy goes; the open settings object still holds the key, so the file comes
        // back only if the reader under test writes.
        QFile::remove(IniPath());
        ASSERT_FALSE(QFileInfo::exists(IniPath()));
    }

    // Existence is the only sign here, so a save that rewrites identical text counts the same as
    // one that changes it.
    bool Saved() const { return QFileInfo::exists(IniPath()); }

    QString SavedValue() const
    {
        // A fresh object reads what is on disk rather than what the open settings object holds;
        // "<missing>" marks a key the save did not contain.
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
    // Examples from the table: stored "7x" is no integer, so the reader returns the default 7 and
    // writes "7" back; "007" reads as 7 but its text is left, so nothing is saved; a missing float
    // with default 0.5 is written as "0,5"; "1.234,5" has two separators and yields the default
    // 2.0 without a save; an empty boolean reads false and is not repaired.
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
        // std::visit calls the lambda with the alternative that def holds; the generic lambda is
        // instantiated per type, and if constexpr keeps only the reader for that type in each
        // instantiation.
        std::visit(
            [&](const auto& def) {
                using T = std::decay_t<decltype(def)>;
                // std::get<T> throws std::bad_variant_access when a row's expected value holds
                // another type than its default, so both must be given as the same type, e.g. 2.0
                // rather than 2 in a float row.
                const T expected = std::get<T>(c.expected);
                if constexpr (std::is_same_v<T, QString>)
                    EXPECT_EQ(ReadSettingString(section, key, def), expected);
                else if constexpr (std::is_same_v<T, int>)
                    EXPECT_EQ(ReadSettingInt(section, key, def), expected);
                else if constexpr (std::is_same_v<T, bool>)
                    EXPECT_EQ(ReadSettingBool(section, key, def), expected);
                else
                    EXPECT_DOUBLE_EQ(ReadSettingFloat(section, key, def), expected);
                // Every reader also stores its result in the variable registry under the
                // upper-case section name, as a QVariant of the reader's own type.
                EXPECT_EQ(VariableRegistry().Value(QStringLiteral("PROGRAMM.Key")), QVariant::fromValue(expected));
            },
            c.def);
        // Both directions count: a save where the row expects none fails here just as a missing
        // one does.
        EXPECT_EQ(Saved(), c.savedAs.has_value());
        // The reread is skipped when there is no file, so a missing save is reported only once, by
        // the check above.
        if (c.savedAs && Saved()) {
            EXPECT_EQ(SavedValue(), *c.savedAs);
        }
    }
}

TEST_F(SettingsTest, WritersSaveAtOnceInUpperCaseSections)
{
    Start();
    // The argument 2 sets the digits after the separator, as the saved "0,50" shows: 0.5 written
    // with two decimals and a comma.
    WriteSettingFloat(QStringLiteral("Messung"), QStringLiteral("Faktor"), 2, 0.5);
    // The lower-case "messung" lands in the same section MESSUNG as the other three writes.
    WriteSettingInt(QStringLiteral("messung"), QStringLiteral("Anzahl"), -3);
    WriteSettingBool(QStringLiteral("Messung"), QStringLiteral("Aktiv"), true);
    WriteSettingString(QStringLiteral("Messung"), QStringLiteral("Name"), QStringLiteral("Kennlinie 1"));

    // Each writer saves at once, so a fresh object sees all four values without a close.
    platform::TMemIniFile file(IniPath());
    EXPECT_TRUE(file.ReadSections().contains(QStringLiteral("MESSUNG")));
    EXPECT_EQ(file.ReadString("MESSUNG", "Faktor", {}), QStringLiteral("0,50"));
    EXPECT_EQ(file.ReadString("MESSUNG", "Anzahl", {}), QStringLiteral("-3"));
    EXPECT_EQ(file.ReadString("MESSUNG", "Aktiv", {}), QStringLiteral("ja"));
    EXPECT_EQ(file.ReadString("MESSUNG", "Name", {}), QStringLiteral("Kennlinie 1"));
    // "csv" is the value the start-up stored; the reader finds it under "programm" although the
    // file spells the section PROGRAMM.
    EXPECT_EQ(ReadSettingString(QStringLiteral("programm"), QStringLiteral("CSV_Dateierweiterung"), {}),
              QStringLiteral("csv"));
}

TEST_F(SettingsTest, ConfiguredTrueWordThatIsNoTrueWordReadsFalse)
{
    // The writer uses the configured true word "J", but the reader does not accept "J" as true, so
    // the flag written as true reads back false.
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
    // Keys are the form name in capitals plus ".bounds"; FOFLAT has top and bottom both at 20, a
    // rectangle with no height.
    Start("[FORMS]\r\nFOGX514.bounds=10,20,810,620\r\nFOFLAT.bounds=10,20,810,20\r\n");
    const TBounds current{1, 2, 301, 202};
    EXPECT_EQ(ReadFormBounds(QStringLiteral("FoGx514"), current), (TBounds{10, 20, 810, 620}));
    // Nothing stored, or a rectangle without area: the window keeps its current bounds.
    EXPECT_EQ(ReadFormBounds(QStringLiteral("Fo Äbc"), current), current);
    // Zero height counts as nothing stored, so the current bounds come back.
    EXPECT_EQ(ReadFormBounds(QStringLiteral("FoFlat"), current), current);
    // Reading "Fo Äbc" created its key: the space is dropped, Ä is written as AE, and the missing
    // value is stored as "0,0,0,0".
    EXPECT_EQ(platform::TMemIniFile(IniPath()).ReadString("FORMS", "FOAEBC.bounds", {}), QStringLiteral("0,0,0,0"));

    // Writing under the same spelling reaches the same key, so the next read returns the stored
    // rectangle instead of the current one.
    WriteFormBounds(QStringLiteral("Fo Äbc"), TBounds{5, 6, 105, 206});
    EXPECT_EQ(platform::TMemIniFile(IniPath()).ReadString("FORMS", "FOAEBC.bounds", {}), QStringLiteral("5,6,105,206"));
    EXPECT_EQ(ReadFormBounds(QStringLiteral("Fo Äbc"), current), (TBounds{5, 6, 105, 206}));
}

// Coordinates beyond any screen are taken at the screen's limit, so that the
// width and height of the rectangle cannot overflow.
TEST_F(SettingsTest, FormBoundsStayWithinScreenCoordinates)
{
    Start("[FORMS]\r\nFOWIDE.bounds=-2000000000,-2000000000,2000000000,2000000000\r\n");
    const TBounds b = ReadFormBounds(QStringLiteral("FoWide"), TBounds{1, 2, 301, 202});
    EXPECT_EQ(b, (TBounds{-MaxScreenCoordinate, -MaxScreenCoordinate, MaxScreenCoordinate, MaxScreenCoordinate}));
    // Unclamped, the width would be 2000000000 - (-2000000000) = 4000000000, beyond a 32-bit int;
    // clamped, it is exactly twice MaxScreenCoordinate.
    EXPECT_EQ(b.Width(), 2 * MaxScreenCoordinate);
}

TEST_F(SettingsTest, RangeReadersKeepTheNumberWithinItsBounds)
{
    // Gross and Riesig lie far above the range 0..10 and Klein is the smallest 32-bit int, so both
    // ends of the range are reached.
    Start("[TEST]\r\nGross=99999999999\r\nKlein=-2147483648\r\nInnen=5\r\nRiesig=1E20\r\n");
    const QString t = QStringLiteral("Test");
    EXPECT_DOUBLE_EQ(ReadSettingFloatInRange(t, QStringLiteral("Gross"), 1, 0, 10), 10);
    EXPECT_DOUBLE_EQ(ReadSettingFloatInRange(t, QStringLiteral("Riesig"), 1, 0, 10), 10);
    EXPECT_EQ(ReadSettingIntInRange(t, QStringLiteral("Klein"), 1, 0, 10), 0);
    EXPECT_EQ(ReadSettingIntInRange(t, QStringLiteral("Innen"), 1, 0, 10), 5);
    // A missing key returns its default and writes it back, as the file check below confirms.
    EXPECT_EQ(ReadSettingIntInRange(t, QStringLiteral("Neu"), 3, 0, 10), 3);
    // The registry holds the clamped value, not the text the file keeps.
    EXPECT_EQ(VariableRegistry().Value(QStringLiteral("TEST.Klein")), QVariant::fromValue(0));
    platform::TMemIniFile saved(IniPath());
    EXPECT_EQ(saved.ReadString("TEST", "Gross", {}), QStringLiteral("99999999999")) << "the file keeps its text";
    EXPECT_EQ(saved.ReadString("TEST", "Neu", {}), QStringLiteral("3"));
}

TEST_F(SettingsTest, IniDefaultReadersWorkOnAnyObjectWithoutTheRegistry)
{
    Start();
    platform::TMemIniFile other(dir.path() + QStringLiteral("/other.ini"));
    other.WriteString("S", "Text", "  abc  ");
    other.WriteString("S", "Num", "x");
    // The stored text, once trimmed, equals the default "ABC" but for case; the stored form "abc"
    // is returned, not the default, and written back without its spaces.
    EXPECT_EQ(ReadIniStringDefault(&other, "S", "Text", "ABC"), QStringLiteral("abc"));
    EXPECT_EQ(other.ReadString("S", "Text", {}), QStringLiteral("abc"));
    // "x" is no number, so the default 5 is returned and replaces it in the object.
    EXPECT_EQ(ReadIniIntDefault(&other, "S", "Num", 5), 5);
    EXPECT_EQ(other.ReadString("S", "Num", {}), QStringLiteral("5"));
    // Without an object the default comes back and nothing is written.
    EXPECT_EQ(ReadIniIntDefault(nullptr, "S", "Num", 9), 9);
    EXPECT_FALSE(VariableRegistry().Contains(QStringLiteral("S.Text")));
}

}  // namespace

namespace {

TEST_F(SettingsTest, TextsOutsideTheWindowsCodePageSurviveASave)
{
    Start();
    // One text has letters outside the Windows code page and the other fits it; both must come
    // back unchanged after the file is closed and read again.
    WriteSettingString(QStringLiteral("Path"), QStringLiteral("Messordner"), QStringLiteral("/daten/Měření"));
    WriteSettingString(QStringLiteral("Path"), QStringLiteral("Ablage"), QStringLiteral("/daten/Grün"));
    // Closing drops the open object, so the reads below load the file from disk.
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
    // The text that fits the code page is expected in its single-byte code page form with a CRLF
    // ending, not as UTF-8.
    EXPECT_TRUE(bytes.contains("Ablage=/daten/Gr\xfcn\r\n"));
}

}  // namespace

namespace {

// Counts the saves of any file that reach the disk, and their bytes, through
// the commit seam of the file writer.
struct SaveCounter {
    int saves = 0;
    qint64 bytes = 0;
    SaveCounter()
    {
        // The hook receives the path of the temporary file just before it is committed, so its
        // size is what this one save writes.
        platform::testing::SetBeforeCommitHook([this](const QString& temp) {
            ++saves;
            bytes += QFileInfo(temp).size();
        });
    }
    // Cleared on destruction so that later saves do not call into a counter that no longer exists.
    ~SaveCounter() { platform::testing::SetBeforeCommitHook({}); }
    // Copies are deleted because the hook captures this; a copy's destructor would clear the hook
    // the original still relies on.
    SaveCounter(const SaveCounter&) = delete;
    SaveCounter& operator=(const SaveCounter&) = delete;
};

void SetOldModificationTime(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Setting the time needs the file opened for writing; a fixed past date differs from any time
    // a rewrite would give, so an unchanged time proves no save.
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
}

QDateTime ModificationTime(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

TEST_F(SettingsTest, AStartOnACompleteFileLeavesItUntouched)
{
    {
        SaveCounter counter;
        Start();
        // Every key the start-up reads is created, and saved once.
        EXPECT_EQ(counter.saves, 1);
    }
    const QString before = IniText();
    EXPECT_TRUE(before.contains(QStringLiteral("Localized_Boolean=true")));
    SetOldModificationTime(IniPath());
    const QDateTime time = ModificationTime(IniPath());
    // The first start is ended before the second, which then meets a complete file.
    FinalizeStartUp();

    SaveCounter counter;
    ASSERT_TRUE(StartUp(Options()).proceed);
    // Readers that write back what the file holds, and a key rewritten with its own value, save nothing.
    EXPECT_EQ(ReadSettingInt(QStringLiteral("Programm"), QStringLiteral("Hintdauer"), 5000), 5000);
    WriteSettingString(QStringLiteral("Programm"), QStringLiteral("CSV_Dateierweiterung"), QStringLiteral("csv"));
    CloseSettings();
    EXPECT_EQ(counter.saves, 0);
    EXPECT_EQ(IniText(), before);
    // An unchanged time shows the file was not even rewritten with identical bytes.
    EXPECT_EQ(ModificationTime(IniPath()), time);

    // A real change is saved at once, as before.
    WriteSettingInt(QStringLiteral("Programm"), QStringLiteral("Hintdauer"), 100);
    EXPECT_EQ(counter.saves, 1);
    EXPECT_TRUE(IniText().contains(QStringLiteral("Hintdauer=100\r\n")));
}

// Reading and writing settings costs the size of the file once per batch, not
// once per key: a large file (one long line here) is saved once by the start.
TEST_F(SettingsTest, ALargeFileIsSavedOncePerBatchNotOncePerKey)
{
    // One line of 1 << 20 = 1048576 'x' plus "Notiz=" and CRLF, 1048584 bytes in all, so every
    // save costs about a mebibyte.
    const QByteArray longLine = "Notiz=" + QByteArray(1 << 20, 'x') + "\r\n";
    SaveCounter counter;
    Start("[PROGRAMM]\r\n" + longLine);
    EXPECT_EQ(counter.saves, 1);
    // One save writes the file about once; a second full save would pass 2 * longLine.size().
    EXPECT_LT(counter.bytes, 2 * longLine.size());

    {
        const TSettingsBatch batch;
        // 40 writes and 40 reads of missing keys make 80 changes; outside a batch each would save
        // the whole file.
        for (int i = 0; i < 40; ++i) {
            WriteSettingInt(QStringLiteral("Messung"), QStringLiteral("Wert_%1").arg(i), i);
            ReadSettingInt(QStringLiteral("Messung"), QStringLiteral("Neu_%1").arg(i), i);
        }
        EXPECT_EQ(counter.saves, 1) << "nothing saved before the batch ends";
        EXPECT_EQ(ReadSettingInt(QStringLiteral("Messung"), QStringLiteral("Wert_39"), 0), 39)
            << "a read inside the batch sees the writes before it";
    }
    // Leaving the scope ends the batch and saves once more, about two file sizes written in all,
    // below four.
    EXPECT_EQ(counter.saves, 2);
    EXPECT_LT(counter.bytes, 4 * longLine.size());
    platform::TMemIniFile saved(IniPath());
    EXPECT_EQ(saved.ReadString(QStringLiteral("MESSUNG"), QStringLiteral("Wert_39"), {}), QStringLiteral("39"));
    EXPECT_EQ(saved.ReadString(QStringLiteral("MESSUNG"), QStringLiteral("Neu_0"), {}), QStringLiteral("0"));
    EXPECT_EQ(saved.ReadString(QStringLiteral("PROGRAMM"), QStringLiteral("Notiz"), {}).size(), 1 << 20);
}

// What a batch holds back reaches the file also when an update script
// replaces the settings object, or the batch ends by an exception.
TEST_F(SettingsTest, ABatchLosesNoWrite)
{
    Start();
    {
        const TSettingsBatch batch;
        WriteSettingInt(QStringLiteral("Test"), QStringLiteral("Vorher"), 1);
        // The script appears while the batch is open; the next read applies it, which replaces the
        // settings object, and the pending write of Vorher must survive that.
        QFile script(appFolder + QStringLiteral("/Config/UPDATE.INI"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("[TEST]\r\nSkript=2\r\n");
        script.close();
        EXPECT_EQ(ReadSettingInt(QStringLiteral("Test"), QStringLiteral("Skript"), 0), 2);
        EXPECT_EQ(ReadSettingInt(QStringLiteral("Test"), QStringLiteral("Vorher"), 0), 1);
        WriteSettingInt(QStringLiteral("Test"), QStringLiteral("Nachher"), 3);
    }
    try {
        // The batch's destructor runs while the exception unwinds, and the write of Abbruch must
        // still reach the file.
        const TSettingsBatch batch;
        WriteSettingInt(QStringLiteral("Test"), QStringLiteral("Abbruch"), 4);
        throw std::runtime_error("failure inside the batch");
    } catch (const std::runtime_error&) {
    }
    platform::TMemIniFile saved(IniPath());
    // All four writes, from both batches and the script, are looked up in the file on disk.
    for (const auto& [key, value] : {std::pair{"Vorher", "1"}, {"Skript", "2"}, {"Nachher", "3"}, {"Abbruch", "4"}})
        EXPECT_EQ(saved.ReadString(QStringLiteral("TEST"), QString::fromLatin1(key), {}), QString::fromLatin1(value))
            << key;
}

}  // namespace
