// Curve file names and contents, the overwrite question and the write that
// never leaves half a file.
#include "tracer/core/CurveFiles.h"
#include "tracer/tests/support/RecordedQuestions.h"

#include "platform/SystemErrorText.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <sys/resource.h>
#include <vector>

using namespace gx514;
using gx514test::FileBytes;
using gx514test::TRecordedQuestions;

// Traced from the table: the list separator is kept unless it equals the decimal separator. Then
// ';' is used, or ',' when the decimal separator is itself ';'. So (',' , ',') gives ';' and (';'
// , ';') gives ','.
TEST(CurveFieldSeparator, TheListSeparatorUnlessItIsTheDecimalSeparator)
{
    struct Case {
        QChar list, decimal, expected;
    };
    for (const Case& c : std::vector<Case>{{u';', u',', u';'},
                                           {u',', u'.', u','},
                                           {u'\t', u',', u'\t'},
                                           {u',', u',', u';'},
                                           {u'.', u'.', u';'},
                                           {u';', u';', u','}})
        EXPECT_EQ(CurveFieldSeparator(c.list, c.decimal), c.expected)
            << "list " << int(c.list.unicode()) << " decimal " << int(c.decimal.unicode());
}

TEST(CurveLines, ThreeDecimalsWithTheProgramsSeparators)
{
    // 1234.5678 rounds to three decimals as 1234,568, and 1e6 is written out in full as
    // 1000000,000 rather than in exponent form.
    const std::vector<double> x{1.5, -0.25, 0, 1234.5678};
    const std::vector<double> y{100, 3, 12.25, 1e6};
    EXPECT_EQ(CurveLines(x, y, u',', u';'),
              (QStringList{"1,500;100,000", "-0,250;3,000", "0,000;12,250", "1234,568;1000000,000"}));
    EXPECT_EQ(CurveLines(x, y, u'.', u',').first(), QStringLiteral("1.500,100.000"));
    // Empty inputs give an empty list. When lengths differ, the count follows the shorter array: 3
    // x values and 2 y values give 2 lines.
    EXPECT_TRUE(CurveLines({}, {}, u',', u';').isEmpty());
    // Arrays of different length: the points both hold.
    EXPECT_EQ(CurveLines(std::vector<double>{1, 2, 3}, std::vector<double>{4, 5}, u'.', u';').size(), 2);
}

TEST(CurveNames, BaseNamesAndTestFolder)
{
    struct Case {
        int curve;
        QString title, expected;
    };
    // The name is "K" plus the curve number in two digits, then the title in upper case inside
    // brackets. Spaces, '=', ',' and '.' are dropped and '_' is kept, so "Ugate = 12,5 V" becomes
    // "UGATE125V". A title made only of dropped characters leaves "()".
    for (const Case& c : std::vector<Case>{{3, "Ugate = 12,5 V", "K03 (UGATE125V)"},
                                           {5, " =,.", "K05 ()"},
                                           {16, "", "K16 ()"},
                                           {1, "abc_1", "K01 (ABC_1)"}})
        EXPECT_EQ(CurveBaseName(c.curve, c.title), c.expected) << c.title.toStdString();
    // The same cleaning without the "K" prefix or brackets; an empty title stays empty.
    EXPECT_EQ(WorkingCurveBaseName(QStringLiteral("Diode 1,2 A")), QStringLiteral("DIODE12A"));
    EXPECT_EQ(WorkingCurveBaseName(QString()), QString());
    // Slashes and dots are dropped from the test name, so "Test 7/../x" becomes the single folder
    // TEST7X directly below the base path.
    EXPECT_EQ(TestFolderPath(QStringLiteral("/data"), QStringLiteral("Test 7/../x")), QStringLiteral("/data/TEST7X"));
}

// Each test gets its own temporary folder and a TRecordedQuestions whose Functions() are passed to
// the save calls, so tests can read back what was asked, told or reported.
class CurveFileWrite : public ::testing::Test {
protected:
    // One save of a table: what it writes, and the file it names.
    struct TSaveCase {
        const char* name;
        // The save runs inside a lambda so that text and image saves can share one loop of checks.
        std::function<TSaveOutcome()> save;
        QString file;
    };

    QTemporaryDir dir;
    TRecordedQuestions questions;
    // Builds an absolute path inside the temporary folder; an empty file name still yields the
    // folder path followed by '/'.
    QString Path(const QString& file) const { return dir.path() + u'/' + file; }
};

// With no file in the way, SaveTextFile asks nothing and writes each line followed by CR LF, with
// no header line.
TEST_F(CurveFileWrite, LinesEndInCrLfWithoutHeader)
{
    EXPECT_EQ(SaveTextFile({"1,500;100,000", "-0,250;3,000"}, dir.path(), "K01 (A)", ".csv", questions.Functions()),
              TSaveOutcome::Written);
    EXPECT_EQ(FileBytes(Path("K01 (A).csv")), QByteArray("1,500;100,000\r\n-0,250;3,000\r\n"));
    EXPECT_TRUE(questions.Asked.empty());

    // An empty base name still yields a file named just the extension, and an empty line list
    // gives a zero-byte file rather than a failure.
    EXPECT_EQ(SaveTextFile({}, dir.path(), "", ".csv", questions.Functions()), TSaveOutcome::Written);
    EXPECT_TRUE(QFileInfo(Path(".csv")).isFile());
    EXPECT_EQ(FileBytes(Path(".csv")), QByteArray());
}

