/*
 * Tests the text helpers: decoding bytes as UTF-8 when they are valid and as code page 1252
 * otherwise, encoding back to 1252, splitting lines, and reading and writing line files. The write
 * tests check that a file is only ever replaced by a complete new one, written to a temporary file
 * and then renamed over the target. The replacement keeps the old file's permissions and any
 * symbolic link. A hooked failure, a thrown error or a crashed child leaves the old content in
 * place.
 */
#include "platform/TextFile.h"
#include "platform/tests/ChildModes.h"
#include "platform/tests/TempDir.h"

#include "testsupport/ChildProcess.h"

#include <QFileInfo>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

using namespace platform;

TEST(TextCodec, DecodesUtf8WhenValidElseCp1252)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // One invalid sequence anywhere makes the whole input 1252, so each byte becomes one
    // character. For example "ab\xC3" gives three characters, and 0x80 becomes the euro sign.
    const Case cases[] = {
        {"ascii", "Datapath=C:\\Data", QStringLiteral("Datapath=C:\\Data")},
        {"utf8 umlauts",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         QStringLiteral("Grüße")},
        {"utf8 bom dropped", "\xEF\xBB\xBF[PATH]", QStringLiteral("[PATH]")},
        {"utf8 four-byte", "\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"1252 umlauts",
         "Gr\xFC\xDF"
         "e",
         QStringLiteral("Grüße")},
        {"1252 euro and quotes", "\x80\x93x\x94", QString::fromUtf16(u"\u20AC\u201Cx\u201D")},
        {"1252 undefined codes keep C1", "\x81\x8D\x8F\x90\x9D", QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D")},
        {"overlong utf8 is 1252", "\xC0\xAF", QString::fromUtf16(u"\u00C0\u00AF")},
        {"utf8 surrogate is 1252", "\xED\xA0\x80", QString::fromUtf16(u"\u00ED\u00A0\u20AC")},
        {"cut utf8 sequence is 1252", "ab\xC3", QString::fromUtf16(u"ab\u00C3")},
        {"above U+10FFFF is 1252", "\xF4\x90\x80\x80", QString::fromUtf16(u"\u00F4\u0090\u20AC\u20AC")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeText(c.bytes), c.text) << c.name;
}

TEST(TextCodec, EncodesCp1252AndReplacesTheRest)
{
    EXPECT_EQ(EncodeCp1252(QStringLiteral("Grüße €")), QByteArray("Gr\xFC\xDF"
                                                                  "e \x80"));
    EXPECT_EQ(EncodeCp1252(QString::fromUtf16(u"\u0100\u4E2D")), QByteArray("??"));
    // One character outside the BMP is one '?', not two.
    EXPECT_EQ(EncodeCp1252(QString::fromUtf8("a\xF0\x9F\x98\x80z")), QByteArray("a?z"));

    // Every byte survives decoding and encoding again.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // All 256 byte values round-trip. This works because the codes 1252 leaves undefined decode to
    // C1 controls and encode back to the same bytes.
    EXPECT_EQ(EncodeCp1252(DecodeCp1252(all)), all);
}

TEST(TextCodec, SplitsAtEveryKindOfLineBreak)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    // A final line break adds no empty line, but each further break does, so "a\n\nb\r\n\r\n"
    // gives a, an empty line, b and an empty line. "\n\r" counts as two breaks, not as one pair.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"a\n\nb\r\n\r\n", {"a", "", "b", ""}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text.toStdString();
}

using TextFileTest = TempDirTest;

TEST_F(TextFileTest, ReadsAndDecodesLines)
{
    WriteBytes(Path("a.ini"), "[PATH]\r\nDatapath=C:\\Daten\\M\xFCller\r\n");
    bool ok = false;
    EXPECT_EQ(ReadTextLines(Path("a.ini"), &ok), QStringList({"[PATH]", "Datapath=C:\\Daten\\Müller"}));
    EXPECT_TRUE(ok);

    // ok is set to true before each call that should fail, so a false result can only come from
    // ReadTextLines.
    ok = true;
    EXPECT_TRUE(ReadTextLines(Path("missing.ini"), &ok).isEmpty());
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_TRUE(ReadTextLines(dir_.path(), &ok).isEmpty());  // a folder is not readable text
    EXPECT_FALSE(ok);
}

