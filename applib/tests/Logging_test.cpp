/*
 * Checks the daily log on virtual time: lines are queued, written out once a minute into the file
 * of the day they were queued, and framed by create, open and close lines. SetUp installs a
 * virtual clock and a fixed wall-clock origin before starting the program, so every time stamp and
 * every day file name follows from how far a test has moved the clock. LogPath builds a day's file
 * name, LogLines reads that file back line by line, and Bodies cuts off the time stamps so tests
 * can compare the rest. TearDown undoes SetUp in reverse order, after the log is closed.
 */
#include "applib/tests/AppFixture.h"

#include "applib/VariableRegistry.h"
#include "applib/forms/uFoMsg.h"
#include "applib/kqPolyglotCore.h"
#include "applib/zvlib_Logging.h"
#include "platform/Clock.h"
#include "platform/MemIniFile.h"
#include "platform/WallClock.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

using namespace zv;

namespace {

class LoggingTest : public zvtest::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The clock goes in and the origin is set before Start, so the lines Start itself writes
        // already carry the fixed time; its milliseconds show up as ":120" in the stamps.
        platform::SetCurrentClock(&clock);
        platform::SetWallClockOrigin(QDateTime(QDate(2026, 12, 14), QTime(8, 0, 1, 120)));
        Start();
    }
    void TearDown() override
    {
        // A log that could not be written has its report to the operator
        // queued: it shows here, and its message window ends with the test
        // instead of turning up in whichever test pumps events next.
        QCoreApplication::processEvents();
        FinalizeMsgUnit();
        // Closing writes out what is still queued and adds the close line; the origin and clock
        // are cleared only after that, so the close line is still stamped on virtual time.
        CloseLog();
        platform::ClearWallClockOrigin();
        platform::SetCurrentClock(nullptr);
        AppFixture::TearDown();
    }

    QString LogPath(const QString& day) const
    {
        // For a day text D the result is CommonAppPath/AppName_D.Log, the same name the log uses
        // for that day.
        return CommonAppPath + QLatin1Char('/') + AppName + QLatin1Char('_') + day + QStringLiteral(".Log");
    }

    QStringList LogLines(const QString& day) const
    {
        QFile f(LogPath(day));
        // A file that does not exist gives an empty list, which tests use to show that a day's
        // file was never made.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Each line ends in CRLF, so splitting leaves one empty element after the last line, which
        // is removed next.
        QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // The lines without their time stamps.
    QStringList Bodies(const QString& day) const
    {
        QStringList out;
        for (const QString& l : LogLines(day))
            out << l.mid(12);
        return out;
    }

    // The clock counts microseconds: 60 seconds advance it by 60,000,000.
    void AdvanceSeconds(int s) { clock.Advance(std::int64_t(s) * 1000000); }

    platform::VirtualClock clock;
};

TEST_F(LoggingTest, LinesAreQueuedAndWrittenOnceAMinute)
{
    WriteLog(QStringLiteral("DLG"), QStringLiteral("  Frage\r\nzwei  "));
    WriteLog(QStringLiteral("ErrInfo"), QStringLiteral("Frage\r\nzwei"));  // the same message: dropped
    // The category is cut to 10 characters ("Kategorie_"); shorter ones are padded with blanks to
    // 10, as "DLG" is on the line checked below.
    WriteLog(QStringLiteral("Kategorie_zu_lang"), QStringLiteral("Grün µ é"));
    ASSERT_NE(LogFile(), nullptr);
    // Three writes but two queued lines: the second write's text differs from the first only in
    // its category and its outer blanks, so it counts as the same message.
    EXPECT_EQ(LogFile()->QueuedLines(), 2u);

    const QString file = LogPath(QStringLiteral("261214"));
    // Before any flush the file holds only the create and open lines, which are written at once.
    EXPECT_EQ(Bodies(QStringLiteral("261214")),
              (QStringList{QStringLiteral(";LOG       ;Create Logfile ") + file + QLatin1Char(';'),
                           QStringLiteral(";LOG       ;Open Logfile ") + file + QLatin1Char(';')}));

    AdvanceSeconds(59);
    EXPECT_EQ(LogLines(QStringLiteral("261214")).size(), 2);
    // The 59th second is not enough; the 60th triggers the first flush.
    AdvanceSeconds(1);
    const QStringList lines = LogLines(QStringLiteral("261214"));
    ASSERT_EQ(lines.size(), 4);
    // The stamp is the time of queueing, not of writing: the origin time, although the line
    // reached the file a minute later. Outer blanks are gone and the inner CRLF became two blanks.
    EXPECT_EQ(lines[2], QStringLiteral("08:00:01:120;DLG       ;Frage  zwei"));
    EXPECT_EQ(lines[3], QStringLiteral("08:00:01:120;Kategorie_;Grün µ  "));

    // After a flush the same message is written again.
    WriteLog(QStringLiteral("Info"), QStringLiteral("Grün µ é"));
    // Another full minute gives the next flush, which adds one line.
    AdvanceSeconds(60);
    EXPECT_EQ(LogLines(QStringLiteral("261214")).size(), 5);

    CloseLog();
    EXPECT_TRUE(Bodies(QStringLiteral("261214")).last().startsWith(QStringLiteral(";LOG       ;Closed Logfile ")));
}