TEST_F(CurveFileWrite, AnExistingFileIsReplacedOnlyAfterYes)
{
    // Both answers run on the same existing file. The recorder is reset at the top of each pass,
    // so each pass sees exactly its own single question.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        questions = {};
        questions.Answer = yes;
        platform::WriteTextFileAtomic(Path("K02 (B).csv"), {"old"});
        const TSaveOutcome outcome = SaveTextFile({"new"}, dir.path(), "K02 (B)", ".csv", questions.Functions());
        ASSERT_EQ(questions.Asked.size(), 1u);
        // The question names the full path with "Datei" and breaks the line with "<BR>".
        EXPECT_EQ(questions.Asked[0], QStringLiteral("Datei ") + Path("K02 (B).csv") +
                                          QString::fromUtf8("<BR>existiert bereits, überschreiben ?"));
        if (yes) {
            EXPECT_EQ(outcome, TSaveOutcome::Written);
            EXPECT_EQ(FileBytes(Path("K02 (B).csv")), QByteArray("new\r\n"));
            EXPECT_TRUE(questions.Infos.empty());
        } else {
            EXPECT_EQ(outcome, TSaveOutcome::Declined);
            EXPECT_EQ(FileBytes(Path("K02 (B).csv")), QByteArray("old\r\n"));
            // On "no", the old bytes stay and an info message asks for the base name to be
            // renamed.
            EXPECT_EQ(questions.Infos, std::vector<QString>{QStringLiteral("K02 (B) bitte umbenennen!")});
        }
    }
}

// The question names what stands in the file's place: a folder is no "Datei".
TEST_F(CurveFileWrite, AFolderInTheFilesPlaceIsAskedForAsAFolder)
{
    // A directory is created under the file's name, so the existence check sees a folder, not a
    // file.
    ASSERT_TRUE(QDir().mkpath(Path("K02 (B).csv")));
    questions.Answer = false;
    EXPECT_EQ(SaveTextFile({"new"}, dir.path(), "K02 (B)", ".csv", questions.Functions()), TSaveOutcome::Declined);
    ASSERT_EQ(questions.Asked.size(), 1u);
    EXPECT_EQ(questions.Asked[0], QStringLiteral("Ordner ") + Path("K02 (B).csv") +
                                      QString::fromUtf8("<BR>existiert bereits, überschreiben ?"));
    EXPECT_TRUE(QFileInfo(Path("K02 (B).csv")).isDir());
}

TEST_F(CurveFileWrite, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    platform::WriteTextFileAtomic(Path("W.csv"), {"1,000;2,000"});
    // The hook throws after the new content is written but before it replaces the target. The
    // exception text must reach the operator's error message.
    platform::testing::SetBeforeCommitHook([](const QString&) { throw std::runtime_error("disk full"); });
    const TSaveOutcome outcome =
        SaveTextFile({"3,000;4,000", "5,000;6,000"}, dir.path(), "W", ".csv", questions.Functions());
    // The hook is cleared before any ASSERT, because an early return would otherwise leave it
    // active for later tests.
    platform::testing::SetBeforeCommitHook({});
    EXPECT_EQ(outcome, TSaveOutcome::Failed);
    ASSERT_EQ(questions.Errors.size(), 1u);
    EXPECT_TRUE(questions.Errors[0].contains(QStringLiteral("disk full"))) << questions.Errors[0].toStdString();
    EXPECT_EQ(FileBytes(Path("W.csv")), QByteArray("1,000;2,000\r\n"));
    // Only the original file remains: the failed write must not leave its temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"W.csv"});  // no temporary file left
}

TEST_F(CurveFileWrite, ImagesAsJpegOrBitmap)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A single blue pixel checks that BMP keeps exact colours. JPEG is lossy, so for it only the
    // size and the FF D8 start-of-image marker are checked.
    image.setPixel(10, 10, qRgb(0, 0, 255));
    EXPECT_EQ(SaveImageFile(image, dir.path(), "K01 (A)", TImageKind::Bitmap, questions.Functions()),
              TSaveOutcome::Written);
    EXPECT_EQ(SaveImageFile(image, dir.path(), "K01 (A)", TImageKind::Jpeg, questions.Functions()),
              TSaveOutcome::Written);
    const QImage bmp(Path("K01 (A).bmp"), "BMP");
    ASSERT_EQ(bmp.size(), QSize(40, 30));
    EXPECT_EQ(bmp.pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(QImage(Path("K01 (A).jpg"), "JPG").size(), QSize(40, 30));
    EXPECT_TRUE(FileBytes(Path("K01 (A).jpg")).startsWith("\xFF\xD8"));

    // The same overwrite question as the text files.
    questions.Answer = false;
    // A 5x5 image that differs in size from the saved one shows whether the declined save touched
    // the file.
    QImage other(5, 5, QImage::Format_RGB32);
    other.fill(Qt::black);
    EXPECT_EQ(SaveImageFile(other, dir.path(), "K01 (A)", TImageKind::Bitmap, questions.Functions()),
              TSaveOutcome::Declined);
    EXPECT_EQ(QImage(Path("K01 (A).bmp")).size(), QSize(40, 30));
    EXPECT_EQ(questions.Asked.size(), 1u);
}

