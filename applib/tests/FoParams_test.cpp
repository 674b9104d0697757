/*
 * Tests TFoParams, an editor that turns INI-style lines into a tree of sections and keys and back,
 * judging each key's kind from its value, its name and a catalogue file of choice lists. Tests
 * build an editor from lines with Editor, change nodes through ParamTreeview1ParamEditDone,
 * EditParam or the popup actions, and read the tree back through TreeToText. Modal dialogs are
 * answered by ModalDriver callbacks queued before the action that opens them. Further tests cover
 * EditSettingsFile and EditIniFile, MergeIniEdit, which puts confirmed lines back into a file's
 * own text, and the helpers that keep windows on a screen.
 */
#include "applib/tests/ModalDriver.h"
#include "applib/tests/MsgTestFixture.h"

#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_STR.h"
#include "applib/forms/IniTextMerge.h"
#include "applib/forms/KeepOnScreen.h"
#include "applib/forms/uFoEingabe.h"
#include "applib/forms/uFoParams.h"
#include "platform/MemIniFile.h"
#include "platform/TextFile.h"
#include "platform/widgets/HtmlLabel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

#include <memory>

using namespace zv;

namespace {

class FoParamsTest : public zvtest::MsgFixture {
protected:
    void SetUp() override
    {
        MsgFixture::SetUp();
        StartWith();
    }

    // TextList has to be set before TextToTree, which builds the tree from it; the editor is left
    // hidden, so tests that need in-place editors or the catalogue command show it themselves.
    static std::unique_ptr<TFoParams> Editor(const QStringList& text)
    {
        auto editor = std::make_unique<TFoParams>();
        editor->TextList = text;
        editor->TextToTree();
        return editor;
    }

    // The parameter `key` of `section` (empty: the top level), or null.
    static QTreeWidgetItem* Find(TFoParams& editor, const QString& section, const QString& key)
    {
        QTreeWidgetItem* root = editor.ParamTreeview1->invisibleRootItem();
        QTreeWidgetItem* parent = section.isEmpty() ? root : nullptr;
        // Only top-level section nodes are searched and the first with the given text wins, so a
        // repeated section name finds its first occurrence.
        for (int i = 0; !parent && i < root->childCount(); ++i)
            if (TFoParams::IsSection(root->child(i)) && root->child(i)->text(0) == section)
                parent = root->child(i);
        if (!parent)
            return nullptr;
        // An empty key returns the section node itself, which the tests select to add into or
        // delete a whole section.
        if (key.isEmpty())
            return parent;
        // Keys compare through NodeKeyName, since a node's text also carries "  : " and the shown
        // value.
        for (int i = 0; i < parent->childCount(); ++i)
            if (TFoParams::NodeKeyName(parent->child(i)) == key)
                return parent->child(i);
        return nullptr;
    }

    static QStringList Text(TFoParams& editor)
    {
        // TreeToText rewrites TextList from the tree, so each call reflects the latest edits.
        editor.TreeToText();
        return editor.TextList;
    }