TEST_F(TextFileTest, WritesCp1252WithCrLfAndReplacesAtomically)
{
    WriteBytes(Path("s.ini"), "old content\n");
    ::chmod(QFile::encodeName(Path("s.ini")).constData(), 0640);

    // The empty last entry still gets its CRLF, so the file ends in two of them. The ü and the €
    // are each written as one 1252 byte.
    WriteTextFileAtomic(Path("s.ini"), {"[PROGRAMM]", "Name=Müller €", ""});

    EXPECT_EQ(ReadBytes(Path("s.ini")), QByteArray("[PROGRAMM]\r\nName=M\xFCller \x80\r\n\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("s.ini")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replacement keeps the old file's permissions";
    EXPECT_EQ(Entries(), QStringList{"s.ini"}) << "no temporary file is left behind";

    // An empty list gives a file of zero bytes, not a lone line break.
    WriteTextFileAtomic(Path("empty.ini"), {});
    EXPECT_EQ(ReadBytes(Path("empty.ini")), QByteArray());
}

TEST_F(TextFileTest, WritingThroughALinkReplacesItsTarget)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir("real"));
    WriteBytes(Path("real/s.ini"), "old");
    ASSERT_TRUE(QFile::link(Path("real/s.ini"), Path("link.ini")));

    WriteTextFileAtomic(Path("link.ini"), {"new"});

    // The link stays a link, and the new content lands in the target's folder with no leftover
    // file there.
    EXPECT_TRUE(QFileInfo(Path("link.ini")).isSymLink());
    EXPECT_EQ(ReadBytes(Path("real/s.ini")), QByteArray("new\r\n"));
    EXPECT_EQ(QDir(Path("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"s.ini"});
}

TEST_F(TextFileTest, FailureLeavesTheOldFileUntouched)
{
    const QByteArray old = "[A]\r\nkey=old\r\n";
    WriteBytes(Path("s.ini"), old);

    // The commit step fails (as a full disk or a vanished folder would make it).
    platform::testing::SetBeforeCommitHook([](const QString& temp) {
        // The hook gets the temporary file's path after that file is fully written. Throwing here
        // makes WriteTextFileAtomic fail before the old file is replaced.
        EXPECT_EQ(ReadBytes(temp), QByteArray("[A]\r\nkey=new\r\n")) << "the new content is complete before the rename";
        throw std::runtime_error("simulated failure");
    });
    EXPECT_THROW(WriteTextFileAtomic(Path("s.ini"), {"[A]", "key=new"}), std::runtime_error);
    // The hook is global, so it is cleared before the checks; otherwise every later write in this
    // process would fail as well.
    platform::testing::SetBeforeCommitHook({});
    EXPECT_EQ(ReadBytes(Path("s.ini")), old);
    EXPECT_EQ(Entries(), QStringList{"s.ini"});

    // The target's folder does not exist, or is a file: the error names the
    // file and carries the system's reason (root cannot write there either).
    WriteBytes(Path("plain"), "x");
    // Each case pairs a target whose folder is missing or is a plain file with the errno that the
    // write must report.
    for (const auto& [name, err] : {std::pair{"gone/s.ini", ENOENT}, std::pair{"plain/s.ini", ENOTDIR}}) {
        try {
            WriteTextFileAtomic(Path(QString::fromLatin1(name)), {"x"});
            ADD_FAILURE() << "no exception for " << name;
        } catch (const TFileWriteError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
            EXPECT_EQ(e.Errno(), err) << name;
        }
    }

    // An empty path is refused with an exception as well.
    EXPECT_THROW(WriteTextFileAtomic(QString(), {"x"}), std::runtime_error);
}

TEST_F(TextFileTest, CrashDuringSaveNeverLeavesAHalfFile)
{
    const QByteArray old = "[A]\r\nkey=old\r\n";
    WriteBytes(Path("s.ini"), old);

    // The child process dies after writing the new content, before the rename.
    EXPECT_EQ(
        testsupport::RunChild(testsupport::Helper("crash-during-save", {Path("s.ini").toStdString(), "[A]", "key=new"}))
            .ExitCode,
        kCrashExitCode);

    EXPECT_EQ(ReadBytes(Path("s.ini")), old);
    // What the crash leaves is a separate temporary file, never the settings file.
    const QStringList entries = Entries();
    // Exactly two entries: the untouched settings file and the temporary file the child left
    // behind.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries.contains("s.ini"));
}
