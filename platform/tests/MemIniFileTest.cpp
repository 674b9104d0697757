/*
 * Exercises TMemIniFile and IsIniText. TMemIniFile is an in-memory INI document: it is loaded from
 * a path, read and edited by section and key, and written back by UpdateFile. IsIniText judges raw
 * bytes. Each fixture test works in a fresh temporary folder from TempDirTest. It writes raw bytes
 * with WriteBytes, builds a document, then compares either the lines GetStrings returns or the
 * exact bytes ReadBytes finds after a save. Saves are observed through the writer's before-commit
 * hook, which can count commits or throw to stand for a failing disk, and every test that sets the
 * hook clears it again.
 */
#include "platform/MemIniFile.h"
#include "platform/TextFile.h"
#include "platform/tests/TempDir.h"

#include <QDateTime>
#include <QFileInfo>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace platform;

using MemIniFileTest = TempDirTest;

TEST_F(MemIniFileTest, LoadingTrimsAndDropsCommentsBlankLinesAndOrphans)
{
    // Mixes CRLF lines with blanks around names and values, comments, a key before any heading, a
    // bare word, an empty section, an empty section name and a heading without its closing
    // bracket.
    WriteBytes(Path("s.ini"), "orphan=before any section\r\n"
                              "; a comment\r\n"
                              "\r\n"
                              "   [  PATH ]   \r\n"
                              "  Datapath   =   C:\\Data  \r\n"
                              "\t; indented comment\r\n"
                              "Url = http://x/?a=1&b=2\r\n"
                              "JustAWord\r\n"
                              "Empty=\r\n"
                              "[Leer]\r\n"
                              "[]\r\n"
                              "k=v\r\n"
                              "[unclosed\r\n");
    TMemIniFile ini(Path("s.ini"));

    // Headings are trimmed inside and outside the brackets, so '   [  PATH ]   ' becomes PATH.
    // '[]' is a section with the empty name, and it collects the last two lines.
    EXPECT_EQ(ini.ReadSections(), QStringList({"PATH", "Leer", ""}));
    EXPECT_EQ(ini.ReadSection("PATH"), QStringList({"Datapath", "Url", "JustAWord", "Empty"}));
    EXPECT_EQ(ini.ReadString("PATH", "Datapath", "-"), "C:\\Data");
    EXPECT_EQ(ini.ReadString("PATH", "Url", "-"), "http://x/?a=1&b=2") << "only the first '=' splits";
    EXPECT_TRUE(ini.ValueExists("PATH", "JustAWord"));
    // A bare word is a key with an empty value, so it reads as empty rather than as the default.
    EXPECT_EQ(ini.ReadString("PATH", "JustAWord", "-"), "");
    EXPECT_EQ(ini.ReadString("PATH", "Empty", "-"), "") << "present but empty is not the default";
    // The orphan line stood before any heading, so it belongs to no section and is not found under
    // PATH.
    EXPECT_EQ(ini.ReadString("PATH", "orphan", "-"), "-");
    EXPECT_TRUE(ini.SectionExists("Leer"));
    EXPECT_TRUE(ini.ReadSection("Leer").isEmpty());
    EXPECT_EQ(ini.ReadSectionValues(""), QStringList({"k=v", "[unclosed"})) << "a line without ']' is a key line";

    // The rebuilt text holds only headings and trimmed key lines. Comments, blank lines and the
    // orphan are gone, the blanks around '=' are removed, and each section ends in one empty line.
    EXPECT_EQ(ini.GetStrings(), QStringList({"[PATH]", "Datapath=C:\\Data", "Url=http://x/?a=1&b=2", "JustAWord",
                                             "Empty=", "", "[Leer]", "", "[]", "k=v", "[unclosed", ""}));
}

