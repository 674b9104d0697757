// Text translation for code, the language dialog and the language applied at
// start-up, on a program started in a temporary folder.

#include "applib/tests/AppFixture.h"

#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/ZvTranslatorForm.h"
#include "applib/kqPolyglotCore.h"
#include "platform/widgets/GridStringTable.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace zv;

namespace {

// Each test gets a fresh translation engine and an empty Resource folder under the program's
// temporary folder, where the .lng language files are written.
class TranslatorTest : public zvtest::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Finalizing and reinitializing here clears any current language and loaded texts left by
        // an earlier test in the same process.
        FreshEngine();
        resource = appFolder + QStringLiteral("/Resource/");
        QDir().mkpath(resource);
    }

    void TearDown() override
    {
        FreshEngine();  // saves what the tests appended while the folder still exists
        AppFixture::TearDown();
    }

    // FreshEngine destroys the language form and finalizes the polyglot unit before reinitializing
    // it. Finalizing is what writes appended texts back to the .lng file, as
    // MissingTextsAreAppendedAndReadBackAfterReopening checks.
    static void FreshEngine()
    {
        DestroyZvTranslator();
        TkqCorePolyglot::FinalizeUnit();
        TkqCorePolyglot::InitializeUnit();
    }

    // WriteLng truncates the file, so a file from an earlier step is replaced entirely. The bytes
    // are written as they are, in the CRLF INI layout: [Global] for texts from code, and a section
    // named after the form class for its widgets.
    void WriteLng(const QString& name, const QByteArray& content) const
    {
        QFile f(resource + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // A missing file reads as an empty array, so the contains checks fail instead of the test
    // crashing.
    QByteArray ReadLng(const QString& name) const
    {
        QFile f(resource + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs `choose` once the modal dialog is open, then returns its answer.
    static int Choose(const std::function<void(TZvTranslator&)>& choose)
    {
        // A zero-delay single-shot timer fires only once an event loop runs. ChooseLanguage's
        // modal loop provides that loop, so `choose` acts on the open dialog, and the form
        // reference stays valid for as long as that loop lasts.
        TZvTranslator& form = *ZvTranslator();
        QTimer::singleShot(0, &form, [&form, choose] { choose(form); });
        return form.ChooseLanguage();
    }

    QString resource;
};

// Key builds the key the engine stores a text under, so a test can find entries whose key is not
// spelled out.
QString Key(const char* text)
{
    return TextToKey(QString::fromUtf8(text));
}

}  // namespace

// Language=1033 in the settings makes start-up load 1033.lng. The form takes its caption, its
// Cancel text and its headers from its own section. OKBtn keeps "OK" because the file has no entry
// for it.
TEST_F(TranslatorTest, StartUpAppliesTheStoredLanguage)
{
    WriteLng(QStringLiteral("1031.lng"), "[Global]\r\n");
    WriteLng(QStringLiteral("1033.lng"),
             "[Global]\r\n"
             "BEENDENOHNESPEICHERN_FZ_=Quit without saving ?\r\n"
             "[TZvTranslator]\r\n"
             "Caption=Language\r\n"
             "ESCBtn.Caption=Cancel\r\n"
             "Localesview.ColumnHeaders.Strings=Language,LCID,Lng,Charset,Currency,'Code page'\r\n");
    Start("[PROGRAMM]\r\nLanguage=1033\r\n");

    ASSERT_NE(ZvTranslator(), nullptr);
    EXPECT_EQ(CurrentLCID(), 1033);
    EXPECT_EQ(ZvTranslator()->LangManager->CurrentLang(), QStringLiteral("1033"));
    EXPECT_EQ(ZvTranslator()->windowTitle(), QStringLiteral("Language"));
    EXPECT_EQ(ZvTranslator()->ESCBtn->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(ZvTranslator()->OKBtn->text(), QStringLiteral("OK"));
    // The quoted header 'Code page' loses its quotes; index 5 is the sixth column.
    EXPECT_EQ(ZvTranslator()->Localesview->ColumnHeaders().value(5), QStringLiteral("Code page"));
    // The key of "Beenden ohne Speichern ?" is BEENDENOHNESPEICHERN_FZ_, because TextToKey turns
    // '?' into _FZ_.
    EXPECT_EQ(Translate(QStringLiteral("Beenden ohne Speichern ?")), QStringLiteral("Quit without saving ?"));
    // 1033 is 0x409 and its low ten bits give 0x09.
    EXPECT_EQ(ChartLanguage(), 0x09);

    // Back to German: the form shows its own texts only where the German file says so.
    SetLanguage(1031);
    // The German file has an empty [Global], so the text comes back unchanged.
    EXPECT_EQ(Translate(QStringLiteral("Beenden ohne Speichern ?")), QStringLiteral("Beenden ohne Speichern ?"));
}

TEST_F(TranslatorTest, MissingTextsAreAppendedAndReadBackAfterReopening)
{
    // The file holds an empty value, a one-letter value, an apostrophe, a leading '#' and a single
    // unmatched quote; each value is returned as it is written.
    WriteLng(QStringLiteral("1031.lng"), "[Global]\r\n"
                                         "LEER=\r\n"
                                         "JA=J\r\n"
                                         "APOSTROPH=It's\r\n"
                                         "NUMMER=#1 Test\r\n"
                                         "ZITAT='offen\r\n");
    Start("[PROGRAMM]\r\nLanguage=1031\r\n");

    const struct {
        const char* text;
        // The empty text gives an empty result and, unlike the other texts, is not checked in the
        // saved file.
        QString result;
    } cases[] = {
        {"", QString()},
        {"Leer", QStringLiteral("Leer")},  // an empty entry counts as missing
        {"Ja", QStringLiteral("J")},       // one character is a translation too
        {"Apostroph", QStringLiteral("It's")},
        {"Nummer", QStringLiteral("#1 Test")},
        {"Zitat", QStringLiteral("'offen")},
        {"Neuer Text", QStringLiteral("Neuer Text")},
        {" F e h l e r ", QStringLiteral(" F e h l e r ")},
        {"Fehler", QStringLiteral(" F e h l e r ")},  // same key: the first text stays
        {"Zeile 1<BR>Zeile 2\r\n", QStringLiteral("Zeile 1<BR>Zeile 2\r\n")},
        {"???", QStringLiteral("???")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Translate(QString::fromUtf8(c.text)), c.result) << c.text;

    FreshEngine();  // the end of the program saves the file
    const QString saved = QString::fromLatin1(ReadLng(QStringLiteral("1031.lng")));
    // The empty LEER entry is filled with its own text on saving, while JA keeps its translation.
    EXPECT_TRUE(saved.contains(QStringLiteral("\r\nLEER=Leer\r\n"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("\r\nJA=J\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("\r\nNEUERTEXT=Neuer Text\r\n")));
    // A value with leading or trailing blanks is saved inside single quotes so the blanks survive.
    // Unlike ZITAT='offen, which has only an opening quote, the quotes around ' F e h l e r ' are
    // removed when it is read back.
    EXPECT_TRUE(saved.contains(QStringLiteral("\r\nFEHLER=' F e h l e r '\r\n")));
    // " F e h l e r " and "Fehler" share one key, so only one FEHLER entry is written.
    EXPECT_EQ(saved.count(QStringLiteral("FEHLER=")), 1);
    EXPECT_EQ(saved.count(Key("???") + QLatin1Char('=')), 1);  // signs have keys of their own

    // The translator edits the file; the next run shows the new texts.
    QString edited = saved;
    edited.replace(QStringLiteral("NEUERTEXT=Neuer Text"), QStringLiteral("NEUERTEXT=New text"));
    WriteLng(QStringLiteral("1031.lng"), edited.toLatin1());
    // FreshEngine destroyed the form, so it is created again and the language set again to reload
    // the edited file.
    CreateZvTranslator();
    SetLanguage(1031);
    EXPECT_EQ(Translate(QStringLiteral("Neuer Text")), QStringLiteral("New text"));
    // A text holding <BR> and a CRLF is saved and read back unchanged.
    EXPECT_EQ(Translate(QStringLiteral("Zeile 1<BR>Zeile 2\r\n")), QStringLiteral("Zeile 1<BR>Zeile 2\r\n"));
}

TEST_F(TranslatorTest, WithoutFormOrFileTextsStayAsTheyAre)
{
    // With no language file at all, Translate returns the text unchanged.
    Start("[PROGRAMM]\r\nLanguage=1031\r\n");  // the language folder is empty
    EXPECT_EQ(Translate(QStringLiteral("Fehler")), QStringLiteral("Fehler"));
    FreshEngine();
    EXPECT_TRUE(QDir(resource).entryList(QDir::Files).isEmpty());  // nothing was stored

    // After FreshEngine there is no form, and Translate still returns the text itself.
    ASSERT_EQ(ZvTranslator(), nullptr);
    EXPECT_EQ(Translate(QStringLiteral("Fehler")), QStringLiteral("Fehler"));
    ShowLanguageDialog();  // nothing to show
    EXPECT_EQ(ZvTranslator(), nullptr);
}

TEST_F(TranslatorTest, DialogRowsAndPreselection)
{
    // The five files give five rows, in name order: "01031" before "1031" before "1033" before
    // "english" before "native".
    for (const char* name : {"1031.lng", "1033.lng", "native.lng", "english.lng", "01031.lng"})
        WriteLng(QString::fromLatin1(name), "[Global]\r\n");
    Start("[PROGRAMM]\r\nLanguage=1033\r\n");
    const platform::TAdvStringGrid& grid = *ZvTranslator()->Localesview;

    const QStringList expected[] = {
        {},  // 01031: not an identifier as it is written
        {QStringLiteral("German (Germany)"), "1031", "DEU", "0", QStringLiteral("€"), "1252"},
        {QStringLiteral("English (United States)"), "1033", "ENU", "0", "$", "1252"},
        {},  // english: no identifier
        {"Native", "0", "", "", "", ""},
    };
    ASSERT_EQ(grid.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        QStringList cells;
        for (int col = 0; col < 6; ++col)
            cells << grid.Cell(col, row);
        // Rows expected to be empty are compared as six empty cells.
        const QStringList want = expected[row].isEmpty() ? QStringList(6, QString()) : expected[row];
        EXPECT_EQ(cells, want) << row;
    }
    // 1033.lng here has only [Global], so the form's headers and title stay in its own German
    // texts.
    EXPECT_EQ(grid.ColumnHeaders(), QStringList({QStringLiteral("Sprache(Land)"), "LCID", "Lng", "Charset",
                                                 QStringLiteral("Währung"), "Codepage"}));
    EXPECT_EQ(ZvTranslator()->windowTitle(), QStringLiteral("Sprachauswahl"));

    int selectedAtOpen = -1;
    // Choose returns the LCID of the row taken. The Native row gives 0, and the dialog opens with
    // row 2 (1033, the current language) selected.
    const int answer = Choose([&](TZvTranslator& form) {
        selectedAtOpen = form.Localesview->currentRow();
        form.Localesview->selectRow(4);
        form.OKBtn->click();
    });
    EXPECT_EQ(selectedAtOpen, 2);
    EXPECT_EQ(answer, 0);

    // A double click on the grid chooses like OK; cancelling or an empty row keeps the language.
    EXPECT_EQ(Choose([](TZvTranslator& form) {
                  form.Localesview->selectRow(1);
                  const QRect cell = form.Localesview->visualRect(form.Localesview->model()->index(1, 0));
                  QTest::mouseDClick(form.Localesview->viewport(), Qt::LeftButton, {}, cell.center());
              }),
              1031);
    // Cancel returns the current language, 1033, whichever row is selected.
    EXPECT_EQ(Choose([](TZvTranslator& form) {
                  form.Localesview->selectRow(1);
                  form.ESCBtn->click();
              }),
              1033);
    // The "english" row has no identifier, so OK on it keeps 1033.
    EXPECT_EQ(Choose([](TZvTranslator& form) {
                  form.Localesview->selectRow(3);
                  form.OKBtn->click();
              }),
              1033);
}

TEST_F(TranslatorTest, ChoosingNativeStoresZeroAndKeepsTheFormsLanguage)
{
    // The language files hold only the form section, so only the dialog title shows which file is
    // loaded.
    WriteLng(QStringLiteral("1031.lng"), "[TZvTranslator]\r\nCaption=Sprachauswahl\r\n");
    WriteLng(QStringLiteral("1033.lng"), "[TZvTranslator]\r\nCaption=Language\r\n");
    WriteLng(QStringLiteral("native.lng"), "[Global]\r\n");
    Start("[PROGRAMM]\r\nLanguage=1033\r\n");
    ASSERT_EQ(ZvTranslator()->windowTitle(), QStringLiteral("Language"));

    // Cancelling changes nothing and writes nothing.
    QTimer::singleShot(0, ZvTranslator(), [] { ZvTranslator()->ESCBtn->click(); });
    ShowLanguageDialog();
    // -1 is the default returned if Language is missing, so 1033 proves the stored value was left
    // as it was.
    EXPECT_EQ(ReadSettingInt(QStringLiteral("PROGRAMM"), QStringLiteral("Language"), -1), 1033);

    QTimer::singleShot(0, ZvTranslator(), [] {
        // With the files 1031, 1033 and native, row 2 is Native.
        ZvTranslator()->Localesview->selectRow(2);  // Native
        ZvTranslator()->OKBtn->click();
    });
    ShowLanguageDialog();
    EXPECT_EQ(CurrentLCID(), 0);
    EXPECT_EQ(ReadSettingInt(QStringLiteral("PROGRAMM"), QStringLiteral("Language"), -1), 0);
    // Choosing Native stores 0 and makes CurrentLCID 0, but the form keeps the 1033 texts. The
    // chart uses 0x07, as it does for LCID 0 in the chart table below.
    EXPECT_EQ(ZvTranslator()->LangManager->CurrentLang(), QStringLiteral("1033"));
    EXPECT_EQ(ZvTranslator()->windowTitle(), QStringLiteral("Language"));
    EXPECT_EQ(ChartLanguage(), 0x07);
    EXPECT_EQ(ChartDiagramLanguage(), 0x09);  // diagram texts stay as they were

    QTimer::singleShot(0, ZvTranslator(), [] {
        // Row 0 is 1031; choosing it reloads the form in German and stores 1031.
        ZvTranslator()->Localesview->selectRow(0);  // 1031
        ZvTranslator()->OKBtn->click();
    });
    ShowLanguageDialog();
    EXPECT_EQ(ZvTranslator()->LangManager->CurrentLang(), QStringLiteral("1031"));
    EXPECT_EQ(ReadSettingInt(QStringLiteral("PROGRAMM"), QStringLiteral("Language"), -1), 1031);
}

// Without a fixture, SetLanguage works on the process-wide state. The option is the LCID's low ten
// bits: 3082 is 0xC0A and gives 0x0A, and 2057 is 0x809 and gives 0x09. For 0x39, 0x0F and 0 the
// chart falls back to 0x07. In this table the diagram language changes only at 0x09, 0x0A, 0x1D
// and 0x15.
TEST(TranslatorChart, LanguageChosenByPrimaryIdentifier)
{
    const struct {
        int lcid;
        int option;
        int chart;
        int diagram;  // carried over from the row before unless the language has its own
    } steps[] = {
        {1033, 0x09, 0x09, 0x09}, {1025, 0x01, 0x01, 0x09}, {1031, 0x07, 0x07, 0x09}, {3082, 0x0A, 0x0A, 0x0A},
        {1049, 0x19, 0x19, 0x0A}, {1053, 0x1D, 0x1D, 0x1D}, {1045, 0x15, 0x15, 0x15}, {1081, 0x39, 0x07, 0x15},
        {0, 0x00, 0x07, 0x15},    {2057, 0x09, 0x09, 0x09}, {1065, 0x29, 0x29, 0x09}, {1039, 0x0F, 0x07, 0x09},
    };
    // The rows run in order because each expected diagram value depends on the row before.
    for (const auto& s : steps) {
        SetLanguage(s.lcid);
        EXPECT_EQ(CurrentLCID(), s.lcid);
        EXPECT_EQ(ChartLanguageOption(), s.option) << s.lcid;
        EXPECT_EQ(ChartLanguage(), s.chart) << s.lcid;
        EXPECT_EQ(ChartDiagramLanguage(), s.diagram) << s.lcid;
    }
}

TEST(TranslatorLocales, CharsetAndCodePage)
{
    const struct {
        int lcid;
        int charset;
        int codePage;
        const char* abbreviation;
    } cases[] = {
        {1031, 0, 1252, "DEU"},  {1049, 204, 1251, "RUS"}, {1045, 238, 1250, "PLK"},
        {1041, 128, 932, "JPN"}, {2052, 134, 936, "CHS"},  {1081, 0, 0, "HIN"},  // no code page: the system's
    };
    for (const auto& c : cases) {
        // FindLocale returns an empty optional for an unknown LCID such as 9999; a known one
        // always has a non-empty name.
        const auto info = FindLocale(c.lcid);
        ASSERT_TRUE(info.has_value()) << c.lcid;
        EXPECT_EQ(info->charset, c.charset) << c.lcid;
        EXPECT_EQ(info->codePage, c.codePage) << c.lcid;
        EXPECT_EQ(info->abbreviation, QLatin1String(c.abbreviation));
        EXPECT_FALSE(info->name.isEmpty());
    }
    EXPECT_FALSE(FindLocale(9999).has_value());
    EXPECT_EQ(FindLocale(1049)->currency, QStringLiteral("\u20BD"));
}
