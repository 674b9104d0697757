/*
 * Tests the start-up and the helpers around it: how folders, the program name and path settings
 * are found and expanded, how the CSV separators are chosen, which conditions stop a start, how a
 * missing, unreadable or unwritable settings file is handled, how waits behave while the program
 * closes, and how an update script edits the settings file. Most tests use zvtest::AppFixture:
 * WriteIni or Start puts the settings file in place, StartUp runs with Options, boxes collects the
 * message boxes and answer sets their reply. Loops that start repeatedly call FinalizeStartUp
 * after each start, and the tests put back the hooks, clock, locale and current folder they
 * change.
 */
#include "applib/tests/AppFixture.h"

#include "applib/UpdateScript.h"
#include "applib/VariableRegistry.h"
#include "applib/ZVLIB_FIL.h"
#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLIB_STR.h"
#include "applib/forms/uFoMsg.h"
#include "applib/zvlib_Logging.h"
#include "platform/MemIniFile.h"
#include "platform/NamedMutex.h"
#include "platform/SystemErrorText.h"
#include "platform/TextFile.h"

#include "testsupport/ChildProcess.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

#include "platform/Clock.h"

#include <QFileInfo>

using namespace zv;

namespace {

using StartUpTest = zvtest::AppFixture;

TEST_F(StartUpTest, FoldersNameAndSettingsOfAFirstStart)
{
    // An empty file makes a first start, so every setting checked below comes from its default.
    WriteIni("");
    ASSERT_TRUE(StartUp(Options()).proceed);

    // The name is the executable's name in capitals; the registry's PROGRAMM.AppName below keeps
    // it as passed.
    EXPECT_EQ(AppName, exeName.toUpper());
    EXPECT_EQ(AppPath, appFolder);
    EXPECT_EQ(ZVWAREPath, dir.path() + QStringLiteral("/Tools"));
    EXPECT_EQ(Configpath, appFolder + QStringLiteral("/Config"));
    EXPECT_EQ(Datapath, appFolder + QStringLiteral("/Data"));
    // The common folder is named after the capitalized program name, and the start-up creates it
    // as well as the screenshot folder.
    EXPECT_EQ(CommonAppPath, ZVWAREPath + QStringLiteral("/Gemeinsame Dateien/") + AppName);
    EXPECT_TRUE(QFileInfo(CommonAppPath).isDir());
    EXPECT_TRUE(QFileInfo(Screenshots).isDir());
    EXPECT_EQ(CsvExtension, QStringLiteral(".csv"));
    EXPECT_EQ(DecimalSeparator(), QLatin1Char(','));
    EXPECT_EQ(Produkinfo, QStringLiteral("GX 514 (build 1.2.3.4 molvaner elektronik)"));
    EXPECT_EQ(StartLanguage, 1031);
    // StartUp closes the settings object itself, so later readers open it again.
    EXPECT_FALSE(SettingsIni) << "the start-up releases the settings object";
    EXPECT_TRUE(boxes.empty());

    const auto& reg = VariableRegistry();
    EXPECT_EQ(reg.Value(QStringLiteral("PATH.AppPath")).toString(), appFolder);
    // Registry names match regardless of case: "path.datapath" finds PATH.Datapath.
    EXPECT_EQ(reg.Value(QStringLiteral("path.datapath")).toString(), Datapath);
    EXPECT_EQ(reg.Value(QStringLiteral("PROGRAMM.AppName")).toString(), Options().executable);
    EXPECT_EQ(reg.Value(QStringLiteral("USER.Profil")).toString(), QStringLiteral("STANDARD"));
    EXPECT_TRUE(reg.Contains(QStringLiteral("SystemPath.DesktopFolder")));
    EXPECT_TRUE(reg.Contains(QStringLiteral("SystemPath.ProfileFolder")));

    platform::TMemIniFile file(IniPath());
    EXPECT_EQ(file.ReadString("PATH", "Datapath", {}), Datapath);
    // The defaults the start-up used are also stored in the file.
    EXPECT_EQ(file.ReadString("PROGRAMM", "Language", {}), QStringLiteral("1031"));
    EXPECT_EQ(file.ReadString("STRING_CONSTANTS", "Wahr_String", {}), QStringLiteral("ja"));
}

TEST_F(StartUpTest, PathSettingsExpandRegisteredFolders)
{
    // $APPPATH expands to the program folder and the backslash becomes '/', giving appFolder +
    // "/Daten".
    WriteIni("[PATH]\r\nDatapath=$APPPATH\\Daten\r\n");
    ASSERT_TRUE(StartUp(Options()).proceed);
    // The rest of the text keeps its spelling; backslashes of old files read as folder separators.
    EXPECT_EQ(Datapath, appFolder + QStringLiteral("/Daten"));
    EXPECT_TRUE(QFileInfo(Datapath).isDir());
}

// A folder setting that is no absolute path here would be created below the
// current folder: the default is used instead, the file keeps the value, and
// the log tells why.
TEST_F(StartUpTest, FolderSettingsThatAreNoAbsolutePathTakeTheirDefault)
{
    // A separate current folder shows whether anything is created relative to it; it must stay
    // empty.
    const QString current = dir.path() + QStringLiteral("/current");
    QDir().mkpath(current);
    const QString previous = QDir::currentPath();
    // QDir::setCurrent changes the whole process, so it is put back below before any ASSERT can
    // leave the test.
    ASSERT_TRUE(QDir::setCurrent(current));
    // The system folders are registered after section PATH, so they do not expand at start-up.
    WriteIni("[PATH]\r\nDatapath=C:\\Messdaten\r\nTemppath=$WINDOWSTEMP\\x\r\nExportpath=Export\r\n"
             "Reportspath=\r\nArchivpath=$NOSUCH/Archiv\r\n");
    const bool started = StartUp(Options()).proceed;
    // The log's name is taken before CloseLog; the log is read from that name afterwards.
    const QString logName = LogFile() ? LogFile()->FileName() : QString();
    CloseLog();
    QDir::setCurrent(previous);
    ASSERT_TRUE(started);

    // Not even a hidden entry may appear in the current folder; the message lists what did.
    EXPECT_TRUE(QDir(current).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
    // variable refers to the global each setting fills, so the table checks the value the start-up
    // chose, not a copy taken before it ran.
    const struct {
        const QString& variable;
        const char* key;
        const char* folder;
        const char* stored;
        const char* read;  // as the program reads it: "/" for "\\", "$" names expanded
    } cases[] = {
        {Datapath, "Datapath", "/Data", "C:\\Messdaten", "C:/Messdaten"},
        {Temppath, "Temppath", "/Temp", "$WINDOWSTEMP\\x", "$WINDOWSTEMP/x"},
        {Exportpath, "Exportpath", "/Export", "Export", "Export"},
        {Reportspath, "Reportspath", "/Reports", "", ""},
        {Archivpath, "Archivpath", "/Archiv", "$NOSUCH/Archiv", "$NOSUCH/Archiv"},
    };
    QFile log(logName);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << logName.toStdString();
    const QString logText = QString::fromLatin1(log.readAll());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Each rejected value falls back to the program folder plus the default name, e.g.
        // Datapath becomes appFolder + "/Data", and that folder exists.
        EXPECT_EQ(c.variable, appFolder + QLatin1String(c.folder));
        EXPECT_TRUE(QFileInfo(c.variable).isDir());
        EXPECT_EQ(VariableRegistry().Value(QStringLiteral("PATH.") + QLatin1String(c.key)).toString(), c.variable);
        EXPECT_EQ(platform::TMemIniFile(IniPath()).ReadString("PATH", c.key, "<missing>"), QLatin1String(c.stored))
            << "the value stays for the program it was written for";
        // The log quotes the value as read, so the stored "C:\Messdaten" appears as
        // "C:/Messdaten".
        EXPECT_TRUE(logText.contains(QStringLiteral("PATH/%1 \"%2\" is no absolute folder; using %3")
                                         .arg(QLatin1String(c.key), QLatin1String(c.read), c.variable)))
            << logText.toStdString();
    }
}

// The field separator of the curve files never equals the decimal separator,
// whatever the machine's locale uses.
TEST_F(StartUpTest, CsvFieldSeparatorNeverEqualsTheDecimalSeparator)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));  // "." decimal, "," between fields
    // The stored values are character codes, as the expectations show: 46 gives '.', 44 ',', 59
    // ';' and 9 a tab. When both fall on one character, the decimal separator keeps it and the
    // field separator moves: 44 and 44 give ',' and ';', 46 and 46 give '.' and ','.
    const struct {
        const char* name;
        QByteArray ini;
        char decimal, field;
    } cases[] = {
        {"first start", "", ',', ';'},
        {"point as decimal separator", "CSV_Kommazeichen_Wert=46\r\n", '.', ','},
        {"both stored as comma", "CSV_Kommazeichen_Wert=44\r\nCSV_Trennzeichen_Wert=44\r\n", ',', ';'},
        {"both stored as point", "CSV_Kommazeichen_Wert=46\r\nCSV_Trennzeichen_Wert=46\r\n", '.', ','},
        {"own choice kept", "CSV_Kommazeichen_Wert=46\r\nCSV_Trennzeichen_Wert=59\r\n", '.', ';'},
        {"tabulator", "CSV_Trennzeichen_Wert=9\r\n", ',', '\t'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni("[PROGRAMM]\r\n" + c.ini);
        ASSERT_TRUE(StartUp(Options()).proceed);
        EXPECT_EQ(DecimalSeparator(), QLatin1Char(c.decimal));
        EXPECT_EQ(CsvFieldSeparator, QLatin1Char(c.field));
        // ListSeparator follows the field separator, not the locale set above.
        EXPECT_EQ(ListSeparator(), QLatin1Char(c.field));
        // Each case is a full start and is finalized before the next WriteIni.
        FinalizeStartUp();
    }
    QLocale::setDefault(previous);
}