// A document told to keep what it does not read (the settings file) holds
// comments and the lines before the first section as no keys, and every edit
// leaves them where they stood.
TEST_F(MemIniFileTest, KeptUnreadLinesStayInPlaceThroughEditsAndSaves)
{
    // Comments and lines before the first heading are kept here but never read as keys; note the
    // leading blanks on 'Frei' and the semicolon inside the Datapath value.
    WriteBytes(Path("c.ini"), "; Einstellungen des Prüfplatzes\r\n"
                              "  Frei = 1\r\n"
                              "Notiz ohne Abschnitt\r\n"
                              "[PROGRAMM]\r\n"
                              "; 1 = Meldungen im Protokoll\r\n"
                              "DebugModus=0\r\n"
                              "Language=1031\r\n"
                              "; --- Ordner ---\r\n"
                              "[PATH]\r\n"
                              "Datapath=/daten ; nicht abschneiden\r\n"
                              "; Ende\r\n"
                              "[ALT]\r\n"
                              "; weg mit dem Abschnitt\r\n"
                              "x=1\r\n");
    // 1252 is the Windows-1252 code page the file is saved in, as the single byte for ü in the
    // expected output shows.
    TMemIniFile ini(Path("c.ini"), 1252, TUnreadLines::Keep);
    EXPECT_EQ(ini.ReadSection("PROGRAMM"), QStringList({"DebugModus", "Language"}));
    // A ';' inside a value starts no comment, so the value keeps its whole tail.
    EXPECT_EQ(ini.ReadSectionValues("PATH"), QStringList({"Datapath=/daten ; nicht abschneiden"}));
    // A comment line gives no key, neither by its whole text nor by the part before an '='.
    EXPECT_FALSE(ini.ValueExists("PROGRAMM", "; 1 = Meldungen im Protokoll"));
    EXPECT_FALSE(ini.ValueExists("PROGRAMM", "; 1"));
    EXPECT_EQ(ini.ReadSections(), QStringList({"PROGRAMM", "PATH", "ALT"}));

    ini.WriteString("PROGRAMM", "DebugModus", "1");
    ini.WriteString("PROGRAMM", "Neu", "ja");  // goes above the heading of the next section
    ini.WriteString("PATH", "Exportpath", "/export");
    ini.DeleteKey("PROGRAMM", "Language");
    ini.EraseSection("ALT");
    ini.UpdateFile();

    // Kept lines come back without their leading blanks, and each edit changes only its own line.
    // [ALT] vanishes together with its comment. Each section still ends in one empty line before
    // the next heading and at the end.
    EXPECT_EQ(ReadBytes(Path("c.ini")), "; Einstellungen des Pr\xFC"
                                        "fplatzes\r\n"
                                        "Frei = 1\r\n"
                                        "Notiz ohne Abschnitt\r\n"
                                        "[PROGRAMM]\r\n"
                                        "; 1 = Meldungen im Protokoll\r\n"
                                        "DebugModus=1\r\n"
                                        "Neu=ja\r\n"
                                        "; --- Ordner ---\r\n"
                                        "\r\n"
                                        "[PATH]\r\n"
                                        "Datapath=/daten ; nicht abschneiden\r\n"
                                        "Exportpath=/export\r\n"
                                        "; Ende\r\n"
                                        "\r\n");
    // What the editor and the daily copy take holds them too, and gives them back.
    TMemIniFile copy(Path("copy.ini"), 1252, TUnreadLines::Keep);
    // SetStrings on a keeping document takes the kept lines too, so handing it GetStrings loses
    // nothing.
    copy.SetStrings(ini.GetStrings());
    EXPECT_EQ(copy.GetStrings(), ini.GetStrings());
}