    static void WriteFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        // Truncate lets a shorter content replace a longer one written earlier to the same path.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    static QString ReadFile(const QString& path)
    {
        QFile f(path);
        // An unreadable file reads as empty, so the comparison fails instead of the test stopping.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    static void WriteCatalog(const QByteArray& content) { WriteFile(CatalogFileName(), content); }

    static void AnswerInput(zvtest::ModalDriver& driver, const QString& text, bool ok)
    {
        // Queues one answer for the next input dialog that reports InputPrepared: the text is
        // typed, then OK keeps it or ESC drops it.
        driver.Then<TFoEingabe>(
            [text, ok](TFoEingabe& d) {
                d.StrEdit->setText(text);
                (ok ? d.OKBtn : d.ESCBtn)->click();
            },
            [](TFoEingabe& d) { return d.InputPrepared(); });
    }
};

// One row: the lines given and the lines TreeToText must give back.
struct RoundTripCase {
    const char* name;
    QStringList in;
    QStringList out;
};

TEST_F(FoParamsTest, TextTreeTextRoundTrips)
{
    // Each row passes once through TextToTree and TreeToText. Sections and keys come out sorted
    // without regard to case, as alpha before ZETA shows, while top-level keys stay first and
    // repeated keys keep their order; markup and entities are never decoded.
    const RoundTripCase cases[] = {
        {"blanks around the equals sign go", {"[PROGRAMM]", "DebugModus = 0"}, {"[PROGRAMM]", "DebugModus=0"}},
        {"comments and blank lines go, sections and keys sorted",
         {"; Kopf", "[ZETA]", "b=2", "", "a=1", "[alpha]", "// Notiz", "Z=3"},
         {"[alpha]", "Z=3", "[ZETA]", "a=1", "b=2"}},
        {"an empty value stays empty, a literal question mark stays",
         {"[S]", "Leer=", "Frage=?"},
         {"[S]", "Frage=?", "Leer="}},
        {"markup, equals signs, quotes and entities are plain text",
         {"[S]", "Html=<b>fett</b> <a href=\"x\">", "Gleich=a=b", "Quote=\"x\" &quot;y&quot;", "Pfeil=-->",
          "Amp=a&amp;b"},
         {"[S]", "Amp=a&amp;b", "Gleich=a=b", "Html=<b>fett</b> <a href=\"x\">", "Pfeil=-->",
          "Quote=\"x\" &quot;y&quot;"}},
        {"a key that looks like a node separator", {"[S]", "k  : <a=v>"}, {"[S]", "k  : <a=v>"}},
        {"keys before the first section stay before all sections", {"Frei=1", "[B]", "x=1"}, {"Frei=1", "[B]", "x=1"}},
        {"a repeated key keeps its order", {"[S]", "k=2", "k=1"}, {"[S]", "k=2", "k=1"}},
        {"lines without a key are dropped", {"[S]", "=wert", "ohne Gleich", "  b  =  c d  "}, {"[S]", "b=c d"}},
        {"an empty section stays", {"[Leer]", "[S]", "a=1"}, {"[Leer]", "[S]", "a=1"}},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = Editor(c.in);
        EXPECT_EQ(Text(*editor), c.out);
    }
}

// One row: a line under [PROGRAMM], the kind expected for its key and the text shown.
struct KindCase {
    const char* line;
    TParamKind kind;
    const char* shown;
};

TEST_F(FoParamsTest, KindFollowsLineValueAndCatalogue)
{
    // Kinds as the rows show them: digits and a lone minus are Number; path-like values and the
    // key Database are Folder; ja and FALSE are YesNo, though 1 under Fullscreen is Number; a
    // decimal, an empty value and text with a blank are Plain, and empty is shown as "?".
    const KindCase cases[] = {
        {"DebugModus = 0", TParamKind::Number, "0"},
        {"Datapath=C:\\Daten", TParamKind::Folder, "C:\\Daten"},
        {"Bilder=D:\\Mein Pfad", TParamKind::Folder, "D:\\Mein Pfad"},
        {"Database=db1", TParamKind::Folder, "db1"},
        {"Fullscreen=ja", TParamKind::YesNo, "ja"},
        {"Ende=FALSE", TParamKind::YesNo, "FALSE"},
        {"Fullscreen=1", TParamKind::Number, "1"},
        {"Faktor=1.5", TParamKind::Plain, "1.5"},
        {"Vorzeichen=-", TParamKind::Number, "-"},
        {"Leer=", TParamKind::Plain, "?"},
        {"Titel=GX 514", TParamKind::Plain, "GX 514"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.line);
        auto editor = Editor({"[PROGRAMM]", QString::fromUtf8(c.line)});
        // The key is the trimmed part before the first "=", e.g. "DebugModus = 0" gives
        // "DebugModus".
        const QString key = QString::fromUtf8(c.line).section(QLatin1Char('='), 0, 0).trimmed();
        QTreeWidgetItem* node = Find(*editor, QStringLiteral("PROGRAMM"), key);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(TFoParams::NodeKind(node), c.kind);
        EXPECT_EQ(TFoParams::NodeShown(node), QString::fromUtf8(c.shown));
        // Every node's text ends with "  : " and the shown value, whatever the kind.
        EXPECT_TRUE(node->text(0).endsWith(QStringLiteral("  : ") + QString::fromUtf8(c.shown)));
    }
    auto editor = Editor({"[PROGRAMM]", "Fullscreen=ja"});
    // YesNo nodes offer Nein and Ja in that order.
    EXPECT_EQ(TFoParams::NodeChoices(Find(*editor, "PROGRAMM", "Fullscreen")), QStringList({"Nein", "Ja"}));
}

// Each section KAT_<section>.<key> lists the shown Strings and, at the same positions, the stored
// Values; KAT_Language instead maps each Language choice to a value for the key Trenner, e.g.
// Deutsch to Semikolon. A quoted entry keeps its comma, so Farbe offers two choices.
constexpr const char* kCatalogue = "[KAT_PROGRAMM.Language]\r\nStrings=Deutsch,English\r\nValues=1031,1033\r\n"
                                   "[KAT_Language]\r\nStrings=Deutsch,English\r\nTrenner=Semikolon,Komma\r\n"
                                   "[KAT_Trenner]\r\nStrings=Strichpunkt,Beistrich\r\nValues=Semikolon,Komma\r\n"
                                   "[KAT_PROGRAMM.Modus]\r\nStrings=A,B\r\nValues=B,C\r\n"
                                   "[KAT_PROGRAMM.Farbe]\r\nStrings=\"rot, hell\",blau\r\n";

TEST_F(FoParamsTest, CatalogueListsShowChoicesAndWriteValuesBack)
{
    WriteCatalog(kCatalogue);
    auto editor = Editor(
        {"[PROGRAMM]", "Language=1033", "Modus=A", "Farbe=blau", "Trenner=x", "Other=5", "[ANDERS]", "Language=1033"});
    // Language=1033 shows English, because 1033 is the second entry of Values and English the
    // second of Strings.
    QTreeWidgetItem* language = Find(*editor, "PROGRAMM", "Language");
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(TFoParams::NodeKind(language), TParamKind::List);
    EXPECT_EQ(TFoParams::NodeShown(language), "English");
    EXPECT_EQ(TFoParams::NodeChoices(language), QStringList({"Deutsch", "English"}));
    EXPECT_EQ(TFoParams::NodeChoices(Find(*editor, "PROGRAMM", "Farbe")), QStringList({"rot, hell", "blau"}));
    // The catalogue is looked up under section and key.
    EXPECT_EQ(TFoParams::NodeKind(Find(*editor, "ANDERS", "Language")), TParamKind::Number);

    // Untouched, every value comes back as it was, also one the catalogue
    // would map to another value on the way back (A is shown for B, and A
    // itself reads back as B).
    EXPECT_EQ(Text(*editor), QStringList({"[ANDERS]", "Language=1033", "[PROGRAMM]", "Farbe=blau", "Language=1033",
                                          "Modus=A", "Other=5", "Trenner=x"}));

    // Choosing Deutsch stores its value; the dependent setting takes the
    // catalogue's value for that choice and is plain text from now on.
    editor->ParamTreeview1ParamEditDone(language, QStringLiteral("Deutsch"));
    EXPECT_EQ(TFoParams::NodeShown(language), "Deutsch");
    QTreeWidgetItem* separator = Find(*editor, "PROGRAMM", "Trenner");
    EXPECT_EQ(TFoParams::NodeKind(separator), TParamKind::Text);
    EXPECT_EQ(TFoParams::NodeReference(separator), "Edit");
    // Semikolon is shown as Strichpunkt through KAT_Trenner, while the stored value stays
    // Semikolon.
    EXPECT_EQ(TFoParams::NodeShown(separator), "Strichpunkt");
    EXPECT_EQ(Text(*editor), QStringList({"[ANDERS]", "Language=1033", "[PROGRAMM]", "Farbe=blau", "Language=1031",
                                          "Modus=A", "Other=5", "Trenner=Semikolon"}));
    // Other has no catalogue and stays a Number throughout.
    EXPECT_EQ(TFoParams::NodeKind(Find(*editor, "PROGRAMM", "Other")), TParamKind::Number);

    // A list closed on the choice it showed changes nothing.
    QTreeWidgetItem* modus = Find(*editor, "PROGRAMM", "Modus");
    // Passing the shown text back as the choice leaves the stored A untouched, instead of mapping
    // it through the catalogue to B.
    editor->ParamTreeview1ParamEditDone(modus, TFoParams::NodeShown(modus));
    EXPECT_EQ(TFoParams::NodeValue(modus), "A");
}

// Choosing the choice a list already shows keeps its stored value, and still
// gives the settings that depend on it the catalogue's values for it.
TEST_F(FoParamsTest, ChoosingTheShownChoiceAgainAppliesItsDependentValues)
{
    WriteCatalog(kCatalogue);
    auto editor = Editor({"[PROGRAMM]", "Language=1033", "Trenner=x"});
    QTreeWidgetItem* language = Find(*editor, "PROGRAMM", "Language");
    // English is the choice already shown for 1033, yet Trenner still takes Komma, the second
    // value listed under Trenner in KAT_Language.
    editor->ParamTreeview1ParamEditDone(language, QStringLiteral("English"));
    QTreeWidgetItem* separator = Find(*editor, "PROGRAMM", "Trenner");
    EXPECT_EQ(TFoParams::NodeKind(separator), TParamKind::Text);
    EXPECT_EQ(TFoParams::NodeShown(separator), "Beistrich");
    EXPECT_EQ(Text(*editor), QStringList({"[PROGRAMM]", "Language=1033", "Trenner=Komma"}));
}

TEST_F(FoParamsTest, MissingCatalogueOffersNoLists)
{
    QFile::remove(CatalogFileName());
    auto editor = Editor({"[PROGRAMM]", "Language=1033"});
    // Without the catalogue file, Language is judged by its value alone.
    EXPECT_EQ(TFoParams::NodeKind(Find(*editor, "PROGRAMM", "Language")), TParamKind::Number);
    // A section name of blanks only gives no catalogue section; any other is prefixed with KAT_ as
    // it stands, blanks included.
    EXPECT_EQ(TCatalog::Section(QStringLiteral("  ")), QString());
    EXPECT_EQ(TCatalog::Section(QStringLiteral(" x")), QStringLiteral("KAT_ x"));
}

TEST_F(FoParamsTest, EditsKeepTheValueTheOperatorGave)
{
    auto editor = Editor({"[S]", "Leer=", "Wort=abc", "Ja=ja", "Wahr=true"});
    // An editor starts on the stored value, never on the "?" shown for empty.
    QTreeWidgetItem* empty = Find(*editor, "S", "Leer");
    EXPECT_EQ(editor->ParamTreeview1ParamEditStart(empty), QString());
    // Confirming an empty value keeps it empty, and a typed "?" is stored literally, as the text
    // below shows.
    editor->ParamTreeview1ParamEditDone(empty, QString());
    editor->ParamTreeview1ParamEditDone(Find(*editor, "S", "Wort"), QStringLiteral("?"));
    // Yes/no values toggle between Nein and Ja.
    editor->EditParam(Find(*editor, "S", "Ja"));
    editor->EditParam(Find(*editor, "S", "Wahr"));
    // Both ja and true toggle to Nein, written in that spelling, not in their first one.
    EXPECT_EQ(Text(*editor), QStringList({"[S]", "Ja=Nein", "Leer=", "Wahr=Nein", "Wort=?"}));
    editor->EditParam(Find(*editor, "S", "Ja"));
    EXPECT_EQ(TFoParams::NodeValue(Find(*editor, "S", "Ja")), "Ja");
}

TEST_F(FoParamsTest, InPlaceEditorsCommitThroughTheTree)
{
    WriteCatalog(kCatalogue);
    auto editor = Editor({"[PROGRAMM]", "Language=1033", "Titel=alt"});
    editor->show();
    QTreeWidgetItem* title = Find(*editor, "PROGRAMM", "Titel");
    // EditParam opens a line edit inside the tree for a text value, starting on the stored value.
    editor->EditParam(title);
    auto* edit = editor->ParamTreeview1->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "alt");
    edit->setText(QStringLiteral("<neu>=1"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();  // the tree commits an editor's data queued
    EXPECT_EQ(TFoParams::NodeValue(title), "<neu>=1");
    // Markup and "=" in the value are kept, both stored and in the node's text.
    EXPECT_EQ(title->text(0), "Titel  : <neu>=1");

    // A value still being typed when OK is pressed is taken.
    editor->EditParam(Find(*editor, "PROGRAMM", "Language"));
    auto* box = editor->ParamTreeview1->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), "English");
    box->setCurrentText(QStringLiteral("Deutsch"));
    // The combo box still holds Deutsch uncommitted; OK takes it, and TextList stores the
    // catalogue value 1031.
    editor->OKBtn->click();
    EXPECT_EQ(editor->TextList, QStringList({"[PROGRAMM]", "Language=1031", "Titel=<neu>=1"}));
}

TEST_F(FoParamsTest, PopupCommandsAddDeleteAndRetype)
{
    WriteCatalog(kCatalogue);
    auto editor = Editor({"[PROGRAMM]", "Language=1033", "Wert=1", "[Z]", "a=1"});
    // Kept to prove that the commands without a selected node change nothing.
    const QStringList before = Text(*editor);

    // Nothing selected: the commands that need a node ask nothing.
    editor->ParamTreeview1->setCurrentItem(nullptr);
    editor->neueslabel1->trigger();
    editor->Delvar->trigger();
    editor->BearbeitenalsText1->trigger();
    editor->KatalogErstellenBearbeiten1->trigger();
    EXPECT_EQ(Text(*editor), before);

    {
        // The answers are queued in the order the commands ask: the label is added beside Wert,
        // then into Z, a cancelled one adds nothing, and the section name comes last.
        zvtest::ModalDriver driver;
        editor->ParamTreeview1->setCurrentItem(Find(*editor, "PROGRAMM", "Wert"));
        AnswerInput(driver, "Abc", true);
        editor->neueslabel1->trigger();  // beside the selected parameter
        editor->ParamTreeview1->setCurrentItem(Find(*editor, "Z", ""));
        AnswerInput(driver, "b", true);
        editor->neueslabel1->trigger();  // into the selected section
        AnswerInput(driver, "verworfen", false);
        editor->neueslabel1->trigger();
        AnswerInput(driver, "Neu", true);
        editor->NeuerAbschnitt1->trigger();
    }
    // New keys are written with an empty value, and the new section sorts first.
    EXPECT_EQ(Text(*editor),
              QStringList({"[Neu]", "[PROGRAMM]", "Abc=", "Language=1033", "Wert=1", "[Z]", "a=1", "b="}));
    EXPECT_EQ(TFoParams::NodeKind(Find(*editor, "PROGRAMM", "Abc")), TParamKind::Plain);
    // A new key is Plain and empty, so it shows "?".
    EXPECT_EQ(TFoParams::NodeShown(Find(*editor, "PROGRAMM", "Abc")), "?");

    {
        zvtest::ModalDriver driver;
        // Each delete asks this question; yes clicks OK, no clicks ESC and keeps the node.
        auto answer = [&driver](bool yes) {
            driver.Then<TFoEingabe>(
                [yes](TFoEingabe& d) {
                    EXPECT_EQ(d.Label1->text(), "Eintrag wirklich löschen?");
                    (yes ? d.OKBtn : d.ESCBtn)->click();
                },
                [](TFoEingabe& d) { return d.InputPrepared(); });
        };
        editor->ParamTreeview1->setCurrentItem(Find(*editor, "Z", ""));
        answer(false);
        editor->Delvar->trigger();
        EXPECT_NE(Find(*editor, "Z", ""), nullptr);
        answer(true);
        // Deleting a section takes all its keys with it.
        editor->Delvar->trigger();
        EXPECT_EQ(Find(*editor, "Z", ""), nullptr);
        editor->ParamTreeview1->setCurrentItem(Find(*editor, "PROGRAMM", "Wert"));
        answer(true);
        editor->Delvar->trigger();
    }
    EXPECT_EQ(Text(*editor), QStringList({"[Neu]", "[PROGRAMM]", "Abc=", "Language=1033"}));

    // As text, a list value is taken as typed, without the catalogue.
    QTreeWidgetItem* language = Find(*editor, "PROGRAMM", "Language");
    editor->ParamTreeview1->setCurrentItem(language);
    // Editing as text switches the node to Text, so the catalogue no longer maps what is typed.
    editor->BearbeitenalsText1->trigger();
    EXPECT_EQ(TFoParams::NodeKind(language), TParamKind::Text);
    // The editor starts on the stored value, not on the shown English.
    EXPECT_EQ(editor->ParamTreeview1ParamEditStart(language), "1033");
    editor->ParamTreeview1ParamEditDone(language, QStringLiteral("Deutsch"));
    EXPECT_EQ(Text(*editor), QStringList({"[Neu]", "[PROGRAMM]", "Abc=", "Language=Deutsch"}));
}

TEST_F(FoParamsTest, CatalogueCommandEditsTheCatalogueOfTheLastKeyPart)
{
    QFile::remove(CatalogFileName());
    // The key holds dots, and the catalogue command names its section after the part after the
    // last dot: KAT_bounds.
    auto editor = Editor({"[Forms]", "FOGX514.bounds=1,2,3,4"});
    editor->show();
    editor->ParamTreeview1->setCurrentItem(Find(*editor, "Forms", "FOGX514.bounds"));
    {
        zvtest::ModalDriver driver;
        // The nested editor opens on a new catalogue section with empty Strings and Values; OK
        // writes it into the catalogue file.
        driver.Then<TFoParams>([](TFoParams& nested) {
            EXPECT_EQ(nested.windowTitle(), "Katalog bearbeiten");
            EXPECT_EQ(nested.TextList, QStringList({"[KAT_bounds]", "Strings=", "Values="}));
            nested.ParamTreeview1ParamEditDone(Find(nested, "KAT_bounds", "Strings"), QStringLiteral("klein,gross"));
            nested.OKBtn->click();
        });
        editor->KatalogErstellenBearbeiten1->trigger();
    }
    const platform::TMemIniFile catalog(CatalogFileName());
    EXPECT_EQ(catalog.ReadSectionValues("KAT_bounds"), QStringList({"Strings=klein,gross", "Values="}));
    // The tree looks for KAT_Forms.FOGX514.bounds, which this did not make.
    EXPECT_EQ(TFoParams::NodeKind(Find(*editor, "Forms", "FOGX514.bounds")), TParamKind::Plain);

    // Emptied down to its section line, the catalogue section goes.
    editor->ParamTreeview1->setCurrentItem(Find(*editor, "Forms", "FOGX514.bounds"));
    {
        zvtest::ModalDriver driver;
        driver.Then<TFoParams>([](TFoParams& nested) {
            QTreeWidgetItem* section = Find(nested, "KAT_bounds", "");
            // Taking every key leaves only the section line, and OK then removes the section from
            // the file.
            qDeleteAll(section->takeChildren());
            nested.OKBtn->click();
        });
        editor->KatalogErstellenBearbeiten1->trigger();
    }
    EXPECT_FALSE(platform::TMemIniFile(CatalogFileName()).SectionExists("KAT_bounds"));
}

// Only the section line is the catalogue's own; values may hold brackets.
TEST_F(FoParamsTest, CatalogueCommandWritesValuesThatHoldBrackets)
{
    QFile::remove(CatalogFileName());
    auto editor = Editor({"[S]", "Einheit=V"});
    editor->show();
    editor->ParamTreeview1->setCurrentItem(Find(*editor, "S", "Einheit"));
    {
        zvtest::ModalDriver driver;
        driver.Then<TFoParams>([](TFoParams& nested) {
            // The Strings value begins with a bracket yet is written as a value, not read as a
            // section heading.
            nested.ParamTreeview1ParamEditDone(Find(nested, "KAT_Einheit", "Strings"), QStringLiteral("[V],[mV]"));
            nested.ParamTreeview1ParamEditDone(Find(nested, "KAT_Einheit", "Values"), QStringLiteral("V,mV"));
            nested.OKBtn->click();
        });
        editor->KatalogErstellenBearbeiten1->trigger();
    }
    EXPECT_EQ(platform::TMemIniFile(CatalogFileName()).ReadSectionValues("KAT_Einheit"),
              QStringList({"Strings=[V],[mV]", "Values=V,mV"}));
}

TEST_F(FoParamsTest, CatalogueCommandMakesAListOfTheParameter)
{
    QFile::remove(CatalogFileName());
    auto editor = Editor({"[PROGRAMM.X]", "Modus=2"});
    editor->show();
    // "PROGRAMM.X" + "." + "Modus": the command's catalogue is KAT_Modus, the
    // tree's KAT_PROGRAMM.X.Modus; with the key alone both meet only where
    // the section name is empty, so build the tree's one by hand here.
    WriteCatalog("[KAT_PROGRAMM.X.Modus]\r\nStrings=aus,ein\r\nValues=1,2\r\n");
    editor->ParamTreeview1->setCurrentItem(Find(*editor, "PROGRAMM.X", "Modus"));
    {
        zvtest::ModalDriver driver;
        driver.Then<TFoParams>([](TFoParams& nested) { nested.ESCBtn->click(); });
        editor->KatalogErstellenBearbeiten1->trigger();
    }
    // The tree was rebuilt after the catalogue command, with the catalogue as it is now.
    QTreeWidgetItem* modus = Find(*editor, "PROGRAMM.X", "Modus");
    EXPECT_EQ(TFoParams::NodeKind(modus), TParamKind::List);
    // Modus=2 is the second of Values 1,2, so the rebuilt list shows ein.
    EXPECT_EQ(TFoParams::NodeShown(modus), "ein");
    // Cancelled, the catalogue section keeps what the command wrote.
    EXPECT_TRUE(platform::TMemIniFile(CatalogFileName()).SectionExists("KAT_Modus"));
}

TEST_F(FoParamsTest, EditSettingsFileSavesOnlyAChangeAndKeepsWhatItDoesNotShow)
{
    CloseSettings();
    const QByteArray file =
        "; Kopf\r\nFrei=1\r\n[ZETA]\r\nb=2\r\n; zu a\r\na=1\r\n\r\n[PROGRAMM]\r\nDebugModus = 0\r\n";
    WriteIni(file);
    const struct {
        const char* name;
        Qt::Key key;
        const char* newValue;  // for DebugModus; null: no edit
        bool result;
        QByteArray after;
    } cases[] = {
        {"cancelled", Qt::Key_Escape, "1", false, file},
        {"confirmed without a change", Qt::Key_End, nullptr, true, file},
        {"confirmed with a change", Qt::Key_End, "1", true,
         "; Kopf\r\nFrei=1\r\n[ZETA]\r\nb=2\r\n; zu a\r\na=1\r\n\r\n[PROGRAMM]\r\nDebugModus=1\r\n\r\n"},
    };
    // The same file goes through each row: Escape cancels with false, End confirms as the rows
    // show. Confirmed without a change the bytes stay the same; with a change only the DebugModus
    // line is rewritten, without blanks around "=", and the file gains an empty line at its end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zvtest::ModalDriver driver;
        driver.Then<TFoParams>([&c](TFoParams& e) {
            EXPECT_EQ(e.windowTitle(), "Molvaner.ini");
            if (c.newValue)
                e.ParamTreeview1ParamEditDone(Find(e, "PROGRAMM", "DebugModus"), QString::fromLatin1(c.newValue));
            QTest::keyClick(&e, c.key);
        });
        EXPECT_EQ(EditSettingsFile(), c.result);
        EXPECT_EQ(IniText().toLatin1(), c.after);
    }
}