// One start condition: the folder, the parameters, whether another instance's lock is held, and
// the message expected when the start stops.
struct FatalCase {
    const char* name;
    QString subFolder;  // below the temporary folder; empty: the normal one
    QStringList args;
    bool holdLock;
    bool proceeds;
    const char* message;  // "%1" stands for AppName
};

TEST_F(StartUpTest, FatalStartConditions)
{
    // A held lock stops a start only without parameters; a folder named "Desktop" stops it only in
    // that spelling, so "desktop" in small letters proceeds.
    const FatalCase cases[] = {
        {"second start without parameters", {}, {}, true, false, "%1 läuft bereits auf diesem Rechner"},
        {"second start with a parameter", {}, {"Linie2"}, true, true, ""},
        {"start folder on the desktop", "/Desktop/GX", {}, false, false, "Startpfad (Desktop) nicht erlaubt"},
        {"folder named desktop in small letters", "/desktop/GX", {}, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        auto options = Options(c.args);
        if (!c.subFolder.isEmpty())
            options.currentFolder = dir.path() + c.subFolder;
        // An empty settings file in the start folder keeps the missing-file box out of these
        // cases.
        QDir().mkpath(options.currentFolder + QStringLiteral("/Config"));
        QFile(options.currentFolder + QStringLiteral("/Config/MOLVANER.INI")).open(QIODevice::WriteOnly);
        std::unique_ptr<platform::TNamedMutex> other;
        // Holding a named mutex under the capitalized program name makes the start behave as a
        // second one; it is released when other leaves scope at the end of the case.
        if (c.holdLock)
            other = std::make_unique<platform::TNamedMutex>(exeName.toUpper());

        const auto result = StartUp(options);
        EXPECT_EQ(result.proceed, c.proceeds);
        if (!c.proceeds) {
            const QString expected = QString::fromUtf8(c.message).replace(QStringLiteral("%1"), exeName.toUpper());
            EXPECT_EQ(result.message, expected);
            // The message is both returned and shown in exactly one box.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, expected);
        }
        FinalizeStartUp();
    }
}

TEST_F(StartUpTest, MissingSettingsFile)
{
    // Without WriteIni no settings file exists; answering the box with Abort ends the start.
    answer = platform::MsgAnswer::Abort;
    auto result = StartUp(Options());
    EXPECT_FALSE(result.proceed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("INI-File nicht gefunden. Programm wird beendet."));

    boxes.clear();
    // With Ignore the same box appears once and the start goes on with the default folders.
    answer = platform::MsgAnswer::Ignore;
    result = StartUp(Options());
    EXPECT_TRUE(result.proceed);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(IniPath())) << "the first default written creates the file";
    EXPECT_EQ(Datapath, appFolder + QStringLiteral("/Data"));
}