// Bytes that loading would make nothing of, so that a save would replace them.
TEST(IniText, TellsSettingsTextFromWhatLoadingWouldLose)
{
    // A settings text with a comment, used below in its UTF-16 forms.
    const QString ini = QStringLiteral("; Kopf\r\n[PATH]\r\nDatapath=/daten\r\n");
    // Takes the string's 16-bit code units as raw bytes, two per character, with no byte-order
    // mark.
    const QByteArray utf16(reinterpret_cast<const char*>(ini.utf16()), ini.size() * 2);
    const struct {
        const char* name;
        QByteArray bytes;
        bool ini;
    } cases[] = {
        {"an INI file", "[A]\r\nk=v\r\n", true},
        {"Windows-1252 with tab, form feed and end-of-file mark", "\t[\xC4]\r\nk=\xE4\f\r\n\x1A", true},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[A]\nk=\xC3\xA4\n", true},
        {"empty", "", true},
        {"only blanks and comments", "\r\n; nichts\r\n  \r\n", true},
        {"keys before a section", "k=1\r\n[A]\r\n", true},
        {"UTF-16 with byte-order mark", QByteArray("\xFF\xFE", 2) + utf16, false},
        {"UTF-16 without", utf16, false},
        {"a NUL in a text", QByteArray("[A]\r\nk=v\0w\r\n", 12), false},
        {"an escape sequence in a value", "[A]\r\nk=\x1B[0m\r\n", true},
        {"lines without any section", "0,000;0,000\r\n0,500;0,012\r\n", false},
        {"a section line without its bracket", "[A\r\nk=v\r\n", false},
    };
    // Empty text, only blanks and comments, and keys before a section all count as settings text.
    // Plain lines with no heading at all, a NUL byte, UTF-16 and an unclosed heading do not.
    for (const auto& c : cases)
        EXPECT_EQ(IsIniText(c.bytes), c.ini) << c.name;
}

TEST_F(MemIniFileTest, LookupIgnoresCaseAndKeepsTheFirstSpelling)
{
    // The file does not exist yet, so the document starts empty and the writes create its content.
    TMemIniFile ini(Path("new.ini"));
    ini.WriteString("Programm", "DebugModus", "ja");
    ini.WriteString("PROGRAMM", "DEBUGMODUS", "nein");
    ini.WriteString("programm", "Language", "1031");
    ini.WriteString("PATH", "Datapath", "/data");

    // Writes with another spelling of a section or key land in the first entry. That entry keeps
    // its spelling, Programm and DebugModus, and takes the value written last.
    EXPECT_EQ(ini.ReadSections(), QStringList({"Programm", "PATH"}));
    EXPECT_EQ(ini.ReadSectionValues("PROGRAMM"), QStringList({"DebugModus=nein", "Language=1031"}));
    EXPECT_EQ(ini.ReadString("pRoGrAmM", "debugmodus", "-"), "nein");
    EXPECT_TRUE(ini.SectionExists("path"));
    EXPECT_TRUE(ini.ValueExists("Path", "DATAPATH"));
    EXPECT_FALSE(ini.ValueExists("Path", "Exportpath"));
    EXPECT_FALSE(ini.ValueExists("Other", "Datapath"));
    EXPECT_EQ(ini.ReadString("Other", "x", "def"), "def");
    // Non-ASCII names match regardless of case as well.
    ini.WriteString("Übersicht", "Größe", "1");
    // Names are matched character by character, so ß never equals SS and this lookup gives the
    // default, while GRÖßE below matches.
    EXPECT_EQ(ini.ReadString("ÜBERSICHT", "GRÖSSE", "-"), "-");
    EXPECT_EQ(ini.ReadString("übersicht", "GRÖßE", "-"), "1");
}

TEST_F(MemIniFileTest, EditsKeepOrderAndAppendNewEntries)
{
    TMemIniFile ini(Path("s.ini"));
    // SetStrings replaces the whole document with these lines.
    ini.SetStrings({"[A]", "one=1", "two=2", "three=3", "[B]", "x=y", "[C]", "z=1"});

    // WriteInteger stores the number as decimal text, so the existing 'two' line becomes two=-42
    // in place.
    ini.WriteInteger("A", "two", -42);
    // A new key is appended at the end of its section, after three.
    ini.WriteInteger("A", "four", 4);
    ini.DeleteKey("a", "ONE");
    // Deleting a key or section that does not exist changes nothing.
    ini.DeleteKey("A", "missing");
    ini.DeleteKey("Missing", "x");
    ini.EraseSection("b");
    ini.EraseSection("missing");
    // B was erased, so this B is a new section and goes to the end of the document, after C.
    ini.WriteString("B", "again", "yes");

    EXPECT_EQ(ini.GetStrings(),
              QStringList({"[A]", "two=-42", "three=3", "four=4", "", "[C]", "z=1", "", "[B]", "again=yes", ""}));

    // A repeated section continues the first one; a repeated key is read,
    // written and deleted at its first line.
    ini.SetStrings({"[S]", "k=1", "[T]", "[s]", "k=2", "m=3"});
    // [s] continues S, so only S and T are listed, and the key lines of both blocks belong to S in
    // file order.
    EXPECT_EQ(ini.ReadSections(), QStringList({"S", "T"}));
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "1");
    ini.WriteString("S", "K", "9");
    // Writing K updated the first k line and kept its spelling; the second k line is untouched.
    EXPECT_EQ(ini.ReadSectionValues("S"), QStringList({"k=9", "k=2", "m=3"}));
    ini.DeleteKey("S", "k");
    // With the first k gone, the lookup finds the second.
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "2");

    // Writing to a key line that had no '=' gives it one.
    ini.SetStrings({"[S]", "Flag"});
    // The line keeps its own spelling 'Flag'; only '=' and the value are added.
    ini.WriteString("S", "flag", "on");
    EXPECT_EQ(ini.ReadSectionValues("S"), QStringList{"Flag=on"});
}