TEST_F(FoParamsTest, SettingsReleasedWhileTheEditorIsOpenTakeTheEdit)
{
    CloseSettings();
    WriteIni("[PROGRAMM]\r\nTitel=alt\r\n");
    {
        zvtest::ModalDriver driver;
        driver.Then<TFoParams>([](TFoParams& e) {
            // What the daily log does for its settings copy, and a new object after it.
            CloseSettings();
            EXPECT_EQ(ReadSettingString("PROGRAMM", "Neu", "x"), "x");
            CloseSettings();
            e.ParamTreeview1ParamEditDone(Find(e, "PROGRAMM", "Titel"), QStringLiteral("neu"));
            e.OKBtn->click();
        });
        EXPECT_TRUE(EditSettingsFile());
    }
    // The saved text carries the edit and one extra empty line at the end, and the next setting
    // read sees it.
    EXPECT_EQ(IniText(), "[PROGRAMM]\r\nTitel=neu\r\n\r\n");
    EXPECT_EQ(ReadSettingString("PROGRAMM", "Titel", ""), "neu");
}

TEST_F(FoParamsTest, EditIniFileOpensOnScreenAndKeepsItsBounds)
{
    const QString file = dir.path() + QStringLiteral("/other.ini");
    WriteFile(file, "[A]\r\nx=1\r\n");
    const QRect s = Screen();
    // Stored bounds are left, top, right and bottom: x from width + 500 to width + 900 and y from
    // 40 to 340 give a window of 400 by 300 that lies off the screen.
    WriteSettingString("FoParams", "Bounds",
                       QStringLiteral("%1,%2,%3,%4").arg(s.width() + 500).arg(40).arg(s.width() + 900).arg(340));
    QRect last;
    {
        zvtest::ModalDriver driver;
        driver.Then<TFoParams>([s, &last](TFoParams& e) {
            EXPECT_EQ(e.windowTitle(), "other.ini");
            EXPECT_EQ(e.size(), QSize(400, 300));
            // Restored at its stored size but moved wholly onto the screen.
            EXPECT_TRUE(s.contains(e.frameGeometry())) << e.frameGeometry().x();
            e.move(10, 20);
            last = e.geometry();
            e.ParamTreeview1ParamEditDone(Find(e, "A", "x"), QStringLiteral("2"));
            e.OKBtn->click();
        });
        EXPECT_TRUE(EditIniFile(file));
    }
    EXPECT_EQ(ReadFile(file), "[A]\r\nx=2\r\n");
    // After the move to 10, 20 the bounds written are the new corner and that corner plus 400 by
    // 300.
    EXPECT_EQ(ReadSettingString("FoParams", "Bounds", ""),
              QStringLiteral("%1,%2,%3,%4").arg(last.x()).arg(last.y()).arg(last.x() + 400).arg(last.y() + 300));
}

