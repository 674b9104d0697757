// The translation engine: language files, language selection, form
// translation through the meta-object walker, resource strings.

#include "applib/ZVInit.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLIB_STR.h"
#include "applib/forms/LibraryWindows.h"
#include "applib/kqPolyglotCore.h"
#include "applib/kqPolyglotIniFile.h"
#include "applib/kqPolyglotStrUtils.h"
#include "applib/zvlib_Logging.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace zv;

// ------------------------------------------------------------- test form

class TSampleColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(int Width MEMBER width)
public:
    using QObject::QObject;
    // Caption and Width are properties with MEMBER, so a translation can set them by name; the
    // width starts at 50, so a translated 80 shows.
    QString caption;
    int width = 50;
};

// The object names match the keys of the language files, whose sections are named [TFoSample].
// Columns and Extra are properties, so keys such as "Columns.Items(1).Caption" and "Extra.Caption"
// reach objects the form has no widget for.
class TFoSample : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> Columns READ Columns)
    Q_PROPERTY(QObject* Extra READ Extra)
public:
    explicit TFoSample(TkqPolyglotManager* manager)
    {
        setWindowTitle(QStringLiteral("Beispiel"));
        auto* layout = new QVBoxLayout(this);
        // Sets the object name that a key's first part refers to, and lays the widget out.
        auto add = [&](QWidget* w, const char* name) {
            w->setObjectName(QLatin1String(name));
            layout->addWidget(w);
            return w;
        };
        okBtn = static_cast<QPushButton*>(add(new QPushButton(QStringLiteral("OK")), "OKBtn"));
        box = static_cast<QGroupBox*>(add(new QGroupBox(QStringLiteral("Gruppe")), "Box1"));
        // Label1 lies inside Box1, so it is reached both as "Label1" and as "Box1.Label1".
        label1 = new QLabel(QStringLiteral("Etikett"), box);
        label1->setObjectName(QStringLiteral("Label1"));
        (new QVBoxLayout(box))->addWidget(label1);
        label2 = static_cast<QLabel*>(add(new QLabel(QStringLiteral("Zwei")), "Label2"));
        modes = static_cast<QComboBox*>(add(new QComboBox, "Modes"));
        modes->addItems({QStringLiteral("a"), QStringLiteral("b")});
        // The second item is current, so a test can see whether the index stays once the items are
        // replaced.
        modes->setCurrentIndex(1);
        notes = static_cast<QPlainTextEdit*>(add(new QPlainTextEdit, "Notes"));
        check = static_cast<QCheckBox*>(add(new QCheckBox, "Check1"));
        factor = static_cast<QDoubleSpinBox*>(add(new QDoubleSpinBox, "Factor"));
        // 1.0 and 3 are the values a key that cannot be converted must leave in place.
        factor->setValue(1.0);
        count = static_cast<QSpinBox*>(add(new QSpinBox, "Count"));
        count->setMaximum(1000);
        count->setValue(3);
        pages = static_cast<QTabWidget*>(add(new QTabWidget, "Pages"));
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TabSheet1"));
        // The key "TabSheet1.Caption" sets this tab's text.
        pages->addTab(page, QStringLiteral("Seite 1"));
        menu = new QMenu(QStringLiteral("Datei"), this);
        menu->setObjectName(QStringLiteral("MenuDatei"));
        save = menu->addAction(QStringLiteral("Speichern"));
        save->setObjectName(QStringLiteral("ActionSave"));
        // Three columns: Items(1) is the middle one and Items(5) lies beyond the list.
        for (int i = 0; i < 3; ++i)
            columns.push_back(new TSampleColumn(this));
        extra = new TSampleColumn(this);
        translator = new TkqPolyglotTranslator(this);
        translator->setObjectName(QStringLiteral("kqPolyglotTranslator"));
        translator->SetManager(manager);
        // The translator comes last, after every widget it translates exists; it is registered
        // with the manager and Loaded translates the finished form.
        translator->Loaded();
    }

    QList<QObject*> Columns() const { return columns; }
    QObject* Extra() const { return extra; }

    QPushButton* okBtn;
    QGroupBox* box;
    QLabel* label1;
    QLabel* label2;
    QComboBox* modes;
    QPlainTextEdit* notes;
    QCheckBox* check;
    QDoubleSpinBox* factor;
    QSpinBox* count;
    QTabWidget* pages;
    QMenu* menu;
    QAction* save;
    QList<QObject*> columns;
    TSampleColumn* extra;
    TkqPolyglotTranslator* translator;
};

// ------------------------------------------------------------- helpers