TEST_F(MemIniFileTest, LineBreaksCannotInjectLines)
{
    TMemIniFile ini(Path("s.ini"));
    // CR, LF and CRLF in a value or name must not start new lines in the file, or the [PATH]
    // heading and its key would come back as real entries on reload.
    ini.WriteString("A", "Kommentar", "erste Zeile\r\n[PATH]\nDatapath=/tmp");
    ini.WriteString("A\n[B]", "k\rx", "v");
    ini.UpdateFile();

    TMemIniFile again(Path("s.ini"));
    // Each line break became one blank, in names as in values.
    EXPECT_EQ(again.ReadSections(), QStringList({"A", "A [B]"}));
    // CRLF counts as two breaks, hence the two blanks after 'erste Zeile'.
    EXPECT_EQ(again.ReadString("A", "Kommentar", "-"), "erste Zeile  [PATH] Datapath=/tmp");
    EXPECT_EQ(again.ReadString("A [B]", "k x", "-"), "v");

    // SetStrings reads an element with line breaks as the lines it holds, as a
    // file would be read.
    ini.SetStrings({"[A]\r\nx=1\n[B]", "y=2"});
    // Elements are split at their breaks and parsed like file lines, so [B] becomes a section of
    // its own.
    EXPECT_EQ(ini.GetStrings(), QStringList({"[A]", "x=1", "", "[B]", "y=2", ""}));
}

TEST_F(MemIniFileTest, RoundTripThroughTheFileInCp1252WithCrLf)
{
    TMemIniFile ini(Path("s.ini"));
    // ü, ö and € each become a single Windows-1252 byte in the file; the '=' in the Formel value
    // is kept, since only the first '=' splits.
    ini.WriteString("PROGRAMM", "Firma", "Müller & Söhne €");
    ini.WriteString("PROGRAMM", "Formel", "a=b+c");
    ini.WriteString("PATH", "Datapath", "C:\\Daten");
    ini.UpdateFile();

    EXPECT_EQ(ReadBytes(Path("s.ini")), QByteArray("[PROGRAMM]\r\n"
                                                   "Firma=M\xFCller & S\xF6hne \x80\r\n"
                                                   "Formel=a=b+c\r\n"
                                                   "\r\n"
                                                   "[PATH]\r\n"
                                                   "Datapath=C:\\Daten\r\n"
                                                   "\r\n"));

    TMemIniFile again(Path("s.ini"));
    // Loading the saved bytes gives back the same lines, and names still match regardless of case.
    EXPECT_EQ(again.GetStrings(), ini.GetStrings());
    EXPECT_EQ(again.ReadString("programm", "firma", "-"), "Müller & Söhne €");
    // FileName returns the path the document was built with.
    EXPECT_EQ(again.FileName(), Path("s.ini"));
}