TEST_F(FoParamsTest, EditIniFileThatCannotBeWrittenFailsAndStillKeepsBounds)
{
    // The folder fehlt does not exist, so the file cannot be written.
    const QString file = dir.path() + QStringLiteral("/fehlt/other.ini");
    QRect last;
    {
        zvtest::ModalDriver driver;
        driver.Then<TFoParams>([&last](TFoParams& e) {
            e.move(30, 40);
            last = e.geometry();
            e.OKBtn->click();
        });
        EXPECT_FALSE(EditIniFile(file));
    }
    const QStringList errors = Logged(QStringLiteral("ErrInfo"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(file)) << errors[0].toStdString();
    // Only the left and top are checked for the bounds written after the failure.
    EXPECT_TRUE(
        ReadSettingString("FoParams", "Bounds", "").startsWith(QStringLiteral("%1,%2,").arg(last.x()).arg(last.y())));
}

// Confirmed without a change, a file is left as it is, whatever it holds: a
// curve file opened by mistake, keys before the first section, comments, notes
// without "=", blanks around "=", LF line ends.
TEST_F(FoParamsTest, EditIniFileConfirmedWithoutAChangeLeavesTheFileAlone)
{
    // A curve file as the program writes it: x and y with 3 decimals, ";" between.
    QStringList curve;
    for (int i = 0; i < 32; ++i)
        curve << FloatToStrDecChar(0.5 * i, 3, u',') + u';' + FloatToStrDecChar(0.0123 * i * i, 3, u',');
    const QString curvePath = dir.path() + QStringLiteral("/K01 (KENNLINIE1).csv");
    platform::WriteTextFileAtomic(curvePath, curve);
    const QString iniPath = dir.path() + QStringLiteral("/other.ini");
    WriteFile(iniPath, "Frei=1\n; Notiz\nLeer=\nohne Gleich\n[B]\n  x = 1 \n// Hinweis\n\n\n[B]\nx=2\n");

    for (const QString& file : {curvePath, iniPath}) {
        SCOPED_TRACE(file.toStdString());
        // The fallback text lets an unreadable file still be compared instead of stopping the
        // test.
        const QByteArray before = platform::ReadFileBytes(file).value_or("<unreadable>");
        {
            zvtest::ModalDriver driver;
            driver.Then<TFoParams>([](TFoParams& e) { e.OKBtn->click(); });
            // OK is clicked without any edit, so the bytes must come back unchanged.
            EXPECT_TRUE(EditIniFile(file));
        }
        EXPECT_EQ(platform::ReadFileBytes(file).value_or("<unreadable>"), before);
    }
}

// Each row: the file's lines, what the operator confirmed (as the editor
// gives it back: sorted, without comments), the lines written.
TEST_F(FoParamsTest, ConfirmedEditsChangeOnlyTheirOwnLines)
{
    const struct {
        const char* name;
        QStringList file;
        QStringList edited;
        QStringList written;
    } cases[] = {
        {"a changed value keeps the line's own spelling before it",
         {"; Kopf", "[S]", "  Wert =  1", "; Mitte", "b=2"},
         {"[S]", "b=2", "Wert=3"},
         {"; Kopf", "[S]", "  Wert =  3", "; Mitte", "b=2"}},
        {"a deleted key goes, the comment above it stays",
         {"[S]", "; zu a", "a=1", "b=2"},
         {"[S]", "b=2"},
         {"[S]", "; zu a", "b=2"}},
        {"a new key follows the section's last key, above the heading of the next",
         {"[S]", "a=1", "; --- T ---", "", "[T]", "c=3"},
         {"[S]", "a=1", "neu=?", "[T]", "c=3"},
         {"[S]", "a=1", "neu=?", "; --- T ---", "", "[T]", "c=3"}},
        {"a deleted section goes with all its lines",
         {"[S]", "a=1", "; weg", "Notiz", "[T]", "c=3"},
         {"[T]", "c=3"},
         {"[T]", "c=3"}},
        {"a new section comes at the end",
         {"Frei=1", "[S]", "a=1"},
         {"Frei=1", "[Neu]", "k=", "[S]", "a=1"},
         {"Frei=1", "[S]", "a=1", "", "[Neu]", "k="}},
        {"repeated keys and sections pair up in order",
         {"[S]", "k=1", "k=2", "[S]", "k=3"},
         {"[S]", "k=1", "k=5", "[S]", "k=6"},
         {"[S]", "k=1", "k=5", "[S]", "k=6"}},
        {"keys before the first section, and lines that are no keys, stay",
         {"Frei=1", "0,000;0,000", "[S]", "ohne Gleich", "a=1"},
         {"Frei=2", "[S]", "a=1"},
         {"Frei=2", "0,000;0,000", "[S]", "ohne Gleich", "a=1"}},
    };
    // Edited lines pair with file lines by section and key in order, so repeated keys and sections
    // match their own occurrence; comments and lines without a key outside a deleted section stay
    // where they were.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MergeIniEdit(c.file, c.edited), c.written);
    }
}