TEST_F(LoggingTest, TwoRunsOfOneDayShareTheFileAndOneSettingsCopy)
{
    for (const char* message : {"erster Lauf", "zweiter Lauf"}) {
        WriteLog(QStringLiteral("Info"), QString::fromLatin1(message));
        CloseLog();
    }
    QStringList kinds;
    for (const QString& body : Bodies(QStringLiteral("261214")))
        kinds << body.section(QLatin1Char(';'), 2).section(QLatin1Char(' '), 0, 0);
    // The file is created only once; the second run finds it and adds just an open line before its
    // message.
    EXPECT_EQ(kinds, (QStringList{"Create", "Open", "erster", "Closed", "Open", "zweiter", "Closed"}));

    QStringList copies = QDir(CommonAppPath).entryList({QStringLiteral("*_Molvaner_*.ini")});
    // Two runs on one day still leave a single settings copy for that day.
    EXPECT_EQ(copies, QStringList{AppName + QStringLiteral("_Molvaner_261214.ini")});
    platform::TMemIniFile copy(CommonAppPath + QLatin1Char('/') + copies.value(0));
    EXPECT_EQ(copy.ReadString("PATH", "Datapath", {}), Datapath);
}

TEST_F(LoggingTest, EachLineGoesIntoTheFileOfItsOwnDay)
{
    // One second before midnight, so a minute of virtual time crosses into the next day.
    platform::SetWallClockOrigin(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)));
    WriteLog(QStringLiteral("Info"), QStringLiteral("vor Mitternacht"));
    AdvanceSeconds(61);  // flushed at 00:00:59 of the next day
    // A line queued before midnight goes into the old day's file, even though it was flushed after
    // midnight, and no file is made yet for the new day.
    EXPECT_TRUE(LogLines(QStringLiteral("261214")).last().endsWith(QStringLiteral(";vor Mitternacht")));
    EXPECT_TRUE(LogLines(QStringLiteral("261215")).isEmpty());

    WriteLog(QStringLiteral("Info"), QStringLiteral("nach Mitternacht"));
    AdvanceSeconds(60);
    // The flush at 00:01:59 holds a line of the new day: the old file is closed first and gets the
    // close line, stamped with that flush time.
    EXPECT_TRUE(LogLines(QStringLiteral("261214"))
                    .last()
                    .startsWith(QStringLiteral("00:01:59:000;LOG       ;Closed Logfile ")));
    const QStringList next = Bodies(QStringLiteral("261215"));
    // The new day's file has its create and open lines and then the line.
    ASSERT_EQ(next.size(), 3);
    EXPECT_TRUE(next[0].startsWith(QStringLiteral(";LOG       ;Create Logfile ")));
    EXPECT_TRUE(next[2].endsWith(QStringLiteral(";nach Mitternacht")));
    // The new day also gets a settings copy of its own.
    EXPECT_TRUE(QFileInfo::exists(CommonAppPath + QLatin1Char('/') + AppName + QStringLiteral("_Molvaner_261215.ini")));
}

TEST_F(LoggingTest, LoggingSwitchedOffWritesNothing)
{
    COM_Logging = false;
    WriteLog(QStringLiteral("Info"), QStringLiteral("nichts"));
    // Logging is switched on again before the checks, so they show that nothing was opened at the
    // time of the write.
    COM_Logging = true;
    EXPECT_EQ(LogFile(), nullptr);
    // Not even a settings copy is made while logging is off.
    EXPECT_TRUE(QDir(CommonAppPath).entryList(QDir::Files).isEmpty());
}