namespace {

// An ASSERT failing in a helper that returns void leaves only the helper; the calling test keeps
// running.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a core of its own and leaves a fresh one behind.
class PolyglotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Each test ends the shared core and starts a new one, so no language or folder is left
        // from an earlier test.
        TkqCorePolyglot::FinalizeUnit();
        TkqCorePolyglot::InitializeUnit();
        // Message boxes are not shown but collected in boxes, and each is answered with Ok.
        platform::SetMessageBoxHandler([this](platform::MsgKind, const QString& text, platform::MsgButtons) {
            boxes << text;
            return platform::MsgAnswer::Ok;
        });
        // The keys the engine passes over go to the daily log, kept in the test's folder.
        CommonAppPath = Folder(QStringLiteral("log"));
        // Keys the engine passes over are logged; the log goes into the test's own folder.
        AppName = QStringLiteral("POLYGLOTTEST");
    }

    void TearDown() override
    {
        // The forms go first, while the manager their translators are registered with still
        // exists, then the manager, then the core is renewed for the next test.
        forms.clear();
        manager.reset();
        TkqCorePolyglot::FinalizeUnit();
        TkqCorePolyglot::InitializeUnit();
        CloseLog();
        CommonAppPath.clear();
        platform::SetMessageBoxHandler({});
    }

    // The lines of the daily log written so far, without their time stamps.
    QStringList LogBodies()
    {
        // Closing writes out the queued lines before the files are read.
        CloseLog();
        QStringList bodies;
        const QDir logDir(Folder(QStringLiteral("log")));
        for (const QString& name : logDir.entryList({QStringLiteral("*.Log")}, QDir::Files)) {
            const QString text = QString::fromLatin1(ReadFile(logDir.filePath(name)));
            // mid(13) drops the 12-character time stamp and the ';' after it, so each body starts
            // with the padded category, as in "Translate ;".
            for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                bodies << line.mid(13);
        }
        return bodies;
    }

    QString Folder(const QString& sub = QString()) const
    {
        // The folder is made if needed and returned with a trailing '/'; an empty name gives the
        // temporary folder itself.
        const QString f = sub.isEmpty() ? dir.path() : dir.path() + QLatin1Char('/') + sub;
        QDir().mkpath(f);
        return f + QLatin1Char('/');
    }

    TkqPolyglotManager& Manager(const QString& folder)
    {
        // Each call replaces the test's manager, so a reference from an earlier call no longer
        // holds.
        manager = std::make_unique<TkqPolyglotManager>();
        manager->SetLangsDir(folder);
        return *manager;
    }

    TFoSample& NewForm()
    {
        // The new form's translator joins the current manager.
        forms.push_back(std::make_unique<TFoSample>(manager.get()));
        return *forms.back();
    }

    // Valid only while a core exists.
    static TkqCorePolyglot& Core() { return *TkqCorePolyglot::GetCorePolyglot(); }

    QTemporaryDir dir;
    std::unique_ptr<TkqPolyglotManager> manager;
    std::vector<std::unique_ptr<TFoSample>> forms;
    QStringList boxes;
};

}  // namespace

// ------------------------------------------------------------- value texts