// The library's error messages, as a program's message window would show them.
class ShownErrors {
public:
    // Installs message windows whose ShowError records the text and the keep flag; the destructor
    // installs an empty set again, so no later call reaches a destroyed object.
    ShownErrors()
    {
        TMessageWindows windows;
        windows.ShowError = [this](const QString& text, int, bool keep) { errors.push_back({text, keep}); };
        SetMessageWindows(std::move(windows));
    }
    ~ShownErrors() { SetMessageWindows({}); }
    // Copies are deleted because the callback captures this.
    ShownErrors(const ShownErrors&) = delete;
    ShownErrors& operator=(const ShownErrors&) = delete;

    struct Error {
        QString text;
        bool keep;
    };
    std::vector<Error> errors;
};

// One start as the program makes it: the start-up, the message unit, the
// first log line (with its daily settings copy) and the main window's reads.
// Each releases or re-opens the settings object; only a file that really
// changed meanwhile is loaded again, and then every unit sees what it holds.
TEST_F(StartUpTest, OneStartLoadsTheSettingsFileOnceUnlessItChanges)
{
    // Untouched, the start-up's one load serves the message unit, the log and the read; a file
    // rewritten meanwhile is loaded a second time and its new port seen; unreadable bytes are
    // loaded again too and yield no port.
    const struct {
        const char* name;
        QByteArray changeAfterStartUp;  // empty: nobody touches the file
        const char* portSeen;
        int loads;
    } cases[] = {
        {"untouched", {}, "/dev/ttyUSB3", 1},
        {"rewritten by another hand", "[PORT]\r\nComPort=/dev/ttyS9\r\n", "/dev/ttyS9", 2},
        {"replaced by unreadable bytes", QByteArray("\xFF\xFE[\0P\0", 6), "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni("[PORT]\r\nComPort=/dev/ttyUSB3\r\n");
        // SettingsFileLoads counts across the loop, so each case takes the difference.
        const int before = SettingsFileLoads();
        ASSERT_TRUE(StartUp(Options()).proceed);
        if (!c.changeAfterStartUp.isEmpty())
            WriteIni(c.changeAfterStartUp);
        {
            const TSettingsBatch batch;
            InitMsgUnit();
        }
        // The first log line brings the log's daily settings copy, one more unit that opens the
        // settings.
        WriteLog(QStringLiteral("Test"), QStringLiteral("first line"));
        EXPECT_EQ(ReadSettingString(QStringLiteral("PORT"), QStringLiteral("ComPort"), {}), QLatin1String(c.portSeen));
        EXPECT_EQ(SettingsFileLoads() - before, c.loads);
        FinalizeMsgUnit();
        CloseLog();
        FinalizeStartUp();
    }
}

// A settings file that holds no settings text would be replaced by the
// defaults: its bytes stay beside the new file, and the operator hears of it
// once the program's window is up, not in a box that holds the start-up.
TEST_F(StartUpTest, UnreadableSettingsFileIsKeptBesideTheNewOne)
{
    const QString settings = QStringLiteral("[PORT]\r\nComPort=/dev/ttyUSB3\r\n[PATH]\r\nDatapath=/messungen\r\n");
    // The text's UTF-16 code units as raw bytes in host order, two bytes per QChar, since size()
    // counts QChars.
    QByteArray utf16(reinterpret_cast<const char*>(settings.utf16()), settings.size() * 2);
    // Each kind of file holds no settings text the reader accepts, even where settings text lies
    // inside it, as in both UTF-16 rows.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-16 with byte-order mark", QByteArray("\xFF\xFE", 2) + utf16},
        {"UTF-16 without byte-order mark", utf16},
        {"binary", QByteArray("\x7F"
                              "ELF\x02\x01\x01\x00\x00\x00[PATH]\x00\x10",
                              16)},
        {"a curve file", "0,000;0,000\r\n0,500;0,012\r\n1,000;0,049\r\n"},
    };
    // The bytes found are kept beside the settings file under this name.
    const QString aside = IniPath() + QStringLiteral(".unreadable");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed per case so that each case's bytes take this name itself, not ".2".
        QFile::remove(aside);
        WriteIni(c.bytes);
        const ShownErrors shown;
        ASSERT_TRUE(StartUp(Options()).proceed);
        EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
        EXPECT_TRUE(shown.errors.empty()) << "nothing is shown before the program's window";
        // The aside file holds exactly the bytes found, while the settings file now holds the
        // defaults.
        EXPECT_EQ(platform::ReadFileBytes(aside).value_or("<missing>"), c.bytes);
        EXPECT_EQ(platform::TMemIniFile(IniPath()).ReadString("PATH", "Datapath", {}),
                  appFolder + QStringLiteral("/Data"));

        ShowStartUpMessages();
        // A second call shows nothing more: the message appears once, with keep set.
        ShowStartUpMessages();
        ASSERT_EQ(shown.errors.size(), 1u);
        EXPECT_TRUE(shown.errors[0].text.endsWith(aside)) << shown.errors[0].text.toStdString();
        EXPECT_TRUE(shown.errors[0].keep);
        FinalizeStartUp();
    }
    // The next start finds a settings file again, and a second unreadable one
    // does not take the place of the first.
    ASSERT_TRUE(StartUp(Options()).proceed);
    EXPECT_TRUE(QFileInfo::exists(aside));
    EXPECT_FALSE(QFileInfo::exists(aside + QStringLiteral(".2")));
    FinalizeStartUp();
    WriteIni(cases[0].bytes);
    ASSERT_TRUE(StartUp(Options()).proceed);
    // The first aside file still holds the curve file from the last loop case, and the new
    // unreadable bytes go to ".2".
    EXPECT_EQ(platform::ReadFileBytes(aside).value_or("<missing>"), cases[3].bytes);
    EXPECT_EQ(platform::ReadFileBytes(aside + QStringLiteral(".2")).value_or("<missing>"), cases[0].bytes);
}