TEST_F(LoggingTest, ALogThatCannotBeOpenedIsTriedAgainLater)
{
    const QString good = CommonAppPath;
    QFile blocker(dir.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    CommonAppPath = blocker.fileName() + QStringLiteral("/sub");  // below a file: cannot be created
    WriteLog(QStringLiteral("Info"), QStringLiteral("verloren"));
    // A failed open leaves no log object behind.
    EXPECT_EQ(LogFile(), nullptr);

    CommonAppPath = good;
    // With the path back, the next write tries to open again and succeeds.
    WriteLog(QStringLiteral("Info"), QStringLiteral("wieder da"));
    ASSERT_NE(LogFile(), nullptr);
    // Closing writes out the queued line, so it can be read.
    CloseLog();
    EXPECT_TRUE(LogLines(QStringLiteral("261214")).join('\n').contains(QStringLiteral(";wieder da")));
}

TEST_F(LoggingTest, TheStartParameterNamesTheFileButNoFolder)
{
    CloseLog();
    FinalizeStartUp();
    // The log is closed and start-up undone first, so StartUp can run again with a parameter that
    // has outer blanks and a parent-folder part.
    ASSERT_TRUE(StartUp(Options({QStringLiteral(" ../COM3 ")})).proceed);
    WriteLog(QStringLiteral("Info"), QStringLiteral("x"));
    ASSERT_NE(LogFile(), nullptr);
    // The file still lies right in CommonAppPath: the parameter's folder part is not followed.
    EXPECT_EQ(QFileInfo(LogFile()->FileName()).absolutePath(), QFileInfo(CommonAppPath).absoluteFilePath());
    // Only the AppName_ prefix of the name is checked here.
    EXPECT_TRUE(QFileInfo(LogFile()->FileName()).fileName().startsWith(AppName + QLatin1Char('_')));
}

}  // namespace

namespace {

TEST_F(LoggingTest, TheLibraryEndsWithTheLogClosedAfterTheSettings)
{
    WriteLog(QStringLiteral("Info"), QStringLiteral("letzte Zeile"));
    // Applying the pending settings updates leaves SettingsIni in place, so its removal by
    // FinalizeLibrary can be seen.
    ApplyIniUpdates();
    ASSERT_TRUE(SettingsIni);
    // The name is taken now, since after FinalizeLibrary there is no log object to ask.
    const QString logName = LogFile()->FileName();
    FinalizeLibrary();
    EXPECT_FALSE(SettingsIni);
    EXPECT_EQ(LogFile(), nullptr);
    EXPECT_TRUE(VariableRegistry().Entries().empty());
    const QStringList bodies = Bodies(QStringLiteral("261214"));
    ASSERT_GE(bodies.size(), 2);
    // The last queued line goes out before the close line, so the close line is the last line of
    // the file.
    EXPECT_TRUE(bodies[bodies.size() - 2].endsWith(QStringLiteral(";letzte Zeile")));
    EXPECT_EQ(bodies.last(), QStringLiteral(";LOG       ;Closed Logfile ") + logName + QLatin1Char(';'));
    // Nothing after the end opens the log again.
    WriteLog(QStringLiteral("Info"), QStringLiteral("zu spät"));
    EXPECT_EQ(LogFile(), nullptr);
    CloseLog();
    // The core can be made again only because FinalizeLibrary ended it (a second InitializeUnit
    // throws while one exists); TearDown and later tests need one.
    TkqCorePolyglot::InitializeUnit();
}

}  // namespace

namespace {

TEST_F(LoggingTest, ANewDayWhoseFileCannotBeOpenedIsTriedAgain)
{
    // Thirty seconds before midnight.
    platform::SetWallClockOrigin(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 30)));
    WriteLog(QStringLiteral("Info"), QStringLiteral("alter Tag"));
    // The next day's log name is taken by a folder for a while.
    ASSERT_TRUE(QDir().mkpath(LogPath(QStringLiteral("261215"))));
    // 40 s later it is just past midnight, so the next line belongs to the new day, whose file
    // name is taken by a folder.
    AdvanceSeconds(40);
    WriteLog(QStringLiteral("Info"), QStringLiteral("neuer Tag"));
    AdvanceSeconds(60);
    // The flush at 60 s writes the old day's line, but the new day's line cannot go into a folder
    // and stays queued.
    EXPECT_EQ(LogFile()->QueuedLines(), 1u);
    ASSERT_TRUE(QDir(LogPath(QStringLiteral("261215"))).removeRecursively());
    AdvanceSeconds(60);
    // With the folder gone, the flush at 120 s opens the new day's file and writes out the waiting
    // line.
    EXPECT_EQ(LogFile()->QueuedLines(), 0u);
    EXPECT_TRUE(LogLines(QStringLiteral("261215")).join('\n').contains(QStringLiteral(";neuer Tag")));
}

}  // namespace
