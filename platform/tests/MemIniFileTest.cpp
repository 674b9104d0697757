#include "MemIniFile.h"
#include "TempDir.h"
#include "TextFile.h"

#include <stdexcept>

using namespace platform;

using MemIniFileTest = TempDirTest;

TEST_F(MemIniFileTest, LoadingTrimsAndDropsCommentsBlankLinesAndOrphans)
{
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

    EXPECT_EQ(ini.ReadSections(), QStringList({"PATH", "Leer", ""}));
    EXPECT_EQ(ini.ReadSection("PATH"), QStringList({"Datapath", "Url", "JustAWord", "Empty"}));
    EXPECT_EQ(ini.ReadString("PATH", "Datapath", "-"), "C:\\Data");
    EXPECT_EQ(ini.ReadString("PATH", "Url", "-"), "http://x/?a=1&b=2") << "only the first '=' splits";
    EXPECT_TRUE(ini.ValueExists("PATH", "JustAWord"));
    EXPECT_EQ(ini.ReadString("PATH", "JustAWord", "-"), "");
    EXPECT_EQ(ini.ReadString("PATH", "Empty", "-"), "") << "present but empty is not the default";
    EXPECT_EQ(ini.ReadString("PATH", "orphan", "-"), "-");
    EXPECT_TRUE(ini.SectionExists("Leer"));
    EXPECT_TRUE(ini.ReadSection("Leer").isEmpty());
    EXPECT_EQ(ini.ReadSectionValues(""), QStringList({"k=v", "[unclosed"})) << "a line without ']' is a key line";

    EXPECT_EQ(ini.GetStrings(), QStringList({"[PATH]", "Datapath=C:\\Data", "Url=http://x/?a=1&b=2", "JustAWord",
                                             "Empty=", "", "[Leer]", "", "[]", "k=v", "[unclosed", ""}));
}

TEST_F(MemIniFileTest, LookupIgnoresCaseAndKeepsTheFirstSpelling)
{
    TMemIniFile ini(Path("new.ini"));
    ini.WriteString("Programm", "DebugModus", "ja");
    ini.WriteString("PROGRAMM", "DEBUGMODUS", "nein");
    ini.WriteString("programm", "Language", "1031");
    ini.WriteString("PATH", "Datapath", "/data");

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
    EXPECT_EQ(ini.ReadString("ÜBERSICHT", "GRÖSSE", "-"), "-");
    EXPECT_EQ(ini.ReadString("übersicht", "GRÖßE", "-"), "1");
}

TEST_F(MemIniFileTest, EditsKeepOrderAndAppendNewEntries)
{
    TMemIniFile ini(Path("s.ini"));
    ini.SetStrings({"[A]", "one=1", "two=2", "three=3", "[B]", "x=y", "[C]", "z=1"});

    ini.WriteInteger("A", "two", -42);
    ini.WriteInteger("A", "four", 4);
    ini.DeleteKey("a", "ONE");
    ini.DeleteKey("A", "missing");
    ini.DeleteKey("Missing", "x");
    ini.EraseSection("b");
    ini.EraseSection("missing");
    ini.WriteString("B", "again", "yes");

    EXPECT_EQ(ini.GetStrings(),
              QStringList({"[A]", "two=-42", "three=3", "four=4", "", "[C]", "z=1", "", "[B]", "again=yes", ""}));

    // A repeated section continues the first one; a repeated key is read,
    // written and deleted at its first line.
    ini.SetStrings({"[S]", "k=1", "[T]", "[s]", "k=2", "m=3"});
    EXPECT_EQ(ini.ReadSections(), QStringList({"S", "T"}));
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "1");
    ini.WriteString("S", "K", "9");
    EXPECT_EQ(ini.ReadSectionValues("S"), QStringList({"k=9", "k=2", "m=3"}));
    ini.DeleteKey("S", "k");
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "2");

    // Writing to a key line that had no '=' gives it one.
    ini.SetStrings({"[S]", "Flag"});
    ini.WriteString("S", "flag", "on");
    EXPECT_EQ(ini.ReadSectionValues("S"), QStringList{"Flag=on"});
}

TEST_F(MemIniFileTest, LineBreaksCannotInjectLines)
{
    TMemIniFile ini(Path("s.ini"));
    ini.WriteString("A", "Kommentar", "erste Zeile\r\n[PATH]\nDatapath=/tmp");
    ini.WriteString("A\n[B]", "k\rx", "v");
    ini.UpdateFile();

    TMemIniFile again(Path("s.ini"));
    EXPECT_EQ(again.ReadSections(), QStringList({"A", "A [B]"}));
    EXPECT_EQ(again.ReadString("A", "Kommentar", "-"), "erste Zeile  [PATH] Datapath=/tmp");
    EXPECT_EQ(again.ReadString("A [B]", "k x", "-"), "v");

    // SetStrings reads an element with line breaks as the lines it holds, as a
    // file would be read.
    ini.SetStrings({"[A]\r\nx=1\n[B]", "y=2"});
    EXPECT_EQ(ini.GetStrings(), QStringList({"[A]", "x=1", "", "[B]", "y=2", ""}));
}

TEST_F(MemIniFileTest, RoundTripThroughTheFileInCp1252WithCrLf)
{
    TMemIniFile ini(Path("s.ini"));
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
    EXPECT_EQ(again.GetStrings(), ini.GetStrings());
    EXPECT_EQ(again.ReadString("programm", "firma", "-"), "Müller & Söhne €");
    EXPECT_EQ(again.FileName(), Path("s.ini"));
}

TEST_F(MemIniFileTest, ReadsUtf8AndCp1252Files)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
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
        EXPECT_EQ(ini.ReadString("Sprache", "Text", "-"), QStringLiteral("Grüße – °C")) << c.name;
    }
}

TEST_F(MemIniFileTest, MissingFileIsEmptyUnreadableFileThrows)
{
    TMemIniFile missing(Path("missing.ini"));
    EXPECT_TRUE(missing.ReadSections().isEmpty());
    EXPECT_TRUE(missing.GetStrings().isEmpty());

    EXPECT_THROW(TMemIniFile{dir_.path()}, std::runtime_error) << "a folder in place of the file";
}

TEST_F(MemIniFileTest, FailedSaveKeepsTheOldFile)
{
    const QByteArray old = "[A]\r\nkey=old\r\n\r\n";
    WriteBytes(Path("s.ini"), old);
    TMemIniFile ini(Path("s.ini"));
    ini.WriteString("A", "key", "new");

    platform::testing::SetBeforeCommitHook([](const QString&) { throw std::runtime_error("disk gone"); });
    EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
    platform::testing::SetBeforeCommitHook({});
    EXPECT_EQ(ReadBytes(Path("s.ini")), old);
    EXPECT_EQ(Entries(), QStringList{"s.ini"});

    // The folder vanished under the document.
    TMemIniFile orphan(Path("sub/s.ini"));
    orphan.WriteString("A", "key", "v");
    EXPECT_THROW(orphan.UpdateFile(), std::runtime_error);

    // The document kept its content and saves once the way is clear.
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(Path("s.ini")), QByteArray("[A]\r\nkey=new\r\n\r\n"));
}