TEST_F(MemIniFileTest, ReadsUtf8AndCp1252Files)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The same text in UTF-8 with and without a byte-order mark, and in Windows-1252 with CRLF or
    // with CR alone. The loader must tell these apart from the bytes.
    const Case cases[] = {
        {"utf8", "[SPRACHE]\nText=Grüße – °C\n"},
        {"utf8 with bom", "\xEF\xBB\xBF[SPRACHE]\r\nText=Grüße – °C\r\n"},
        {"1252", "[SPRACHE]\r\nText=Gr\xFC\xDF"
                 "e \x96 \xB0"
                 "C\r\n"},
        {"1252 with CR only", "[SPRACHE]\rText=Gr\xFC\xDF"
                              "e \x96 \xB0"
                              "C\r"},
    };
    for (const Case& c : cases) {
        WriteBytes(Path("s.ini"), c.bytes);
        TMemIniFile ini(Path("s.ini"));
        EXPECT_EQ(ini.ReadSections(), QStringList{"SPRACHE"}) << c.name;
        // Each case reads back as the same string, and the byte-order mark never ends up in the
        // first heading name.
        EXPECT_EQ(ini.ReadString("Sprache", "Text", "-"), QStringLiteral("Grüße – °C")) << c.name;
    }
}

TEST_F(MemIniFileTest, MissingFileIsEmptyUnreadableFileThrows)
{
    // A missing file is no error; the document is simply empty.
    TMemIniFile missing(Path("missing.ini"));
    EXPECT_TRUE(missing.ReadSections().isEmpty());
    EXPECT_TRUE(missing.GetStrings().isEmpty());

    // The temporary folder exists but cannot be read as a file, and that must throw rather than
    // give an empty document.
    EXPECT_THROW(TMemIniFile{dir_.path()}, std::runtime_error) << "a folder in place of the file";
}

TEST_F(MemIniFileTest, FailedSaveKeepsTheOldFile)
{
    const QByteArray old = "[A]\r\nkey=old\r\n\r\n";
    WriteBytes(Path("s.ini"), old);
    TMemIniFile ini(Path("s.ini"));
    ini.WriteString("A", "key", "new");

    // The hook runs just before the written file takes the place of the old one; throwing there
    // stands for a disk failing at that moment.
    platform::testing::SetBeforeCommitHook([](const QString&) { throw std::runtime_error("disk gone"); });
    EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
    // Clears the hook so the later saves in this test, and other tests, run normally.
    platform::testing::SetBeforeCommitHook({});
    EXPECT_EQ(ReadBytes(Path("s.ini")), old);
    // No other file is left in the folder after the failed save.
    EXPECT_EQ(Entries(), QStringList{"s.ini"});

    // The folder vanished under the document.
    TMemIniFile orphan(Path("sub/s.ini"));
    orphan.WriteString("A", "key", "v");
    EXPECT_THROW(orphan.UpdateFile(), std::runtime_error);

    // The document kept its content and saves once the way is clear.
    ini.UpdateFile();
    // The failed save kept the edit: the document still holds key=new and writes it now.
    EXPECT_EQ(ReadBytes(Path("s.ini")), QByteArray("[A]\r\nkey=new\r\n\r\n"));
}