TEST(PolyglotText, UnquoteValueDecodesOnlyQuotedExpressions)
{
    // Only text that is made of complete quoted parts and #codes throughout is decoded. Example:
    // "'Zeile 1'#13#10'Zeile 2'" joins both parts with codes 13 and 10, a CRLF; "''" inside quotes
    // gives one quote; "#321" keeps the low 8 bits, 321 - 256 = 65, an "A". Everything else stays
    // as it is.
    const struct {
        const char* in;
        QString out;
    } cases[] = {
        {"Datei", QStringLiteral("Datei")},
        {"'Datei'", QStringLiteral("Datei")},
        {"'Zeile 1'#13#10'Zeile 2'", QStringLiteral("Zeile 1\r\nZeile 2")},
        {"'It''s'", QStringLiteral("It's")},
        {"''", QString()},
        {"'a'#228'b'", QStringLiteral("a\u00E4b")},
        {"'x'#128", QStringLiteral("x\u20AC")},  // a code of the Windows code page
        {"'x'#321", QStringLiteral("xA")},       // only the low 8 bits count
        // Plain texts stay as they are, however they look.
        {"It's", QStringLiteral("It's")},
        {"X", QStringLiteral("X")},
        {"'", QStringLiteral("'")},
        {"#1 Test", QStringLiteral("#1 Test")},
        {"Nr. #13", QStringLiteral("Nr. #13")},
        {"'Datei", QStringLiteral("'Datei")},  // unterminated
        {"'It's'", QStringLiteral("'It's'")},  // not one quoted part
        {"'a' 'b'", QStringLiteral("'a' 'b'")},
        {"'a'#", QStringLiteral("'a'#")},
        {"", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnquoteValue(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(PolyglotText, QuotedValuesReadBackThroughTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/1031.lng");
    const QStringList texts = {
        QStringLiteral("Beenden ohne Speichern ?"),
        QStringLiteral("It's"),
        QStringLiteral("'Zitat'"),
        QStringLiteral(" F e h l e r "),
        QStringLiteral("Zeile 1\r\nZeile 2"),
        QStringLiteral("\tEinzug"),
        QStringLiteral("#1 Test"),
        QStringLiteral("X"),
        QStringLiteral("Wert = 5"),
        QStringLiteral("Währung €"),
        QStringLiteral("\u0416\u0443\u043A"),  // outside Windows-1252: the file goes UTF-8
    };
    {
        // The writer ends with the inner block, so the file is saved before it is read again.
        TkqINIFile file(path);
        for (int i = 0; i < texts.size(); ++i)
            file.WriteString(QStringLiteral("Global"), QStringLiteral("K%1").arg(i), QuoteValue(texts[i]));
    }
    TkqINIFile reread(path);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(UnquoteValue(reread.ReadString(QStringLiteral("Global"), QStringLiteral("K%1").arg(i), {})), texts[i])
            << texts[i].toStdString();
    // Text that needs no quoting comes back unchanged.
    EXPECT_EQ(QuoteValue(QStringLiteral("Plain text")), QStringLiteral("Plain text"));
}

TEST(PolyglotText, DelimitedListsSplitLikeTheFormFiles)
{
    const struct {
        const char* in;
        QStringList items;
    } cases[] = {
        {"Eins,'Zwei Drei',Vier", {"Eins", "Zwei Drei", "Vier"}},
        {"Eins Zwei", {"Eins", "Zwei"}},
        {"  a , b ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"'It''s',x", {"It's", "x"}},
        {"'offen", {"offen"}},
        {"", {}},
    };
    // Commas or blanks separate items outside quotes; outer blanks go, an empty item between two
    // commas or after a last comma is kept, an unclosed quote runs to the end, and empty input
    // gives no items.
    for (const auto& c : cases)
        EXPECT_EQ(SplitDelimitedText(QString::fromUtf8(c.in)), c.items) << c.in;
}

TEST(PolyglotText, PathHelpers)
{
    // Without the separator TextBefore gives the whole text and TextAfter an empty one.
    EXPECT_EQ(TextBefore(QStringLiteral("."), QStringLiteral("OKBtn.Font.Name")), QStringLiteral("OKBtn"));
    EXPECT_EQ(TextAfter(QStringLiteral("."), QStringLiteral("OKBtn.Font.Name")), QStringLiteral("Font.Name"));
    EXPECT_EQ(TextBefore(QStringLiteral("."), QStringLiteral("Caption")), QStringLiteral("Caption"));
    EXPECT_EQ(TextAfter(QStringLiteral("."), QStringLiteral("Caption")), QString());
    EXPECT_EQ(ExtractFileBaseName(QStringLiteral("/a.b/1033.lng")), QStringLiteral("1033"));
    // A dot in a folder name does not count; a name with no extension gives an empty base name.
    EXPECT_EQ(ExtractFileBaseName(QStringLiteral("/a.b/README")), QString());
}

// ------------------------------------------------------------- languages

TEST_F(PolyglotTest, NewCoreStartsWithGermanElseTheFirstLanguageFound)
{
    // Per case: the files in ./Resource, the language the new core should start in, and the
    // languages it should list. German (1031) is chosen when present, else the first language in
    // sorted order. The extension counts in any letter case, other files and a bare ".lng" are
    // left out, and numbers sort before names.
    const struct {
        QStringList files;
        QString current;
        QStringList list;
    } cases[] = {
        {{"1031.lng", "1033.lng"}, "1031", {"1031", "1033"}},
        {{"1033.lng"}, "1033", {"1033"}},
        {{}, "", {}},
        {{"native.lng", "1033.LNG", "1031.lng", "liesmich.txt"}, "1031", {"1031", "1033", "native"}},
        {{"Native.lng", "2057.lng", "1033.lng"}, "1033", {"1033", "2057", "Native"}},
        {{".lng", "1033.lng"}, "1033", {"1033"}},
    };
    const QString previous = QDir::currentPath();
    int n = 0;
    for (const auto& c : cases) {
        // A new core looks in ./Resource of the current folder.
        const QString start = Folder(QStringLiteral("case%1").arg(n++));
        // n has already been counted up, so n - 1 is the same case folder as above.
        const QString resource = Folder(QStringLiteral("case%1/Resource").arg(n - 1));
        for (const QString& f : c.files)
            WriteFile(resource + f, "[Global]\r\n");
        ASSERT_TRUE(QDir::setCurrent(start));
        TkqCorePolyglot::FinalizeUnit();
        TkqCorePolyglot::InitializeUnit();
        // The core reads ./Resource once, while it is made; the current folder is set back
        // straight away so nothing else depends on it.
        ASSERT_TRUE(QDir::setCurrent(previous));

        EXPECT_EQ(Core().CurrentLang(), c.current) << n;
        QStringList names;
        for (int i = 0; i < Core().LangCount(); ++i)
            names << Core().LangName(i);
        EXPECT_EQ(names, c.list) << n;
        // The file name is empty exactly when no language was found.
        EXPECT_EQ(Core().LangFileName().isEmpty(), c.current.isEmpty()) << n;
        EXPECT_TRUE(Core().HookEnabled());
    }
    // An index outside the list throws, for too high and for negative values alike.
    EXPECT_THROW(Core().LangName(99), std::out_of_range);
    EXPECT_THROW(Core().LangName(-1), std::out_of_range);
}

TEST_F(PolyglotTest, MissingLanguageOrSameFolderChangesNothing)
{
    const QString folder = Folder(QStringLiteral("Resource"));
    WriteFile(folder + QStringLiteral("1031.lng"), "[Global]\r\n");
    TkqPolyglotManager& m = Manager(folder);
    int passes = 0;
    m.AfterAllTranslate = [&](TkqPolyglotManager*) { ++passes; };
    ASSERT_EQ(m.CurrentLang(), QStringLiteral("1031"));

    m.SetCurrentLang(QStringLiteral("1033"));
    // There is no file for 1033, so the language stays as it was.
    EXPECT_EQ(m.CurrentLang(), QStringLiteral("1031"));
    m.SetLangsDir(folder.toUpper() == folder ? folder.toLower() : folder.toUpper());
    // A folder that differs only in letter case counts as the same one; the old spelling is kept.
    EXPECT_EQ(m.LangsDir(), folder);
    // Neither call ran a translation pass.
    EXPECT_EQ(passes, 0);

    m.SetCurrentLang(QString());  // no language: the file closes, translations find nothing
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(Core().LangFileName().isEmpty());
    EXPECT_EQ(m.ReadTranslation(QStringLiteral("Global"), QStringLiteral("X"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST_F(PolyglotTest, OtherFolderKeepsTheLanguageWhenItHasIt)
{
    const QString a = Folder(QStringLiteral("a")), b = Folder(QStringLiteral("b")), c = Folder(QStringLiteral("c"));
    WriteFile(a + QStringLiteral("1031.lng"), "[Global]\r\n");
    WriteFile(a + QStringLiteral("1033.lng"), "[Global]\r\n");
    WriteFile(b + QStringLiteral("1033.lng"), "[Global]\r\n");
    WriteFile(c + QStringLiteral("1036.lng"), "[Global]\r\n");
    WriteFile(c + QStringLiteral("1049.lng"), "[Global]\r\n");
    TkqPolyglotManager& m = Manager(a);
    m.SetCurrentLang(QStringLiteral("1033"));
    QStringList changes;
    // The handler receives the folders as they were given: b with its trailing separator, c
    // without it.
    m.LangsDirChanging = [&](TkqPolyglotManager*, const QString& oldDir, const QString& newDir, bool&) {
        changes << oldDir + QStringLiteral(" -> ") + newDir;
    };

    m.SetLangsDir(b);
    // Folder b also has 1033, so the language stays.
    EXPECT_EQ(m.CurrentLang(), QStringLiteral("1033"));
    EXPECT_EQ(QFileInfo(Core().LangFileName()), QFileInfo(b + QStringLiteral("1033.lng")));
    m.SetLangsDir(c.chopped(1));  // the trailing separator is added
    EXPECT_EQ(m.LangsDir(), c);
    // Folder c has no 1033, so the first language found there is taken: 1036, which sorts before
    // 1049.
    EXPECT_EQ(m.CurrentLang(), QStringLiteral("1036"));
    EXPECT_EQ(changes, QStringList({a + QStringLiteral(" -> ") + b, b + QStringLiteral(" -> ") + c.chopped(1)}));

    m.LangsDirChanging = [](TkqPolyglotManager*, const QString&, const QString&, bool& cancel) { cancel = true; };
    m.SetLangsDir(a);
    // Setting cancel in the handler keeps the old folder, and below the old language.
    EXPECT_EQ(m.LangsDir(), c);
    m.CurrentLangChanging = [](TkqPolyglotManager*, const QString&, const QString&, bool& cancel) { cancel = true; };
    m.SetCurrentLang(QStringLiteral("1049"));
    EXPECT_EQ(m.CurrentLang(), QStringLiteral("1036"));
}

// ------------------------------------------------------------- forms

TEST_F(PolyglotTest, FormTranslatedFromWindowsStyleKeys)
{
    // With a decimal comma, "Factor.Value=2,5" reads as 2.5, and a value with a point does not
    // convert (see the next test).
    SetDecimalSeparator(QLatin1Char(','));
    const QString folder = Folder(QStringLiteral("Resource"));
    WriteFile(folder + QStringLiteral("1031.lng"), "[Global]\r\n");
    // Keys match in any letter case ("okbtn.width"). "$78" and "0x10" are hexadecimal, the first
    // lines of the file before the section are skipped, and "Box1.Label1" reaches the label
    // through its group. "Items(5)" lies beyond the three columns, and the unknown object, the
    // unknown property and the line without '=' are passed over without stopping the rest. Of a
    // repeated key the first value counts.
    WriteFile(folder + QStringLiteral("1033.lng"),
              "; English\r\n"
              "[TFoSample]\r\n"
              "Caption=Sample\r\n"
              "OKBtn.Caption='Cancel'\r\n"
              "OKBtn.Hint=Close the window\r\n"
              "okbtn.width=$78\r\n"
              "Label1.Caption=It's\r\n"
              "Box1.Caption=Group\r\n"
              "TabSheet1.Caption=Page 1\r\n"
              "MenuDatei.Caption=&File\r\n"
              "ActionSave.Caption=&Save\r\n"
              "ActionSave.Hint=Save the curves\r\n"
              "Box1.Label1.Font.Name=Courier\r\n"
              "Label1.Font.Size=14\r\n"
              "Label2.Alignment=taCenter\r\n"
              "Modes.Items.Strings=One,'Two Three',Four\r\n"
              "Notes.Lines.Strings='Line 1','Line 2'\r\n"
              "Check1.Checked=True\r\n"
              "Factor.Value=2,5\r\n"
              "Count.Value=0x10\r\n"
              "Columns.Items(1).Caption=Second\r\n"
              "Columns.Items(1).Width=80\r\n"
              "Columns.Items(5).Caption=Never\r\n"
              "Extra.Caption='Line 1'#13#10'Line 2'\r\n"
              "Unknown.Caption=nowhere\r\n"
              "Count.Nonsense=1\r\n"
              "OKBtn\r\n"
              "CAPTION=Repeated\r\n");  // a repeated key reads its first value
    Manager(folder);
    TFoSample& form = NewForm();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Beispiel"));  // German file holds no section

    // Switching the language translates the form that is already there.
    manager->SetCurrentLang(QStringLiteral("1033"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Sample"));
    EXPECT_EQ(form.okBtn->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(form.okBtn->toolTip(), QStringLiteral("Close the window"));
    // $78 is 7 * 16 + 8 = 120.
    EXPECT_EQ(form.okBtn->width(), 120);
    EXPECT_EQ(form.label1->text(), QStringLiteral("It's"));
    EXPECT_EQ(form.box->title(), QStringLiteral("Group"));
    EXPECT_EQ(form.pages->tabText(0), QStringLiteral("Page 1"));
    EXPECT_EQ(form.menu->title(), QStringLiteral("&File"));
    EXPECT_EQ(form.save->text(), QStringLiteral("&Save"));
    EXPECT_EQ(form.save->toolTip(), QStringLiteral("Save the curves"));
    EXPECT_EQ(form.label1->font().family(), QStringLiteral("Courier"));
    EXPECT_EQ(form.label1->font().pointSize(), 14);
    // taCenter centres the text both ways.
    EXPECT_EQ(form.label2->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    ASSERT_EQ(form.modes->count(), 3);
    EXPECT_EQ(form.modes->itemText(1), QStringLiteral("Two Three"));
    // The items are replaced but the current index stays at 1.
    EXPECT_EQ(form.modes->currentIndex(), 1);
    // The quoted lines become the lines of the text, joined with '\n'.
    EXPECT_EQ(form.notes->toPlainText(), QStringLiteral("Line 1\nLine 2"));
    EXPECT_TRUE(form.check->isChecked());
    EXPECT_DOUBLE_EQ(form.factor->value(), 2.5);
    EXPECT_EQ(form.count->value(), 16);
    auto* second = static_cast<TSampleColumn*>(form.columns[1]);
    EXPECT_EQ(second->caption, QStringLiteral("Second"));
    EXPECT_EQ(second->width, 80);
    for (QObject* c : form.columns)
        EXPECT_NE(static_cast<TSampleColumn*>(c)->caption, QStringLiteral("Never"));
    EXPECT_EQ(form.extra->caption, QStringLiteral("Line 1\r\nLine 2"));

    // A form made after the change is translated when it has been built.
    TFoSample& later = NewForm();
    EXPECT_EQ(later.okBtn->text(), QStringLiteral("Cancel"));
}

TEST_F(PolyglotTest, ValuesThatDoNotConvertAreSkipped)
{
    SetDecimalSeparator(QLatin1Char(','));
    const QString folder = Folder(QStringLiteral("Resource"));
    WriteFile(folder + QStringLiteral("1031.lng"), "[TFoSample]\r\n"
                                                   "Check1.Checked=Vielleicht\r\n"
                                                   "Label2.Alignment=taNirgends\r\n"
                                                   "Count.Value=zwoelf\r\n"
                                                   "Factor.Value=2.5\r\n"
                                                   "OKBtn.Width=breit\r\n"
                                                   "Label1.Font.Size=gross\r\n"
                                                   "Caption=Danach\r\n");
    // Every value in the file fails to convert; the form must keep all its starting values and
    // still take the caption at the end.
    Manager(folder);
    TFoSample& form = NewForm();
    EXPECT_FALSE(form.check->isChecked());
    EXPECT_EQ(form.label2->alignment(), QLabel().alignment());
    EXPECT_EQ(form.count->value(), 3);
    EXPECT_DOUBLE_EQ(form.factor->value(), 1.0);
    EXPECT_EQ(form.label1->font().pointSize(), QLabel().font().pointSize());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Danach"));  // the keys after a bad one still apply

    // Each skipped key is logged under the category "Translate", padded to 10 columns, with its
    // section, key, value and reason, in the order of the file.
    const QStringList logged = LogBodies().filter(QStringLiteral("Translate ;"));
    EXPECT_EQ(logged,
              QStringList({
                  QStringLiteral("Translate ;[TFoSample] Check1.Checked=Vielleicht skipped: not True or False"),
                  QStringLiteral("Translate ;[TFoSample] Label2.Alignment=taNirgends skipped: not a name of Alignment"),
                  QStringLiteral("Translate ;[TFoSample] Count.Value=zwoelf skipped: not a number"),
                  QStringLiteral("Translate ;[TFoSample] Factor.Value=2.5 skipped: not a number"),
                  QStringLiteral("Translate ;[TFoSample] OKBtn.Width=breit skipped: not a number"),
                  QStringLiteral("Translate ;[TFoSample] Label1.Font.Size=gross skipped: not a font size"),
              }));
}

TEST_F(PolyglotTest, QuotedAndPlainCaptionsAgree)
{
    const QString folder = Folder(QStringLiteral("Resource"));
    const struct {
        const char* value;
        QString caption;
    } cases[] = {
        {"'Abbrechen'", QStringLiteral("Abbrechen")},
        {"Abbrechen", QStringLiteral("Abbrechen")},
        {"It's", QStringLiteral("It's")},
        {"X", QStringLiteral("X")},
        {"'A'#38'B'", QStringLiteral("A&B")},
    };
    Manager(folder);
    TFoSample& form = NewForm();
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a new language number, 2000, 2001 and so on, and thus a file of its own.
        const QString lang = QString::number(2000 + n++);
        WriteFile(folder + lang + QStringLiteral(".lng"),
                  QByteArray("[TFoSample]\r\nOKBtn.Caption=") + c.value + "\r\n");
        manager->SetLangsDir(QString());
        // Setting the same folder again changes nothing, so the folder is cleared first; set
        // again, it is read anew and the new file is found.
        manager->SetLangsDir(folder);
        manager->SetCurrentLang(lang);
        EXPECT_EQ(form.okBtn->text(), c.caption) << c.value;
    }
}

// ------------------------------------------------------------- saving

TEST_F(PolyglotTest, SwitchingLanguageSavesTheAppendedTexts)
{
    for (const bool readOnly : {false, true}) {
        const QString folder = Folder(readOnly ? QStringLiteral("ro") : QStringLiteral("rw"));
        const QString german = folder + QStringLiteral("1031.lng");
        const QByteArray original = "; Kommentar\r\n[Global]\r\nJA=Ja\r\n";
        WriteFile(german, original);
        WriteFile(folder + QStringLiteral("1033.lng"), "[Global]\r\nJA=Yes\r\n");
        if (readOnly)
            QFile::setPermissions(german, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        boxes.clear();
        TkqPolyglotManager& m = Manager(folder);
        EXPECT_EQ(m.ReadTranslation(QStringLiteral("Global"), QStringLiteral("JA"), {}), QStringLiteral("Ja"));
        // WriteTranslation gives back the text it was given.
        EXPECT_EQ(m.WriteTranslation(QStringLiteral("Global"), QStringLiteral("NEIN"), QStringLiteral("Nein")),
                  QStringLiteral("Nein"));
        // A text with a line break is stored quoted, the break as #13#10, as the expected file
        // below shows.
        m.WriteTranslation(QStringLiteral("Neu"), QStringLiteral("ZEILEN"), QStringLiteral("a\r\nb"));
        EXPECT_EQ(ReadFile(german), original);  // nothing reaches the disk before the file closes

        // Leaving German saves its appended texts; the saved file drops the comment line and
        // follows each section with an empty line.
        m.SetCurrentLang(QStringLiteral("1033"));
        EXPECT_EQ(m.ReadTranslation(QStringLiteral("Global"), QStringLiteral("JA"), {}), QStringLiteral("Yes"));
        if (readOnly) {
            // A read-only file gives one message box naming it and stays as it was.
            EXPECT_EQ(boxes, QStringList{QStringLiteral("File \"") + german + QStringLiteral("\" is read-only")});
            EXPECT_EQ(ReadFile(german), original);
        } else {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(ReadFile(german), QByteArray("[Global]\r\nJA=Ja\r\nNEIN=Nein\r\n\r\n"
                                                   "[Neu]\r\nZEILEN='a'#13#10'b'\r\n\r\n"));
        }
        const QByteArray english = ReadFile(folder + QStringLiteral("1033.lng"));
        manager.reset();
        TkqCorePolyglot::FinalizeUnit();  // unchanged files are not written at the end
        // The English file was not changed, so ending the core does not write it.
        EXPECT_EQ(ReadFile(folder + QStringLiteral("1033.lng")), english);
        // The next round needs a core again.
        TkqCorePolyglot::InitializeUnit();
    }
}

// A language file written on Windows in a language outside Western Europe is
// in that language's code page, its "#<code>" characters too; UTF-8 stays
// UTF-8 whatever the language. Saved, the file is in its language's code page
// again, so it still moves between this program and the Windows one.
TEST_F(PolyglotTest, LanguageFilesAreReadInTheCodePageOfTheirLanguage)
{
    // The language number alone decides the code page the file is read in, unless the file is
    // UTF-8; "native" and a language without a code page of its own are read in 1252. #codes are
    // read in the same code page. saved is what the value's bytes are after a save: a UTF-8 file
    // comes back in its language's code page, so there saved differs from value.
    const struct {
        const char* name;
        const char* language;
        QByteArray value;
        QString text;
        QByteArray saved;  // the value's bytes once the file has been saved
    } cases[] = {
        {"Polish in 1250", "1045",
         "B\xB3\xB9"
         "d",
         QStringLiteral("Błąd"),
         "B\xB3\xB9"
         "d"},
        {"Russian in 1251", "1049", "\xCE\xF8\xE8\xE1\xEA\xE0", QStringLiteral("Ошибка"), "\xCE\xF8\xE8\xE1\xEA\xE0"},
        {"Greek in 1253", "1032", "\xD3\xF6\xDC\xEB\xEC\xE1", QStringLiteral("Σφάλμα"), "\xD3\xF6\xDC\xEB\xEC\xE1"},
        {"Turkish in 1254", "1055", "Hata \xFE", QStringLiteral("Hata ş"), "Hata \xFE"},
        {"Lithuanian in 1257", "1063", "Klaida \xE0", QStringLiteral("Klaida ą"), "Klaida \xE0"},
        {"Serbian Cyrillic in 1251", "3098", "\xC3\xF0\xE5\xF8\xEA\xE0", QStringLiteral("Грешка"),
         "\xC3\xF0\xE5\xF8\xEA\xE0"},
        {"German in 1252", "1031", "Gr\xFC\xDF", QStringLiteral("Grüß"), "Gr\xFC\xDF"},
        {"Polish in UTF-8", "1045",
         "B\xC5\x82\xC4\x85"
         "d",
         QStringLiteral("Błąd"),
         "B\xB3\xB9"
         "d"},
        {"native in 1252", "native", "Gr\xFC\xDF", QStringLiteral("Grüß"), "Gr\xFC\xDF"},
        {"Hindi has no code page: 1252", "1081", "Gr\xFC\xDF", QStringLiteral("Grüß"), "Gr\xFC\xDF"},
        {"character codes in 1250", "1045", "'B'#179#185'd'", QStringLiteral("Błąd"), "'B'#179#185'd'"},
        {"character codes of a UTF-8 file", "1045", "'B\xC5\x82'#185'd'", QStringLiteral("Błąd"), "'B\xB3'#185'd'"},
        {"character codes in 1251", "1049", "''#206'\xF8\xE8\xE1\xEA\xE0'", QStringLiteral("Ошибка"),
         "''#206'\xF8\xE8\xE1\xEA\xE0'"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, so the manager sees only that file.
        const QString folder = Folder(QString::number(++n));
        const QString file = folder + QLatin1String(c.language) + QStringLiteral(".lng");
        WriteFile(file, "[Global]\r\nFEHLER=" + c.value + "\r\n");
        TkqPolyglotManager& m = Manager(folder);
        m.SetCurrentLang(QLatin1String(c.language));
        ASSERT_EQ(m.CurrentLang(), QLatin1String(c.language));
        EXPECT_EQ(m.ReadTranslation(QStringLiteral("Global"), QStringLiteral("FEHLER"), {}), c.text);

        // Saved with an appended text and read again, nothing is lost.
        m.WriteTranslation(QStringLiteral("Global"), QStringLiteral("NEU"), QStringLiteral("neu"));
        // The appended text makes the file changed, so leaving the language saves it.
        m.SetCurrentLang(QString());
        // The value's bytes after the save, in the file's code page.
        EXPECT_TRUE(ReadFile(file).contains("FEHLER=" + c.saved + "\r\n")) << ReadFile(file).toStdString();
        m.SetCurrentLang(QLatin1String(c.language));
        EXPECT_EQ(m.ReadTranslation(QStringLiteral("Global"), QStringLiteral("FEHLER"), {}), c.text);
        // The file read again gives the same text and the appended one.
        EXPECT_EQ(m.ReadTranslation(QStringLiteral("Global"), QStringLiteral("NEU"), {}), QStringLiteral("neu"));
    }
}

TEST_F(PolyglotTest, EndOfProcessSavesAndRecreatesAVanishedFile)
{
    const QString folder = Folder(QStringLiteral("Resource"));
    const QString german = folder + QStringLiteral("1031.lng");
    WriteFile(german, "[Global]\r\n");
    // An appended text makes the file changed, so it must be saved at the end.
    Manager(folder).WriteTranslation(QStringLiteral("Global"), QStringLiteral("JA"), QStringLiteral("Ja"));
    ASSERT_TRUE(QFile::remove(german));
    TkqCorePolyglot::FinalizeUnit();
    // The end of the core writes the deleted file anew, with just the appended text, and leaves no
    // core behind.
    EXPECT_EQ(ReadFile(german), QByteArray("[Global]\r\nJA=Ja\r\n\r\n"));
    EXPECT_EQ(TkqCorePolyglot::GetCorePolyglot(), nullptr);
}

// A file the engine cannot take for a language file (another encoding, a
// binary, a size no language file has) is left exactly as it is: reading
// finds nothing in it, texts appended for it are not kept, and the end of the
// program writes nothing. The operator is told once which file it was. A file
// at the limits reads as any other.
TEST_F(PolyglotTest, AFileThatIsNoLanguageFileIsToldOnceAndNeverWritten)
{
    QStringList errors;
    TMessageWindows capture;
    capture.ShowError = [&errors](const QString& text, int, bool) { errors << text; };
    // Errors for the operator are collected here instead of being shown; UseLibraryWindows at the
    // end puts the usual windows back.
    SetMessageWindows(capture);
    // Widens each byte of the text with a zero byte, the zero first for big-endian, with an
    // optional byte-order mark in front.
    const auto utf16 = [](const QByteArray& text, bool bom, bool bigEndian) {
        QByteArray out = bom ? QByteArray(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2) : QByteArray();
        for (const char c : text)
            out += bigEndian ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
        return out;
    };
    const QByteArray text = "[Global]\r\nFEHLER=Error\r\nJA=Yes\r\n";
    // A binary header with zero bytes in it, and then text that would read as a language file.
    const QByteArray binary = QByteArray("\x7F"
                                         "ELF\x02\x01\x01",
                                         7) +
                              QByteArray(9, '\0') + "[Global]\r\nFEHLER=x\r\n";
    QByteArray large = text;
    while (large.size() <= kMaxLanguageFileBytes)
        large += "; " + QByteArray(60, 'k') + "\r\n";
    // 5 + (kMaxLanguageLineBytes - 5) is exactly the longest line allowed; the sixth case adds one
    // more 'a' to go over it.
    const QByteArray longest = "LANG=" + QByteArray(kMaxLanguageLineBytes - 5, 'a');
    const QString notText = QStringLiteral("Sprachdatei ist keine Textdatei, nicht verwendet: ");
    const struct {
        const char* name;
        QByteArray content;
        QString message;  // empty: the file is used
    } cases[] = {
        {"UTF-16 with byte-order mark", utf16(text, true, false), notText},
        {"UTF-16 big-endian", utf16(text, true, true), notText},
        {"UTF-16 without byte-order mark", utf16(text, false, false), notText},
        {"binary", binary, notText},
        {"larger than any language file", large, QStringLiteral("Sprachdatei zu groß (über 1 MB), nicht verwendet: ")},
        {"a line longer than any text", text + longest + "a\r\n",
         QStringLiteral("Sprachdatei mit zu langer Zeile (über 4 KB), nicht verwendet: ")},
        {"the longest line, tab and page break", text + "\tSEITE=\x0C\r\n" + longest + "\r\n", QString()},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const QString folder = Folder(QStringLiteral("refused%1").arg(n++));
        const QString file = folder + QStringLiteral("1031.lng");
        WriteFile(file, c.content);
        TkqPolyglotManager& m = Manager(folder);
        ASSERT_EQ(m.CurrentLang(), QStringLiteral("1031"));
        const QString read = m.ReadTranslation(QStringLiteral("Global"), QStringLiteral("FEHLER"), {});
        // An appended text, which must be kept only for a file that is used.
        m.WriteTranslation(QStringLiteral("Global"), QStringLiteral("NEU"), QStringLiteral("neu"));
        // Leaving the language and coming back opens the file again.
        m.SetCurrentLang(QString());
        m.SetCurrentLang(QStringLiteral("1031"));
        manager.reset();
        TkqCorePolyglot::FinalizeUnit();
        TkqCorePolyglot::InitializeUnit();
        // Ending the core writes only changed files, and the report comes from the event loop, so
        // events are run before checking.
        QCoreApplication::processEvents();  // the operator is told from the event loop
        if (c.message.isEmpty()) {
            EXPECT_EQ(read, QStringLiteral("Error"));
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
            EXPECT_TRUE(ReadFile(file).contains("NEU=neu\r\n"));
            EXPECT_TRUE(ReadFile(file).contains(longest + "\r\n"));
        } else {
            EXPECT_EQ(read, QString());
            // A refused file reads as nothing, is told once with its path after the reason, and
            // keeps its bytes exactly, despite the appended text and the reopening.
            EXPECT_EQ(errors, QStringList{c.message + file});
            EXPECT_EQ(ReadFile(file), c.content);
        }
    }
    // Puts back the message windows replaced at the start.
    UseLibraryWindows();
}

// ------------------------------------------------------------- resource strings

TEST_F(PolyglotTest, ResourceStringsByNumber)
{
    const QString folder = Folder(QStringLiteral("Resource"));
    // A key is a number, optionally followed by "_" and a name; the first key whose whole number
    // matches wins. So 4021 takes "4021_Name" before "4021", 40210 does not match 4021, and the
    // blanks in " 77 " are ignored.
    WriteFile(folder + QStringLiteral("1031.lng"), "[ResourceStrings]\r\n"
                                                   "40210_X=falsch\r\n"
                                                   "4021_Name='Abbrechen'\r\n"
                                                   "4021=zweiter\r\n"
                                                   " 77 _Leer=\r\n");
    TkqPolyglotManager& m = Manager(folder);
    const struct {
        int id;
        QString text;
    } cases[] = {
        {4021, QStringLiteral("Abbrechen")},
        {40210, QStringLiteral("falsch")},
        {77, QString()},                       // an empty entry is still the answer
        {402, QStringLiteral("module text")},  // no match: the module's own text
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResourceString(c.id, QStringLiteral("module text")), c.text) << c.id;

    m.SetTranslateResourceStrings(false);
    EXPECT_FALSE(m.TranslateResourceStrings());
    // Switched off, every number gives the given text.
    EXPECT_EQ(ResourceString(4021, QStringLiteral("module text")), QStringLiteral("module text"));
}

// ------------------------------------------------------------- components

TEST_F(PolyglotTest, TranslatorsFollowTheirManager)
{
    const QString folder = Folder(QStringLiteral("Resource"));
    WriteFile(folder + QStringLiteral("1031.lng"), "[TFoSample]\r\nCaption=Eins\r\n");
    TkqPolyglotManager& m = Manager(folder);
    TkqPolyglotManager other;
    TFoSample& form = NewForm();
    // Constructing the form registered its translator with the manager.
    EXPECT_EQ(m.Translators(), std::vector<TkqPolyglotTranslator*>{form.translator});

    form.translator->SetManager(&other);
    EXPECT_TRUE(m.Translators().empty());
    // SetManager takes the translator from the old manager and registers it with the new one.
    EXPECT_EQ(other.Translators(), std::vector<TkqPolyglotTranslator*>{form.translator});
    form.translator->SetManager(&m);

    {
        TFoSample second(&m);
        EXPECT_EQ(m.Translators().size(), 2u);
    }
    // A form that is destroyed takes its translator off the list.
    EXPECT_EQ(m.Translators(), std::vector<TkqPolyglotTranslator*>{form.translator});

    form.setWindowTitle(QStringLiteral("changed"));
    m.TranslateAll();
    // TranslateAll translates every registered form again and undoes the changed title.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Eins"));

    manager.reset();  // a manager that goes leaves its translators without one
    EXPECT_EQ(form.translator->Manager(), nullptr);
    form.setWindowTitle(QStringLiteral("changed"));
    // Without a manager, TranslateOwner leaves the form as it is.
    form.translator->TranslateOwner();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("changed"));
}

TEST_F(PolyglotTest, OneCoreOnlyAndNoneAfterTheEnd)
{
    EXPECT_THROW(
        {
            try {
                TkqCorePolyglot::InitializeUnit();
            } catch (const std::logic_error& e) {
                EXPECT_STREQ(e.what(), "Core Multi Lang is single instance class. "
                                       "Please use GetCorePolyglot class function to obtain an instance.");
                // Rethrown so EXPECT_THROW sees the error after its text was checked.
                throw;
            }
        },
        std::logic_error);

    TkqPolyglotManager m;
    // The manager outlives the core it was made with.
    TkqCorePolyglot::FinalizeUnit();
    // Gives the text of a runtime_error the call throws, or "no exception".
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    // Reading calls and setting calls fail with two different texts, so each is checked as it is.
    EXPECT_EQ(message([&] { m.CurrentLang(); }), "Core polyglot is not assigned.");
    EXPECT_EQ(message([&] { m.LangCount(); }), "Core polyglot is not assigned.");
    EXPECT_EQ(message([&] { m.ReadTranslation("Global", "X", ""); }), "Core polyglot is not assigned.");
    EXPECT_EQ(message([&] { m.SetCurrentLang("1033"); }), "Core multi lang is not assigned");
    EXPECT_EQ(message([&] { m.SetLangsDir("x"); }), "Core multi lang is not assigned");
    // Switching resource strings and translating all forms work without a core.
    EXPECT_EQ(message([&] {
                  m.SetTranslateResourceStrings(true);
                  m.TranslateAll();
              }),
              "no exception");
    // Without a core a resource string is the given text.
    EXPECT_EQ(ResourceString(1, QStringLiteral("own")), QStringLiteral("own"));
}

#include "Polyglot_test.moc"