// A full or write-protected settings folder: every save of the settings
// fails, at the end of the start-up, at the log's daily copy, at the end of
// the program. The start-up goes on without a box, and the operator is told
// once, with the system's reason. Root writes through permission bits, so the
// failure comes through the writer's test hook.
TEST_F(StartUpTest, SettingsFolderThatCannotBeWrittenIsToldOnceWithTheReason)
{
    WriteIni("[PROGRAMM]\r\n");
    const QString config = appFolder + QStringLiteral("/Config/");
    // Every commit of a temporary file below the Config folder throws the writer's error with
    // ENOSPC, so each settings save fails while files elsewhere still save.
    platform::testing::SetBeforeCommitHook([config](const QString& temp) {
        if (temp.startsWith(config))
            throw platform::TFileWriteError(temp, QStringLiteral("write failed"), ENOSPC);
    });
    // Clears the hook when the test returns, also through a failed ASSERT.
    struct HookEnd {
        ~HookEnd() { platform::testing::SetBeforeCommitHook({}); }
    } hookEnd;
    const ShownErrors shown;

    ASSERT_TRUE(StartUp(Options()).proceed);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    EXPECT_EQ(IniText(), QStringLiteral("[PROGRAMM]\r\n")) << "the file keeps its old content";
    EXPECT_TRUE(shown.errors.empty());
    ShowStartUpMessages();
    ASSERT_EQ(shown.errors.size(), 1u);
    // The message names the file and the system's text for ENOSPC, joined by "<BR>".
    EXPECT_EQ(shown.errors[0].text, QStringLiteral("Fehler beim Schliessen von ") + IniPath() + QStringLiteral("<BR>") +
                                        platform::SystemErrorText(ENOSPC));

    // The settings object stayed open with what the start-up read; later saves fail as well.
    EXPECT_EQ(ReadSettingString("PATH", "Datapath", {}), appFolder + QStringLiteral("/Data"));
    // Two more failed saves, the second while ProgramTerminating is set, add no message and no
    // box.
    CloseSettings();
    ProgramTerminating = true;
    CloseSettings();
    // Reset so the tests that follow run as a normal program.
    ProgramTerminating = false;
    EXPECT_EQ(shown.errors.size(), 1u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StartUpTest, RootStartFolderUsesTheProgramFolder)
{
    auto options = Options();
    // Started from "/", the start-up uses the program's own folder: AppPath becomes programFolder,
    // where this test put the settings file.
    options.currentFolder = QStringLiteral("/");
    const QString programFolder = dir.path() + QStringLiteral("/bin");
    QDir().mkpath(programFolder + QStringLiteral("/Config"));
    QFile(programFolder + QStringLiteral("/Config/MOLVANER.INI")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(StartUp(options).proceed);
    EXPECT_EQ(AppPath, programFolder);
}

TEST_F(StartUpTest, FirstParameterCannotLeaveItsFolder)
{
    WriteIni("");
    // Each parameter holds a separator or "..", and none of them may remain in StartParameter.
    for (const QString& p : {QStringLiteral("../../etc/passwd"), QStringLiteral("..\\x"), QStringLiteral("a/..")}) {
        ASSERT_TRUE(StartUp(Options({p})).proceed);
        EXPECT_FALSE(StartParameter.contains(QLatin1Char('/'))) << StartParameter.toStdString();
        EXPECT_FALSE(StartParameter.contains(QLatin1Char('\\'))) << StartParameter.toStdString();
        EXPECT_FALSE(StartParameter.contains(QLatin1String(".."))) << StartParameter.toStdString();
        FinalizeStartUp();
    }
    // A plain name passes unchanged.
    ASSERT_TRUE(StartUp(Options({QStringLiteral("Linie2")})).proceed);
    EXPECT_EQ(StartParameter, QStringLiteral("Linie2"));
}

// ---- waits

// While the program closes, WaitMs ends at once; the shutdown's own pauses
// still last their time and keep events flowing.
TEST(WaitTest, ShutdownWaitLastsItsTimeWhileTheProgramCloses)
{
    // The virtual clock lets the waits pass simulated time, read in microseconds; ScopedClock
    // installs it for the rest of the test.
    platform::VirtualClock clock;
    platform::ScopedClock use(clock);
    ProgramTerminating = true;
    // While ProgramTerminating is set, WaitMs returns after 0 us yet still runs pending events;
    // WaitMsThroughShutdown of 500 ms lasts between 500000 and 501000 us; a zero wait runs no
    // events.
    const struct {
        const char* name;
        void (*wait)(quint16);
        quint16 ms;
        std::int64_t minUs, maxUs;
        bool runsEvents;
    } cases[] = {
        {"WaitMs", WaitMs, 500, 0, 0, true},
        {"shutdown wait", WaitMsThroughShutdown, 500, 500000, 501000, true},
        {"port wait", WaitMsThroughShutdown, 200, 200000, 201000, true},
        {"shutdown wait of 0", WaitMsThroughShutdown, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        // A 0 ms timer queues an event, so ran shows whether the wait processed events.
        QTimer::singleShot(0, [&] { ran = true; });
        const std::int64_t start = clock.NowMicroseconds();
        c.wait(c.ms);
        const std::int64_t waited = clock.NowMicroseconds() - start;
        EXPECT_GE(waited, c.minUs);
        EXPECT_LE(waited, c.maxUs);
        EXPECT_EQ(ran, c.runsEvents);
        // Runs the timer if the wait did not, so its lambda never writes to ran after the case has
        // ended.
        QCoreApplication::processEvents();
    }
    ProgramTerminating = false;
}

// ---- path expansion

TEST(ExpandPathVarsTest, Table)
{
    // A fresh registry; only sections ending in PATH take part, so PROGRAMM.Datapath is set to
    // show it is ignored.
    InitVariableRegistry();
    SetVar(QStringLiteral("PATH.AppPath"), QStringLiteral("/opt/Gx"));
    SetVar(QStringLiteral("SystemPath.Windows"), QStringLiteral("/win"));
    SetVar(QStringLiteral("SystemPath.WindowsTemp"), QStringLiteral("/tmp/w"));
    SetVar(QStringLiteral("PATH.Chain"), QStringLiteral("$APPPATH/chain"));
    // LOOP names itself, and PING and PONG name each other, to show that expansion ends.
    SetVar(QStringLiteral("PATH.Loop"), QStringLiteral("$LOOP/again"));
    SetVar(QStringLiteral("PATH.Ping"), QStringLiteral("$PONG/a"));
    SetVar(QStringLiteral("PATH.Pong"), QStringLiteral("$PING/b"));
    SetVar(QStringLiteral("PROGRAMM.Datapath"), QStringLiteral("/not/a/path/variable"));

    const struct {
        QString in, out;
    } cases[] = {
        {"no variable", "no variable"},
        {"$APPPATH/Daten", "/opt/Gx/Daten"},
        {"$apppath/daten", "/opt/Gx/daten"},
        {"$WINDOWSTEMP/a", "/tmp/w/a"},  // the longest name wins
        {"$WINDOWS/Temp", "/win/Temp"},
        {"$UNKNOWN/Mixed", "$UNKNOWN/Mixed"},  // unknown names and the rest keep their
                                               // spelling
        {"$CHAIN/x", "/opt/Gx/chain/x"},       // a value naming a further variable
        {"$LOOP/x", "$LOOP/x"},                // a value naming itself is left alone
        {"$DATAPATH", "$DATAPATH"},            // only sections ending in PATH take part
        {"cost $5", "cost $5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandPathVars(c.in), c.out) << c.in.toStdString();

    // A cycle of two variables ends, with a "$" still in the text.
    EXPECT_TRUE(ExpandPathVars(QStringLiteral("$PING")).contains(QLatin1Char('$')));
}

// ---- update script

class UpdateScriptTest : public zvtest::AppFixture {
protected:
    QString ScriptPath() const { return appFolder + QStringLiteral("/Config/UPDATE.INI"); }
    // The number is passed as text, so a test can give "001" or "1000" exactly.
    QString ArchivePath(const QString& number) const
    {
        return appFolder + QStringLiteral("/Config/UPDATES/Update_") + number + QStringLiteral(".INI");
    }
    void WriteScript(const QByteArray& text) const
    {
        QFile f(ScriptPath());
        // Truncate keeps an earlier, longer script from leaving text behind a shorter one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
};

// Runs RunUpdateScript directly on a TMemIniFile, without the fixture or the settings object.
TEST(UpdateScriptCommands, Table)
{
    QTemporaryDir dir;
    // A key line splits at the first '=', trims both sides and needs a section line before it;
    // "//" starts a comment only after blank space, so a value that begins with "//" or holds
    // "://" stays whole. DEL_KEY needs "section,key" and REN_KEY "section,old,new"; with too few
    // commas or an empty part the key stays.
    const struct {
        const char* name;
        QStringList script;
        QString section, key;
        QString expected;  // "<none>": key missing
    } cases[] = {
        {"key line", {"[Messung]", "Anzahl=5"}, "MESSUNG", "Anzahl", "5"},
        {"key line trimmed as the settings file is",
         {"[PROGRAMM]", "Language = 1033 "},
         "PROGRAMM",
         "Language",
         "1033"},
        {"no second key with a blank", {"[PROGRAMM]", "Language = 1033"}, "PROGRAMM", "Language ", "<none>"},
        {"later '=' stays in the value", {"[M]", "a = b=c"}, "M", "a", "b=c"},
        {"section name trimmed", {"[ PROGRAMM ]", "Language=1033"}, "PROGRAMM", "Language", "1033"},
        {"key before any section", {"Anzahl=5"}, "MESSUNG", "Anzahl", "<none>"},
        {"section without ]", {"[Messung", "Anzahl=5"}, "MESSUNG", "Anzahl", "<none>"},
        {"blank key", {"[M]", " = 5"}, "M", "", "<none>"},
        {"comment cut", {"[M]", "a=1 // note"}, "M", "a", "1"},
        {"comment after a tab", {"[M]", "a=1\t//note"}, "M", "a", "1"},
        {"comment lines", {"; [M]", "// [M]", "  //[M]", "[M]", "b=2"}, "M", "b", "2"},
        {"network folder is no comment", {"[PATH]", "Datapath=//nas/messdaten"}, "PATH", "Datapath", "//nas/messdaten"},
        {"comment after a network folder",
         {"[PATH]", "Datapath=//nas/daten // alt"},
         "PATH",
         "Datapath",
         "//nas/daten"},
        {"url in a value", {"[M]", "Hilfe=http://host/x"}, "M", "Hilfe", "http://host/x"},
        {"DEL_SECTION", {"del_section PATH"}, "PATH", "Datapath", "<none>"},
        {"DEL_KEY", {"DEL_KEY PROGRAMM, Language"}, "PROGRAMM", "Language", "<none>"},
        {"DEL_KEY keeps other keys", {"DEL_KEY PROGRAMM,Language"}, "PROGRAMM", "Other", "x"},
        {"DEL_KEY without comma", {"DEL_KEY PROGRAMM Language"}, "PROGRAMM", "Language", "1031"},
        {"DEL_KEY comma first", {"DEL_KEY ,Language"}, "PROGRAMM", "Language", "1031"},
        {"DEL_KEY section trimmed", {"DEL_KEY PROGRAMM , Language"}, "PROGRAMM", "Language", "<none>"},
        {"REN_KEY new", {"REN_KEY PROGRAMM , Language , Sprache"}, "PROGRAMM", "Sprache", "1031"},
        {"REN_KEY old gone", {"REN_KEY PROGRAMM,Language,Sprache"}, "PROGRAMM", "Language", "<none>"},
        {"REN_KEY one comma", {"REN_KEY PROGRAMM,Language"}, "PROGRAMM", "Language", "1031"},
        {"REN_KEY of a missing key keeps the new one", {"REN_KEY PROGRAMM,Fehlt,Other"}, "PROGRAMM", "Other", "x"},
        {"REN_KEY of a missing key creates nothing", {"REN_KEY PROGRAMM,Fehlt,Neu"}, "PROGRAMM", "Neu", "<none>"},
        {"REN_KEY to no name keeps the old key", {"REN_KEY PROGRAMM,Language, "}, "PROGRAMM", "Language", "1031"},
        {"command word in a key line", {"[PROGRAMM]", "DEL_KEYS=1"}, "PROGRAMM", "DEL_KEYS", "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the same three keys, Datapath, Language and Other, before its script
        // runs.
        platform::TMemIniFile ini(dir.path() + QStringLiteral("/x.ini"));
        ini.WriteString("PATH", "Datapath", "/d");
        ini.WriteString("PROGRAMM", "Language", "1031");
        ini.WriteString("PROGRAMM", "Other", "x");
        RunUpdateScript(c.script, ini);
        const QString got =
            ini.ValueExists(c.section, c.key) ? ini.ReadString(c.section, c.key, {}) : QStringLiteral("<none>");
        EXPECT_EQ(got, c.expected);
    }
    platform::TMemIniFile ini(dir.path() + QStringLiteral("/y.ini"));
    RunUpdateScript({QStringLiteral("[NeuSektion]"), QStringLiteral("k=v")}, ini);
    EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("NeuSektion")}) << "a script section keeps its spelling";
}

TEST_F(UpdateScriptTest, RunsOnceAtTheNextAccessAndIsArchived)
{
    // The file starts with Language=1033; the script deletes it and adds Messung/Anzahl.
    Start("[PROGRAMM]\r\nLanguage=1033\r\n");
    QDir().mkpath(appFolder + QStringLiteral("/Config/UPDATES"));
    // An empty Update_001 in the archive makes 002 the next free number.
    QFile(ArchivePath("001")).open(QIODevice::WriteOnly);
    WriteScript("DEL_KEY PROGRAMM,Language\r\n[Messung]\r\nAnzahl=5\r\n");

    // This read is the first settings access after the script appeared, so the script runs first:
    // Language is gone, and the default 1031 comes back and is written.
    EXPECT_EQ(ReadSettingInt(QStringLiteral("Programm"), QStringLiteral("Language"), 1031), 1031);
    EXPECT_FALSE(QFileInfo::exists(ScriptPath()));
    EXPECT_TRUE(QFileInfo::exists(ArchivePath("002")));
    EXPECT_EQ(ReadSettingString(QStringLiteral("Messung"), QStringLiteral("Anzahl"), {}), QStringLiteral("5"));

    // The script has moved to the archive, so the write of 6 is not undone by a second run.
    WriteSettingString(QStringLiteral("Messung"), QStringLiteral("Anzahl"), QStringLiteral("6"));
    EXPECT_EQ(ReadSettingString(QStringLiteral("Messung"), QStringLiteral("Anzahl"), {}), QStringLiteral("6"))
        << "the script does not run a second time";
    EXPECT_TRUE(platform::TMemIniFile(IniPath()).ValueExists("PROGRAMM", "Language"));
}

TEST_F(UpdateScriptTest, AFullArchiveDoesNotStopTheSearch)
{
    Start();
    QDir().mkpath(appFolder + QStringLiteral("/Config/UPDATES"));
    // Update_001 to Update_999 all exist; the archive name goes on with four digits, 1000.
    for (int n = 1; n <= 999; ++n)
        QFile(ArchivePath(QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')))).open(QIODevice::WriteOnly);
    WriteScript("[Messung]\r\nAnzahl=5\r\n");
    EXPECT_EQ(ReadSettingString(QStringLiteral("Messung"), QStringLiteral("Anzahl"), {}), QStringLiteral("5"));
    EXPECT_TRUE(QFileInfo::exists(ArchivePath("1000")));
    EXPECT_FALSE(QFileInfo::exists(ScriptPath()));
}

TEST_F(UpdateScriptTest, DeletedPathSectionIsWrittenAgainAtTheNextStart)
{
    Start();
    WriteScript("DEL_SECTION PATH\r\n");
    // Applies the script at once; the file then lacks section PATH.
    ApplyIniUpdates();
    EXPECT_FALSE(platform::TMemIniFile(IniPath()).SectionExists("PATH"));
    FinalizeStartUp();
    ASSERT_TRUE(StartUp(Options()).proceed);
    EXPECT_EQ(platform::TMemIniFile(IniPath()).ReadString("PATH", "Datapath", {}), appFolder + QStringLiteral("/Data"));
}

}  // namespace

namespace {

// An update script that cannot be deleted runs once, also when the notice
// about it logs and the log's first opening reads the settings again.
TEST_F(UpdateScriptTest, AScriptThatCannotBeDeletedRunsOnce)
{
    Start("[PROGRAMM]\r\nAlt=wert\r\n");
    WriteScript("REN_KEY PROGRAMM,Alt,Neu\r\n");
    // chattr +i marks the script immutable so that deleting it fails; where chattr fails, the test
    // is skipped.
    if (testsupport::RunChild({"chattr", {"+i", ScriptPath().toStdString()}, {}, false}).ExitCode != 0)
        GTEST_SKIP() << "this file system cannot make a file undeletable";
    int notices = 0;
    // Each notice writes a log line, so the settings are entered again from inside the handling of
    // the script.
    SetFileNoticeFunction([&](const QString&) {
        ++notices;
        WriteLog(QStringLiteral("DLG"), QStringLiteral("Hinweis"));
    });
    // The first read runs the script and renames Alt to Neu; the second must not run it again.
    EXPECT_EQ(ReadSettingString(QStringLiteral("Programm"), QStringLiteral("Neu"), {}), QStringLiteral("wert"));
    EXPECT_EQ(ReadSettingString(QStringLiteral("Programm"), QStringLiteral("Neu"), {}), QStringLiteral("wert"));
    // Clears the flag so the script, and with it the temporary folder, can be removed.
    testsupport::RunChild({"chattr", {"-i", ScriptPath().toStdString()}, {}, false});
    SetFileNoticeFunction({});
    CloseLog();
    EXPECT_EQ(notices, 3) << "one failed deletion, told once at each of its three stages";
    // One archive copy, although the script itself stayed in place.
    EXPECT_EQ(QDir(appFolder + QStringLiteral("/Config/UPDATES")).entryList(QDir::Files).size(), 1);
}

}  // namespace