// The editor's own text of a file, confirmed as it is, gives the file back.
TEST_F(FoParamsTest, TheEditorsTextOfAFileMergesBackToTheFile)
{
    const QStringList file{"Frei=1", "; Notiz", "[ZETA]", "b = 2", "a=1",    "x",
                           "",       "[alpha]", "k=?",    "k=",    "[ZETA]", "b=3"};
    // The editor's text drops the comment, the note x and the blank line, trims "b = 2" and sorts,
    // yet merging it back changes no line, so unchanged values keep their spelling.
    auto editor = Editor(file);
    EXPECT_EQ(MergeIniEdit(file, Text(*editor)), file);
}

// A file that cannot be read is not opened in the editor, and the operator
// is told that reading failed.
TEST_F(FoParamsTest, EditIniFileThatCannotBeReadSaysSo)
{
    const QString file = dir.path() + QStringLiteral("/ordner.ini");
    ASSERT_TRUE(QDir().mkpath(file));  // a folder by that name: there is nothing to read
    // Reading fails, so the editor never opens and no modal answer is needed.
    EXPECT_FALSE(EditIniFile(file));
    const QStringList errors = Logged(QStringLiteral("ErrInfo"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Fehler beim Lesen von ") + file)) << errors[0].toStdString();
    // Only the reading error is logged, nothing about saving.
    EXPECT_FALSE(errors[0].contains(QStringLiteral("Speichern"))) << errors[0].toStdString();
}

// A file that is no 8-bit text (saved as UTF-16 by an editor, or binary data)
// would show with NUL characters, and one value confirmed would write its line
// as 8-bit text into the middle of it: the editor refuses it as the language
// files are refused, names it, and leaves its bytes alone.
TEST_F(FoParamsTest, EditIniFileRefusesAFileThatIsNoText)
{
    const QString text = QStringLiteral("[S]\r\nWert=70\r\n");
    QByteArray utf16le, utf16be;
    // Builds both byte orders of the same text: little-endian puts each character's low byte
    // first, big-endian its high byte.
    for (const QChar c : text) {
        utf16le += char(c.unicode() & 0xFF);
        utf16le += char(c.unicode() >> 8);
        utf16be += char(c.unicode() >> 8);
        utf16be += char(c.unicode() & 0xFF);
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-16 with byte-order mark", QByteArray("\xFF\xFE", 2) + utf16le},
        {"UTF-16 big-endian without mark", utf16be},
        {"binary data", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x03\x20", 20)},
        {"control codes without NUL", QByteArray("[S]\r\nWert=\x01\x02\x1B[0m\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.path() + QStringLiteral("/fremd.ini");
        WriteFile(file, c.bytes);
        // Errors are counted from here so each row checks only its own.
        const qsizetype errorsBefore = Logged(QStringLiteral("ErrInfo")).size();
        // Should the editor open, the operator confirms one edited value.
        bool opened = false;
        // A zero-interval timer fires on each pass of the event loop and would answer an editor if
        // one opened; it sets every key to 71 and confirms, so an opened editor would show as
        // changed bytes and as opened set.
        QTimer operatorAtEditor;
        QObject::connect(&operatorAtEditor, &QTimer::timeout, [&] {
            auto* editor = qobject_cast<TFoParams*>(QApplication::activeModalWidget());
            if (!editor || !editor->isVisible())
                return;
            opened = true;
            for (QTreeWidgetItemIterator it(editor->ParamTreeview1); *it; ++it)
                if (!TFoParams::IsSection(*it))
                    editor->ParamTreeview1ParamEditDone(*it, QStringLiteral("71"));
            editor->OKBtn->click();
        });
        operatorAtEditor.start(0);
        EXPECT_FALSE(EditIniFile(file));
        EXPECT_FALSE(opened);
        // The file's bytes stay exactly as written, and exactly one new error names it.
        EXPECT_EQ(platform::ReadFileBytes(file).value_or("<unreadable>"), c.bytes);
        const QStringList errors = Logged(QStringLiteral("ErrInfo")).mid(errorsBefore);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("keine Textdatei"))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(file)) << errors[0].toStdString();
    }
}

TEST_F(FoParamsTest, EditIniFileOnTheSettingsFileIsSeenByTheNextSetting)
{
    WriteSettingString("PROGRAMM", "Titel", "alt");
    {
        zvtest::ModalDriver driver;
        driver.Then<TFoParams>([](TFoParams& e) {
            e.ParamTreeview1ParamEditDone(Find(e, "PROGRAMM", "Titel"), QStringLiteral("neu"));
            e.OKBtn->click();
        });
        // IniPath is the settings file itself, so the editor writes the same file the settings are
        // read from.
        EXPECT_TRUE(EditIniFile(IniPath()));
    }
    // The write of the bounds after the editor must not bring the old title back.
    EXPECT_EQ(ReadSettingString("PROGRAMM", "Titel", ""), "neu");
    EXPECT_TRUE(IniText().contains("Titel=neu"));
}

TEST_F(FoParamsTest, OpenButtonEditsAFileInAFurtherEditor)
{
    const QString file = Configpath + QStringLiteral("/geraet.ini");
    WriteFile(file, "[G]\r\nk=1\r\n");
    auto editor = Editor({"[S]", "a=1"});
    editor->show();
    {
        zvtest::ModalDriver driver;
        driver.Then<QFileDialog>([file](QFileDialog& d) {
            // The file dialog starts in Configpath, compared by canonical path so links and
            // separators do not matter.
            EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir(Configpath).canonicalPath());
            d.selectFile(file);
            QMetaObject::invokeMethod(&d, "accept");
        });
        // The nested editor is told apart from the open parent by its title, the file's name.
        driver.Then<TFoParams>(
            [](TFoParams& nested) {
                nested.ParamTreeview1ParamEditDone(Find(nested, "G", "k"), QStringLiteral("2"));
                nested.OKBtn->click();
            },
            [](TFoParams& nested) { return nested.windowTitle() == "geraet.ini"; });
        editor->openbtn->click();
    }
    EXPECT_EQ(ReadFile(file), "[G]\r\nk=2\r\n");
    // The parent's own tree is untouched by the nested edit.
    EXPECT_EQ(Text(*editor), QStringList({"[S]", "a=1"}));
}

TEST_F(FoParamsTest, NestedEditorBesideItsParentAndOnScreen)
{
    const QRect s = Screen();
    TFoParams parent;
    parent.resize(100, 200);
    // Worked for the first row: with the parent at x = 10, the nested editor starts 2 pixels right
    // of the parent's frame and at its top. A parent at the right edge pushes it to the screen's
    // right edge, and one below the screen brings its bottom to the screen's bottom.
    const struct {
        const char* name;
        QPoint parentAt;
        bool besideParent;  // else at the right edge of the screen
        bool atParentTop;   // else at the bottom of the screen
    } cases[] = {
        {"right of the parent", {10, 50}, true, true},
        {"parent at the right edge", {s.width() - 100, 50}, false, true},
        {"parent below the screen", {10, s.height() + 40}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parent.move(c.parentAt);
        QRect seen;
        {
            zvtest::ModalDriver driver;
            driver.Then<TFoParams>([&seen](TFoParams& e) {
                seen = e.frameGeometry();
                e.ESCBtn->click();
            });
            QString text = QStringLiteral("[A]\r\nx=1");
            EditTextList(&parent, text, QStringLiteral("Liste"), TFoParams::TPosition::Designed);
            // ESC leaves the text as it was.
            EXPECT_EQ(text, "[A]\r\nx=1");
        }
        EXPECT_TRUE(s.contains(seen)) << seen.x() << "," << seen.y();
        if (c.besideParent)
            EXPECT_EQ(seen.x(), parent.frameGeometry().right() + 1 + 2);
        else
            EXPECT_LE(s.right() - seen.right(), 2);
        if (c.atParentTop)
            EXPECT_EQ(seen.y(), c.parentAt.y());
        else
            EXPECT_EQ(seen.bottom(), s.bottom());
    }
}

TEST_F(FoParamsTest, EditTextListReturnsTheTreeOnOk)
{
    QString text = QStringLiteral("; x\r\n[B]\r\nk = v\r\n[A]");
    {
        zvtest::ModalDriver driver;
        driver.Then<TFoParams>([](TFoParams& e) { e.OKBtn->click(); });
        EditTextList(nullptr, text, QStringLiteral("Liste"), TFoParams::TPosition::ScreenCenter);
    }
    // OK gives back the tree's text joined with CRLF: the comment gone, sections sorted and blanks
    // around "=" trimmed.
    EXPECT_EQ(text, "[A]\r\n[B]\r\nk=v");
}

TEST_F(FoParamsTest, PlacementKeepsWindowsOnAVisibleScreen)
{
    const QRect a(0, 0, 800, 600);
    const QRect b(800, 0, 1024, 768);
    // The result is the new top-left corner. Worked: a frame from x = 700 to 1100 overlaps screen
    // a by 100 and b by 300, so it goes to b at x = 800; on no screen it goes to the primary a,
    // pulled left to 800 - 200 = 600; below b it rises to 768 - 100 = 668.
    const struct {
        const char* name;
        QRect frame;
        QPoint expected;
    } cases[] = {
        {"inside the first screen", {100, 100, 200, 100}, {100, 100}},
        {"inside the second screen", {900, 500, 200, 100}, {900, 500}},
        {"across both, mostly on the second", {700, 100, 400, 100}, {800, 100}},
        {"far right of all screens", {5000, 100, 200, 100}, {600, 100}},
        {"above and left of the screens", {-300, -50, 200, 100}, {0, 0}},
        {"below the second screen", {900, 760, 200, 100}, {900, 668}},
        {"larger than the screen keeps its top-left corner on it", {-10, -10, 900, 700}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // a is passed as the primary screen, the fallback for a frame on no screen.
        EXPECT_EQ(PlaceOnVisibleScreen(c.frame, {a, b}, a), c.expected);
    }
}

TEST_F(FoParamsTest, FittingBringsWindowsWhollyOntoTheScreenTheyOverlapMost)
{
    const QRect a(0, 0, 1280, 1024);
    const QRect b(1280, 0, 1920, 1080);
    // Fitting also shrinks the size, never below the minimum. Worked: a frame 1600 wide from x =
    // 200 becomes 1280 wide at x = 0 on screen a; on no screen it goes to the primary, 1280 wide,
    // with its bottom at 1024, so y = 1024 - 500 = 524; a minimum of 1400 keeps the width above
    // a's 1280.
    const struct {
        const char* name;
        QRect frame;
        QSize minimum;
        QRect expected;
    } cases[] = {
        {"fits already", {100, 50, 800, 600}, {400, 300}, {100, 50, 800, 600}},
        {"stored on a wider screen", {0, 0, 1900, 1000}, {400, 300}, {0, 0, 1280, 1000}},
        {"taller than the screen", {0, 0, 1051, 1083}, {400, 300}, {0, 0, 1051, 1024}},
        {"wider than the screen, over its right edge", {200, 100, 1600, 700}, {400, 300}, {0, 100, 1280, 700}},
        {"mostly on the second screen keeps to it", {1200, 0, 2000, 1200}, {400, 300}, {1280, 0, 1920, 1080}},
        {"on no screen goes to the primary one", {5000, 3000, 1500, 500}, {400, 300}, {0, 524, 1280, 500}},
        {"never below the minimum", {0, 0, 1900, 1000}, {1400, 300}, {0, 0, 1400, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitOnVisibleScreen(c.frame, c.minimum, {a, b}, a), c.expected);
    }
}

}  // namespace