// A file that cannot be written is reported with the system's reason in the
// program's language, text files and images alike.
TEST_F(CurveFileWrite, AFileThatCannotBeCreatedIsReportedWithTheReason)
{
    // A file where the folder should be: nothing can be created below it.
    platform::WriteTextFileAtomic(Path("blocked"), {"x"});
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The target folder is a regular file. Creating anything below it fails with ENOTDIR, and text
    // and image saves must report this with the same wording.
    const TSaveCase cases[] = {
        {"text",
         [&] { return SaveTextFile({"1,000;2,000"}, Path("blocked"), "K01 ()", ".csv", questions.Functions()); },
         "K01 ().csv"},
        {"image",
         [&] { return SaveImageFile(image, Path("blocked"), "K01 ()", TImageKind::Jpeg, questions.Functions()); },
         "K01 ().jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is reset per case so that each expects exactly one error.
        questions = {};
        EXPECT_EQ(c.save(), TSaveOutcome::Failed);
        EXPECT_EQ(questions.Errors, std::vector<QString>{QStringLiteral("Datei ") + Path("blocked/") + c.file +
                                                         QStringLiteral(" konnte nicht geschrieben werden: ") +
                                                         platform::SystemErrorText(ENOTDIR)});
        // The file standing in for the folder must come through unchanged.
        EXPECT_EQ(FileBytes(Path("blocked")), QByteArray("x\r\n"));
    }
}

// The disk fills while the file is written (a file-size limit makes the
// writes fail as a full disk does): the operator learns the system's reason,
// and the old file stays.
TEST_F(CurveFileWrite, AFileFailingWhileWrittenNamesTheSystemsReason)
{
    // Both payloads exceed the 4096-byte limit set below. The image is 800x600 pixels, and the
    // text is 2000 lines of 19 bytes each (17 characters plus CR LF), which comes to 38000 bytes.
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QStringList lines(2000, QStringLiteral("1234,000;5678,000"));
    const TSaveCase cases[] = {
        {"text", [&] { return SaveTextFile(lines, dir.path(), "K01 (A)", ".csv", questions.Functions()); },
         "K01 (A).csv"},
        {"image",
         [&] { return SaveImageFile(image, dir.path(), "K01 (A)", TImageKind::Bitmap, questions.Functions()); },
         "K01 (A).bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 5-byte old file is written before the limit is lowered, and the save's question is
        // answered "yes".
        platform::WriteTextFileAtomic(Path(c.file), {"old"});
        questions = {};
        questions.Answer = true;  // overwrite

        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With SIGXFSZ ignored, a write past the file-size limit fails with EFBIG instead of
        // ending the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const TSaveOutcome outcome = c.save();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(outcome, TSaveOutcome::Failed);
        ASSERT_EQ(questions.Errors.size(), 1u);
        EXPECT_EQ(questions.Errors[0], QStringLiteral("Datei ") + Path(c.file) +
                                           QStringLiteral(" konnte nicht geschrieben werden: ") +
                                           platform::SystemErrorText(EFBIG));
        EXPECT_EQ(FileBytes(Path(c.file)), QByteArray("old\r\n"));
    }
}

// A save killed before its rename left its temporary file beside the curve
// file or image; the next save of that file removes it, and only it.
TEST_F(CurveFileWrite, TheNextSaveRemovesWhatAKilledSaveLeft)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Leftovers are named after the target file plus ".tmp-" and a suffix. The K02 one belongs to
    // a file that is not saved here, so it must survive.
    for (const char* name : {"K01 (A).csv.tmp-3f9a", "K01 (A).jpg.tmp-k2", "K02 (B).csv.tmp-77"})
        platform::WriteTextFileAtomic(Path(name), {"half"});
    EXPECT_EQ(SaveTextFile({"1,000;2,000"}, dir.path(), "K01 (A)", ".csv", questions.Functions()),
              TSaveOutcome::Written);
    EXPECT_EQ(SaveImageFile(image, dir.path(), "K01 (A)", TImageKind::Jpeg, questions.Functions()),
              TSaveOutcome::Written);
    // Both K01 leftovers are gone while the K02 leftover stays.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"K01 (A).csv", "K01 (A).jpg", "K02 (B).csv.tmp-77"}));
}