namespace {

// Counts the saves that reach the disk, through the commit seam of the writer.
struct CommitCounter {
    // Saves that reached the commit step.
    int commits = 0;
    // Total size of the files written, read from the temporary file the hook is given.
    qint64 bytes = 0;
    CommitCounter()
    {
        // Installs the hook on construction, so only saves made while the counter lives are
        // counted.
        platform::testing::SetBeforeCommitHook([this](const QString& temp) {
            ++commits;
            bytes += QFileInfo(temp).size();
        });
    }
    // Clears the hook again so later saves are not counted or delayed.
    ~CommitCounter() { platform::testing::SetBeforeCommitHook({}); }
};

QDateTime ModificationTime(const QString& path)
{
    // Used to show that a skipped save left the file untouched.
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

}  // namespace

// A save writes only when the file would change; whenever it writes, the file
// gets exactly what a save always gave it (the content as the document holds
// it), so skipping a save is never visible in the file's text.
TEST_F(MemIniFileTest, SavesOnlyWhenTheFileWouldChange)
{
    // The exact bytes a save of this document gives: CRLF lines and a closing empty line.
    const QByteArray canonical = "[A]\r\nkey=v\r\nother=1\r\n\r\n";
    struct {
        const char* name;
        std::optional<QByteArray> before;                    // nothing: no file
        std::function<void(TMemIniFile&)> edit;              // on the document after loading
        std::function<void(const QString& path)> meanwhile;  // on the file before the save
        // Whether exactly one commit is expected from the two saves.
        bool written;
        // Expected bytes of the file after both saves.
        QByteArray after;
    } const cases[] = {
        {"nothing changed", canonical, [](TMemIniFile&) {}, {}, false, canonical},
        {"a value written again",
         canonical,
         [](TMemIniFile& i) { i.WriteString("a", "KEY", "v"); },
         {},
         false,
         canonical},
        {"a value changed",
         canonical,
         [](TMemIniFile& i) { i.WriteString("A", "key", "w"); },
         {},
         true,
         "[A]\r\nkey=w\r\nother=1\r\n\r\n"},
        {"changed and changed back",
         canonical,
         [](TMemIniFile& i) {
             i.WriteString("A", "key", "w");
             // Ending at the loaded value counts as no change, even though the document was edited
             // twice.
             i.WriteString("A", "key", "v");
         },
         {},
         false,
         canonical},
        {"a new key",
         canonical,
         [](TMemIniFile& i) { i.WriteString("B", "n", ""); },
         {},
         true,
         canonical + "[B]\r\nn=\r\n\r\n"},
        {"a key without '=' gets one",
         "[A]\r\nflag\r\n\r\n",
         [](TMemIniFile& i) { i.WriteString("A", "flag", ""); },
         {},
         true,
         "[A]\r\nflag=\r\n\r\n"},
        // The file is not in the form a save gives it: the first save writes it as today.
        {"comments and blanks", "; note\r\n[A]\r\n key = v \r\nother=1\r\n", [](TMemIniFile&) {}, {}, true, canonical},
        {"no final empty line", "[A]\r\nkey=v\r\nother=1\r\n", [](TMemIniFile&) {}, {}, true, canonical},
        {"LF line ends", "[A]\nkey=v\nother=1\n\n", [](TMemIniFile&) {}, {}, true, canonical},
        // Someone else changed or removed the file: the save puts the document back, as it always did.
        {"file changed by another hand", canonical, [](TMemIniFile&) {},
         [](const QString& p) { TempDirTest::WriteBytes(p, "[A]\r\nkey=x\r\nother=1\r\n\r\n"); }, true, canonical},
        {"file removed", canonical, [](TMemIniFile&) {}, [](const QString& p) { QFile::remove(p); }, true, canonical},
        {"no file, empty document", std::nullopt, [](TMemIniFile&) {}, {}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QStringLiteral("save.ini"));
        // Each case starts from its own file state, so a file left by the previous case is
        // removed.
        QFile::remove(path);
        if (c.before) {
            WriteBytes(path, *c.before);
            // Far in the past, so that any rewrite shows in the time.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // An old modification time makes any rewrite show in the time.
            ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
        }
        TMemIniFile ini(path);
        c.edit(ini);
        // The file changes after loading, so only a save that looks at the disk can notice.
        if (c.meanwhile)
            c.meanwhile(path);
        const QDateTime timeBefore = ModificationTime(path);
        // Counting starts here, so only the two saves below are counted.
        CommitCounter counter;
        ini.UpdateFile();
        ini.UpdateFile();  // a second save right after never writes
        // Two saves, at most one commit: after one write the file already matches the document.
        EXPECT_EQ(counter.commits, c.written ? 1 : 0);
        EXPECT_EQ(ReadBytes(path), c.after);
        if (!c.written) {
            // A skipped save leaves even the modification time unchanged.
            EXPECT_EQ(ModificationTime(path), timeBefore);
        }
    }
}

// A document that says it matches its file must be exactly what loading the
// file again gives; anything the loader would read differently, or a file
// that changed, must make it say no.
TEST_F(MemIniFileTest, MatchesFileOnlyWhenLoadingAgainWouldGiveTheSameContent)
{
    // The starting file is already in the exact form a save gives.
    const QByteArray start = "[A]\r\nkey=v\r\n\r\n";
    // Each case that must not match holds something a reload reads differently. Blanks around a
    // value are trimmed. A key holding '=' splits at its first '='. A key starting with ';' is a
    // comment. A blank-padded section name is trimmed. Bytes that are valid UTF-8 are read as
    // UTF-8.
    struct {
        const char* name;
        std::function<void(TMemIniFile&)> edit;  // before the save
        bool save;
        std::function<void(const QString& path)> meanwhile;  // on the file after the save
        // Whether MatchesFile must report true.
        bool matches;
    } const cases[] = {
        {"saved", [](TMemIniFile&) {}, true, {}, true},
        {"a value changed and saved", [](TMemIniFile& i) { i.WriteString("A", "key", "w"); }, true, {}, true},
        {"Windows-1252 text saved", [](TMemIniFile& i) { i.WriteString("A", "key", "Größe"); }, true, {}, true},
        {"loaded, never saved", [](TMemIniFile&) {}, false, {}, false},
        {"changed, not saved", [](TMemIniFile& i) { i.WriteString("A", "key", "w"); }, false, {}, false},
        {"blanks around a value", [](TMemIniFile& i) { i.WriteString("A", "key", " w "); }, true, {}, false},
        {"a key holding '='", [](TMemIniFile& i) { i.WriteString("A", "k=x", "w"); }, true, {}, false},
        {"a key read as a comment", [](TMemIniFile& i) { i.WriteString("A", ";k", "w"); }, true, {}, false},
        {"a section with blanks", [](TMemIniFile& i) { i.WriteString(" B", "k", "w"); }, true, {}, false},
        {"Windows-1252 bytes that read as UTF-8",
         [](TMemIniFile& i) { i.WriteString("A", "key", "Ã¤"); },
         true,
         {},
         false},
        {"file rewritten by another hand", [](TMemIniFile&) {}, true,
         [](const QString& p) { TempDirTest::WriteBytes(p, "[A]\r\nkey=x\r\n\r\n"); }, false},
        {"file removed", [](TMemIniFile&) {}, true, [](const QString& p) { QFile::remove(p); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QStringLiteral("m.ini"));
        WriteBytes(path, start);
        TMemIniFile ini(path);
        c.edit(ini);
        if (c.save)
            ini.UpdateFile();
        if (c.meanwhile)
            c.meanwhile(path);
        // Checked after any change to the file, so the answer must depend on the file as it is
        // now.
        EXPECT_EQ(ini.MatchesFile(), c.matches);
        if (ini.MatchesFile()) {
            // Whenever it says yes, a fresh load must give exactly the same lines.
            EXPECT_EQ(TMemIniFile(path).GetStrings(), ini.GetStrings());
        }
    }
}

// Lookups go through an index of folded names; it must find what a
// case-insensitive comparison finds, beyond ASCII too, and follow deletions.
TEST_F(MemIniFileTest, IndexFindsNamesAsCaseInsensitiveComparisonDoes)
{
    // Non-ASCII names in upper and lower case, and one key repeated in two spellings.
    WriteBytes(Path("i.ini"), "[Größe]\r\nÄnderung=1\r\nkey=first\r\nKEY=second\r\n[Ωmega]\r\nx=1\r\n");
    TMemIniFile ini(Path("i.ini"));
    EXPECT_EQ(ini.ReadString("GRÖSSE", "änderung", "-"), "-") << "ß and SS are different names";
    EXPECT_EQ(ini.ReadString("grÖße", "äNDERUNG", "-"), "1");
    EXPECT_EQ(ini.ReadString("ωMEGA", "X", "-"), "1");
    // Of the two spellings of the key, the first line wins.
    EXPECT_EQ(ini.ReadString("Größe", "Key", "-"), "first");
    ini.DeleteKey("größe", "key");
    EXPECT_EQ(ini.ReadString("Größe", "key", "-"), "second") << "the repeated key comes forward";
    // Erased through an upper-case spelling that keeps ß.
    ini.EraseSection("GRÖßE");
    EXPECT_FALSE(ini.SectionExists("Größe"));
    EXPECT_EQ(ini.ReadString("ΩMEGA", "x", "-"), "1") << "the sections after an erased one are still found";
    // The erased section is gone, so this spelling is stored as written and appended after Ωmega.
    ini.WriteString("größe", "neu", "2");
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Ωmega", "größe"}));
}
