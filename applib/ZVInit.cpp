#include "applib/ZVInit.h"

#include "applib/UpdateScript.h"
#include "applib/VariableRegistry.h"
#include "applib/ZVLIB_FIL.h"
#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"
#include "applib/kqPolyglotCore.h"
#include "applib/zvlib_Logging.h"
#include "platform/MemIniFile.h"
#include "platform/MessageBox.h"
#include "platform/NamedMutex.h"
#include "platform/ShellFolders.h"
#include "platform/SystemErrorText.h"
#include "platform/TextFile.h"
#include "platform/Wait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zv {

std::atomic<bool> ProgramTerminating{false};

QString AppName, AppPath, ZVWAREPath, Configpath, SettingsFileName, StartParameter;
QString Datapath, Exportpath, CommonfilePath, CommonAppPath, Reportspath, Scriptspath, Temppath, Defaultspath,
    Resourcepath, Ramdiskpath, Archivpath, Screenshots;
bool DebugModus = false;
bool COM_Logging = true;
QString Produkinfo;
QString CsvExtension = QStringLiteral(".csv");
QChar CsvFieldSeparator = QLatin1Char(';');
int HintHidePause = 2500;
int StartLanguage = 1031;
TStoredSettings Stored;
bool KeyboardEnabled = false;
QString KeyboardLayout1, KeyboardLayout2;
std::unique_ptr<platform::TMemIniFile> SettingsIni;

namespace {

std::unique_ptr<platform::TNamedMutex> InstanceMutex;

// The settings object after CloseSettings, kept until the next access can
// take it up again instead of loading the file.
std::unique_ptr<platform::TMemIniFile> ReleasedSettings;
int SettingsLoads = 0;

// What the start-up passed over, logged once the log has its folder (the
// folders are what is being read when most of these arise).
QStringList StartNotices;

// A problem with the settings file the operator must hear of. Translated when
// it is shown, so in the language the start-up chose.
struct TSettingsMessage {
    QString text;    // German, translated when shown
    QString file;    // as it is
    QString reason;  // German, translated when shown; may be empty

    QString Composed() const
    {
        QString shown = Translate(text) + file;
        if (!reason.isEmpty())
            shown += QStringLiteral("<BR>") + Translate(reason);
        return shown;
    }
};

// While the start-up runs no window of the program is up, and a modal box
// would hold the start-up until someone answers it: what it has to say waits
// for ShowStartUpMessages.
bool StartUpRunning = false;
std::vector<TSettingsMessage> PendingMessages;
bool CloseFailureTold = false;

void TellSettingsProblem(TSettingsMessage message)
{
    if (StartUpRunning) {
        PendingMessages.push_back(std::move(message));
        return;
    }
    // The message window is silent once the program closes; the settings the
    // operator leaves behind are worth a box then.
    if (ProgramTerminating) {
        platform::ShowMessageBox(platform::MsgKind::Confirmation,
                                 message.Composed().replace(QStringLiteral("<BR>"), QStringLiteral("\n")));
        return;
    }
    ShowError(message.Composed(), 0, true);
}

// A settings folder that cannot be written makes every save fail, the start-up's,
// the daily copy's, the shutdown's: the operator hears of it once per run.
void TellCloseFailure(int err)
{
    if (std::exchange(CloseFailureTold, true))
        return;
    TellSettingsProblem({QStringLiteral("Fehler beim Schliessen von "), SettingsFileName,
                         err != 0 ? platform::SystemErrorText(err) : QString()});
}

// A free name beside the settings file for bytes that must not be lost.
QString AsideName(const QString& fileName)
{
    const QString base = fileName + QStringLiteral(".unreadable");
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QLatin1Char('.') + QString::number(n);
    return name;
}

// The settings object on SettingsFileName. A file that holds no settings text
// (saved as UTF-16 by an editor, overwritten with other data) would read as
// empty, and the first save would replace it by the defaults, and with it the
// port, the instrument library and the folders someone set there: its bytes
// are moved aside first, and the operator told where they are.
std::unique_ptr<platform::TMemIniFile> OpenSettingsObject()
{
    // The object CloseSettings released, as long as the file is still what it
    // saved: parsing a settings file of some megabytes again at every release
    // (start-up, daily copy) cost the start a noticeable part of a second.
    // Anything that changed the file since makes it load again.
    if (auto released = std::exchange(ReleasedSettings, nullptr)) {
        if (released->FileName() == SettingsFileName && released->MatchesFile())
            return released;
    }
    ++SettingsLoads;
    const std::optional<QByteArray> bytes = platform::ReadFileBytes(SettingsFileName);
    if (bytes && !platform::IsIniText(*bytes)) {
        const QString aside = AsideName(SettingsFileName);
        if (std::rename(QFile::encodeName(SettingsFileName).constData(), QFile::encodeName(aside).constData()) == 0) {
            TellSettingsProblem({QStringLiteral("Einstellungsdatei nicht lesbar, mit Grundeinstellungen neu "
                                                "angelegt. Das Original liegt unter "),
                                 aside, QString()});
        } else {
            // Where it cannot be moved, no save can replace it either.
            const int err = errno;
            TellSettingsProblem(
                {QStringLiteral("Einstellungsdatei nicht lesbar: "), SettingsFileName, platform::SystemErrorText(err)});
        }
    }
    return std::make_unique<platform::TMemIniFile>(SettingsFileName, 1252, platform::TUnreadLines::Keep);
}

// A failure after which the program must end; carries the message already shown.
struct StartUpFatal {
    QString message;
};

[[noreturn]] void Fatal(const QString& message, platform::MsgKind kind = platform::MsgKind::Confirmation)
{
    platform::ShowMessageBox(kind, message);
    throw StartUpFatal{message};
}

// Runs one start-up step; an unexpected failure inside it ends the program with `message`.
template <typename Step>
void Guarded(const QString& message, Step&& step)
{
    try {
        step();
    } catch (const StartUpFatal&) {
        throw;
    } catch (...) {
        Fatal(message);
    }
}

// The first parameter ends up in file names (the daily log): keep it from
// naming another folder.
QString SafeFileNamePart(const QString& parameter)
{
    QString safe;
    safe.reserve(parameter.size());
    for (QChar c : parameter) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32)
            safe += QLatin1Char('_');
        else
            safe += c;
    }
    while (safe.contains(QLatin1String("..")))
        safe.replace(QLatin1String(".."), QLatin1String("_"));
    return safe;
}

void MakeFolder(const QString& path)
{
    if (IsLocalFolderPath(path))
        QDir().mkpath(path);  // a folder that cannot be created is passed over
}

// The update script that ran but could not be removed, so that it does not run
// again at every settings access.
struct RunScriptMark {
    QString path;
    QByteArray digest;
};
RunScriptMark LastUndeletableScript;

QByteArray FileDigest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

// One folder of section PATH: read, registered, kept in its variable and created.
// A value that is no absolute path here (a drive-letter path from a Windows
// settings file, a "$" name that did not expand) would put the folder below
// whatever the current folder happens to be: the default stands in for it, the
// file keeps the value for the program it was written for, and the log says so.
QString ReadPathVar(const QString& key, const QString& def)
{
    try {
        QString value = ReadSettingPath(QStringLiteral("PATH"), key, def, false);
        if (!QDir::isAbsolutePath(value)) {
            StartNotices << QStringLiteral("PATH/%1 \"%2\" is no absolute folder; using %3").arg(key, value, def);
            value = def;
            SetVar(QStringLiteral("PATH"), key, value);
        }
        MakeFolder(value);
        return value;
    } catch (...) {
        Fatal(QStringLiteral("Fehler Verzeichnis kann nicht erstellt werden"));
    }
}

int ScreenWorkArea(bool height)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    return height ? screen->availableGeometry().height() : screen->availableGeometry().width();
}

// The field separator that goes with a decimal separator: curve files must be
// readable again, so the two never coincide. The machine's locale plays no
// part: the program writes numbers with its own decimal separator, not the
// locale's.
QChar FieldSeparatorFor(QChar decimal)
{
    return decimal == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
}

QString EmptyForUnderscore(const QString& value)
{
    return value == QLatin1String("_") ? QString() : value;
}

struct SystemPathName {
    const char* name;
    int csidl;  // -1: one of the named folders below
};

void RegisterSystemPaths()
{
    const QString section = QStringLiteral("SystemPath");
    SetVar(section, QStringLiteral("CommonFiles"), platform::CommonFilesFolder());
    SetVar(section, QStringLiteral("Current"), QDir::currentPath());
    SetVar(section, QStringLiteral("ProgramFiles"), platform::ProgramFilesFolder());
    SetVar(section, QStringLiteral("Windows"), platform::WindowsFolder());
    SetVar(section, QStringLiteral("WindowsSystem"), platform::WindowsSystemFolder());
    SetVar(section, QStringLiteral("WindowsTemp"), platform::TempFolder());
    static const SystemPathName kShellFolders[] = {
        {"DesktopFolder", 0},          {"ProgramsFolder", 2},       {"PersonalFolder", 5},
        {"FavoritesFolder", 6},        {"StartupFolder", 7},        {"RecentFolder", 8},
        {"SendToFolder", 9},           {"StartmenuFolder", 11},     {"DesktopDirectoryFolder", 16},
        {"NethoodFolder", 19},         {"FontsFolder", 20},         {"CommonStartmenuFolder", 22},
        {"CommonProgramsFolder", 23},  {"CommonStartupFolder", 24}, {"CommonDesktopdirectoryFolder", 25},
        {"CommonAppdataFolder", 35},   {"AppdataFolder", 26},       {"PrinthoodFolder", 27},
        {"CommonFavoritesFolder", 31}, {"TemplatesFolder", 21},     {"InternetCacheFolder", 32},
        {"CookiesFolder", 33},         {"HistoryFolder", 34},       {"ProfileFolder", 40},
    };
    for (const auto& f : kShellFolders)
        SetVar(section, QString::fromLatin1(f.name), platform::ShellFolder(f.csidl));
}

void PathInitFirstPart()
{
    const QString programm = QStringLiteral("PROGRAMM");
    Datapath = ReadPathVar(QStringLiteral("Datapath"), AppPath + QStringLiteral("/Data"));
    Exportpath = ReadPathVar(QStringLiteral("Exportpath"), AppPath + QStringLiteral("/Export"));
    CommonfilePath = ReadPathVar(QStringLiteral("CommonfilePath"), ZVWAREPath + QStringLiteral("/Gemeinsame Dateien"));
    CommonAppPath = ReadPathVar(QStringLiteral("CommonAppPath"), CommonfilePath + QLatin1Char('/') + AppName);
    Reportspath = ReadPathVar(QStringLiteral("Reportspath"), AppPath + QStringLiteral("/Reports"));
    Scriptspath = ReadPathVar(QStringLiteral("Scriptspath"), AppPath + QStringLiteral("/Scripts"));
    Temppath = ReadPathVar(QStringLiteral("Temppath"), AppPath + QStringLiteral("/Temp"));
    Defaultspath = ReadPathVar(QStringLiteral("Defaultspath"), AppPath + QStringLiteral("/Defaults"));
    Resourcepath = ReadPathVar(QStringLiteral("Resourcepath"), AppPath + QStringLiteral("/Resource"));
    Ramdiskpath = ReadPathVar(QStringLiteral("Ramdiskpath"), AppPath + QStringLiteral("/Data"));
    Archivpath = ReadPathVar(QStringLiteral("Archivpath"), AppPath + QStringLiteral("/Archiv"));
    Screenshots = ReadPathVar(QStringLiteral("Screenshots"), AppPath + QStringLiteral("/Screenshots"));

    DebugModus = ReadSettingBool(programm, QStringLiteral("DebugModus"), false);
    Stored.DebugSQL = ReadSettingBool(programm, QStringLiteral("DebugSQL"), false);
    COM_Logging = ReadSettingBool(programm, QStringLiteral("COM_Logging"), true);
    Stored.Default_NKStellen = ReadSettingInt(programm, QStringLiteral("Default_NKStellen"), 4);
    Stored.Fullscreen = ReadSettingBool(programm, QStringLiteral("Fullscreen"), true);
    Stored.Screen_Height_Max = ReadSettingInt(programm, QStringLiteral("Screen_Height_Max"), ScreenWorkArea(true));
    Stored.Screen_Width_Max = ReadSettingInt(programm, QStringLiteral("Screen_Width_Max"), ScreenWorkArea(false));
    const int decimalCode =
        ReadSettingInt(programm, QStringLiteral("CSV_Kommazeichen_Wert"), DecimalSeparator().unicode());
    if (decimalCode > 0 && decimalCode < 0x10000)
        SetDecimalSeparator(QChar(decimalCode));
    const QChar derived = FieldSeparatorFor(DecimalSeparator());
    const int listCode = ReadSettingInt(programm, QStringLiteral("CSV_Trennzeichen_Wert"), derived.unicode());
    CsvFieldSeparator = listCode > 0 && listCode < 0x10000 ? QChar(listCode) : derived;
    if (CsvFieldSeparator == DecimalSeparator()) {
        StartNotices << QStringLiteral("PROGRAMM/CSV_Trennzeichen_Wert %1 equals the decimal separator; using %2")
                            .arg(listCode)
                            .arg(derived.unicode());
        CsvFieldSeparator = derived;
    }
    SetListSeparator(CsvFieldSeparator);
    CsvExtension =
        QLatin1Char('.') + ReadSettingString(programm, QStringLiteral("CSV_Dateierweiterung"), QStringLiteral("csv"));
    Stored.MyDatetimeFormat =
        ReadSettingString(programm, QStringLiteral("MyDatetimeFormat"), QStringLiteral("DD.MM.YYYY hh:mm:ss"));
    Stored.Testmodus = ReadSettingBool(programm, QStringLiteral("Testmodus"), false);
    Stored.UseExterneProgramme = ReadSettingBool(programm, QStringLiteral("UseExterneProgramme"), false);

    if (Stored.UseExterneProgramme) {
        const QString section = QStringLiteral("ExterneProgramme");
        ApplyIniUpdates();
        if (!SettingsIni || SettingsIni->ReadSection(section).isEmpty()) {
            ReadSettingStringExpanded(section, QStringLiteral("MS-Word"),
                                      QStringLiteral("C:\\Programme\\Microsoft Office\\Office\\WINWORD.exe"));
            ReadSettingStringExpanded(section, QStringLiteral("MS-Word_PATH"),
                                      QStringLiteral("C:\\Programme\\Microsoft Office\\Office"));
            ReadSettingStringExpanded(section, QStringLiteral("MS-EXCEL"),
                                      QStringLiteral("C:\\Programme\\Microsoft Office\\Office\\EXCEL.exe"));
            ReadSettingStringExpanded(section, QStringLiteral("MS-EXCEL_PATH"),
                                      QStringLiteral("C:\\Programme\\Microsoft Office\\Office"));
        }
        ApplyIniUpdates();
        Stored.ExterneProgramme = SettingsIni ? SettingsIni->ReadSectionValues(section.toUpper()) : QStringList();
    }

    KeyboardEnabled = false;
    KeyboardLayout1.clear();
    KeyboardLayout2.clear();
}

void PathInitSecondPart(const StartUpOptions& options)
{
    const QString programm = QStringLiteral("PROGRAMM");
    Stored.Version = ReadSettingString(programm, QStringLiteral("Version"), QString());
    Stored.KundenProgrammHeader =
        EmptyForUnderscore(ReadSettingString(programm, QStringLiteral("KundenProgrammHeader"), QStringLiteral("_")));

    const QString fileVersion = options.fileVersion.isEmpty() ? QStringLiteral("0.0.0.0") : options.fileVersion;
    Stored.Produkname = options.productName.trimmed().isEmpty() ? AppName : options.productName;
    Produkinfo = Stored.Produkname + QStringLiteral(" (build ") + fileVersion + QStringLiteral(" molvaner elektronik)");
    Stored.Buildinfo = QStringLiteral("build ") + fileVersion;

    Stored.Projekt = EmptyForUnderscore(ReadSettingString(programm, QStringLiteral("Projekt"), QStringLiteral("_")));
    Stored.OemLogo = ReadSettingStringExpanded(programm, QStringLiteral("OemLogo"), QString());
    const int hint = ReadSettingInt(programm, QStringLiteral("Hintdauer"), 5000);
    if (hint != 2500)
        HintHidePause = hint;

    SetVar(QStringLiteral("PROGRAMM.Buildinfo"), Stored.Buildinfo);
    SetVar(QStringLiteral("PROGRAMM.Produkinfo"), Produkinfo);
    SetVar(QStringLiteral("PROGRAMM.produkname"), Stored.Produkname);
    SetVar(QStringLiteral("PROGRAMM.KundenInfo"), Stored.KundenProgrammHeader);
    RegisterSystemPaths();

    BooleanWords& words = BoolWords();
    const QString constants = QStringLiteral("String_Constants");
    static QString failWord = QStringLiteral("fail"), passWord = QStringLiteral("pass"),
                   inaktivWord = QStringLiteral("inaktiv"), aktivWord = QStringLiteral("aktiv"),
                   ausWord = QStringLiteral("aus"), einWord = QStringLiteral("ein");
    failWord = ReadSettingString(constants, QStringLiteral("fail_String"), failWord);
    passWord = ReadSettingString(constants, QStringLiteral("Pass_String"), passWord);
    inaktivWord = ReadSettingString(constants, QStringLiteral("Inaktiv_String"), inaktivWord);
    aktivWord = ReadSettingString(constants, QStringLiteral("Aktiv_String"), aktivWord);
    words.False_String = ReadSettingString(constants, QStringLiteral("False_String"), words.False_String);
    words.True_String = ReadSettingString(constants, QStringLiteral("True_String"), words.True_String);
    words.Falsch_String = ReadSettingString(constants, QStringLiteral("Falsch_String"), words.Falsch_String);
    words.Wahr_String = ReadSettingString(constants, QStringLiteral("Wahr_String"), words.Wahr_String);
    ausWord = ReadSettingString(constants, QStringLiteral("aus_String"), ausWord);
    einWord = ReadSettingString(constants, QStringLiteral("ein_String"), einWord);

    words.LocalizedBoolean = ReadSettingBool(programm, QStringLiteral("Localized_Boolean"), true);
}

void PathInit(const StartUpOptions& options)
{
    try {
        PathInitFirstPart();
    } catch (const StartUpFatal&) {
        throw;
    } catch (...) {
        platform::ShowMessageBox(platform::MsgKind::Confirmation, QStringLiteral("Fehler PathInit"));
    }
    PathInitSecondPart(options);
}

void ResetStateForStart()
{
    FinalizeStartUp();
    InitVariableRegistry();
    BoolWords() = BooleanWords{};
    SetDecimalSeparator(QLatin1Char(','));
    Stored = TStoredSettings{};
    LastUndeletableScript = {};
    StartNotices.clear();
    PendingMessages.clear();
    CloseFailureTold = false;
}

}  // namespace

bool IsLocalFolderPath(const QString& path)
{
    return QDir::isAbsolutePath(path) && !path.startsWith(QLatin1String("//"));
}

StartUpOptions CurrentStartUpOptions()
{
    StartUpOptions o;
    o.executable = QCoreApplication::applicationFilePath();
    o.arguments = QCoreApplication::arguments().mid(1);
    o.currentFolder = QDir::currentPath();
    o.fileVersion = QCoreApplication::applicationVersion();
    return o;
}

StartUpResult StartUp(const StartUpOptions& options)
{
    ResetStateForStart();
    ProgramTerminating = false;
    StartUpRunning = true;
    const struct StartUpEnd {
        ~StartUpEnd() { StartUpRunning = false; }
    } startUpEnd;
    try {
        Guarded(QStringLiteral("Fehler in Programmname"),
                [&] { AppName = TextToIdent(QFileInfo(options.executable).completeBaseName()); });
        SetVar(QStringLiteral("PROGRAMM.AppName"), options.executable);
        StartParameter = options.arguments.isEmpty() ? QString() : SafeFileNamePart(options.arguments.first());

        Guarded(QStringLiteral("Fehler Apphandle"),
                [&] { InstanceMutex = std::make_unique<platform::TNamedMutex>(AppName); });
        Guarded(QStringLiteral("Fehler Paramcount"), [&] {
            if (options.arguments.isEmpty() && InstanceMutex->AlreadyExists())
                Fatal(AppName + QStringLiteral(" läuft bereits auf diesem Rechner"), platform::MsgKind::Plain);
        });

        SetDecimalSeparator(QLatin1Char(','));

        Guarded(QStringLiteral("Fehler : AppPath=") + AppPath, [&] {
            AppPath = QDir::cleanPath(options.currentFolder);
            if (AppPath.size() < 2)  // the file-system root
                AppPath = QFileInfo(options.executable).absolutePath();
        });

        Guarded(QStringLiteral("Fehler Configpath"), [&] {
            const int slash = AppPath.lastIndexOf(QLatin1Char('/'));
            ZVWAREPath = slash < 0 ? AppPath : AppPath.left(slash);
            if (ZVWAREPath.size() < 2)
                ZVWAREPath = AppPath;
            if (AppPath.contains(QLatin1String("Desktop")))
                Fatal(QStringLiteral("Startpfad (Desktop) nicht erlaubt"));
            Configpath = AppPath + QStringLiteral("/Config");
            MakeFolder(Configpath);
            SetVar(QStringLiteral("PATH.Configpath"), Configpath);
            SetVar(QStringLiteral("PATH.AppPath"), AppPath);
            SetVar(QStringLiteral("PATH.ZVWAREPath"), ZVWAREPath);
        });

        Guarded(QStringLiteral("Fehler in IniFile"), [&] {
            SettingsFileName = Configpath + QStringLiteral("/MOLVANER.INI");
            if (!QFileInfo::exists(SettingsFileName)) {
                const auto answer = platform::ShowMessageBox(
                    platform::MsgKind::NoIcon, QStringLiteral("INI-File nicht gefunden. Programm wird beendet."),
                    platform::MsgButtons::AbortIgnore);
                if (answer == platform::MsgAnswer::Abort)
                    throw StartUpFatal{QStringLiteral("INI-File nicht gefunden. Programm wird beendet.")};
            }
            SettingsIni = OpenSettingsObject();
        });

        {
            // The start-up reads a few hundred settings; the file is saved once.
            const TSettingsBatch batch;
            ApplyIniUpdates();
            PathInit(options);
            StartLanguage = ReadSettingInt(QStringLiteral("PROGRAMM"), QStringLiteral("Language"), 1031);
            CreateZvTranslator();
            SetLanguage(StartLanguage);
        }
        CloseSettings();
        for (const QString& notice : std::exchange(StartNotices, {}))
            WriteLog(QStringLiteral("StartUp"), notice);
    } catch (const StartUpFatal& fatal) {
        FinalizeStartUp();
        return StartUpResult{false, fatal.message};
    }
    return StartUpResult{};
}

void ShowStartUpMessages()
{
    QStringList texts;
    for (const TSettingsMessage& m : std::exchange(PendingMessages, {}))
        texts << m.Composed();
    // One message window: several texts are one message.
    if (!texts.isEmpty())
        ShowError(texts.join(QStringLiteral("<BR><BR>")), 0, true);
}

void FinalizeStartUp()
{
    Stored.ExterneProgramme.clear();
    SettingsIni.reset();
    ReleasedSettings.reset();
    InstanceMutex.reset();
}

void FinalizeLibrary()
{
    EndZvTranslator();
    FinalizeStartUp();
    VariableRegistry().Clear();
    CloseLog(true);
    TkqCorePolyglot::FinalizeUnit();
}

namespace {

int settingsBatchDepth = 0;
bool settingsSavePending = false;

// Saves what a batch has held back, before the settings object is replaced or
// released. Failures are swallowed, as every settings write swallows them.
void SavePendingSettings()
{
    if (!std::exchange(settingsSavePending, false) || !SettingsIni)
        return;
    try {
        SettingsIni->UpdateFile();
    } catch (...) {
        // the file keeps its old content, as after any failed settings write
    }
}

}  // namespace

void ApplyIniUpdates()
{
    // Archiving the script may show a notice, which logs, which may take the
    // daily settings copy, which comes back here: such a nested call only
    // makes sure the settings object is open.
    static bool running = false;
    const bool nested = running;
    running = true;
    struct Reset {
        bool nested;
        ~Reset()
        {
            if (!nested)
                running = false;
        }
    } reset{nested};

    try {
        const QString script = Configpath + QStringLiteral("/UPDATE.INI");
        if (!nested && !Configpath.isEmpty() && QFileInfo(script).isFile()) {
            const QByteArray digest = FileDigest(script);
            const bool alreadyRun = LastUndeletableScript.path == script && LastUndeletableScript.digest == digest;
            if (!alreadyRun) {
                bool ok = false;
                const QStringList lines = platform::ReadTextLines(script, &ok);
                if (!ok)
                    throw std::runtime_error("update script cannot be read");
                // Marked as run before anything can fail, so that it never runs twice.
                LastUndeletableScript = {script, digest};
                try {
                    const QString archive = Configpath + QStringLiteral("/UPDATES");
                    QDir().mkpath(archive);
                    const QString target = FreeUpdateArchiveName(archive);
                    if (!target.isEmpty()) {  // without an archive copy the script stays where it is
                        CopyFileLZ(script, target);
                        DeleteFileRobust(script);
                    }
                } catch (...) {
                    // archiving must never stop the script from running
                }
                if (!QFileInfo::exists(script))
                    LastUndeletableScript = {};

                SavePendingSettings();
                SettingsIni.reset();
                SettingsIni = OpenSettingsObject();
                RunUpdateScript(lines, *SettingsIni);
                SettingsIni->UpdateFile();
            }
        }
        if (!SettingsIni && !SettingsFileName.isEmpty())
            SettingsIni = OpenSettingsObject();
    } catch (...) {
        platform::ShowMessageBox(platform::MsgKind::Information,
                                 QStringLiteral("Fehler beim Öffnen von ") + SettingsFileName);
    }
}

void SaveSettings()
{
    if (!SettingsIni)
        return;
    if (settingsBatchDepth > 0) {
        settingsSavePending = true;
        return;
    }
    SettingsIni->UpdateFile();
}

TSettingsBatch::TSettingsBatch()
{
    ++settingsBatchDepth;
}

TSettingsBatch::~TSettingsBatch()
{
    if (--settingsBatchDepth == 0)
        SavePendingSettings();
}

int SettingsFileLoads()
{
    return SettingsLoads;
}

void CloseSettings()
{
    if (!SettingsIni)
        return;
    try {
        settingsSavePending = false;
        SettingsIni->UpdateFile();
        ReleasedSettings = std::move(SettingsIni);
    } catch (const platform::TFileWriteError& e) {
        TellCloseFailure(e.SystemError());
    } catch (...) {
        TellCloseFailure(0);
    }
}

QString ExpandPathVars(const QString& text)
{
    if (!text.contains(QLatin1Char('$')))
        return text;

    struct Token {
        QString name;
        QString value;
    };
    std::vector<Token> tokens;
    for (const TVarObject& entry : VariableRegistry().Entries()) {
        const int pos = entry.name.indexOf(QLatin1String("PATH."), 0, Qt::CaseInsensitive);
        if (pos < 0)
            continue;
        Token t{entry.name.mid(pos + 5).left(256), entry.value.toString()};
        // A value that names itself would grow without end: leave its token in place.
        if (t.name.isEmpty() || t.value.contains(QLatin1Char('$') + t.name, Qt::CaseInsensitive))
            continue;
        tokens.push_back(std::move(t));
    }

    // Values may name further variables; a chain of references is followed a
    // few rounds, a cycle ends there with its "$" left in the text.
    constexpr int kMaxRounds = 8;
    QString current = text;
    for (int round = 0; round < kMaxRounds && current.contains(QLatin1Char('$')); ++round) {
        QString next;
        next.reserve(current.size());
        bool replaced = false;
        for (qsizetype i = 0; i < current.size();) {
            if (current[i] == QLatin1Char('$')) {
                const Token* best = nullptr;
                for (const Token& t : tokens) {
                    if ((!best || t.name.size() > best->name.size()) &&
                        QStringView(current).mid(i + 1).startsWith(t.name, Qt::CaseInsensitive))
                        best = &t;
                }
                if (best) {
                    next += best->value;
                    i += 1 + best->name.size();
                    replaced = true;
                    continue;
                }
            }
            next += current[i];
            ++i;
        }
        current = std::move(next);
        if (!replaced)
            break;
    }
    return current;
}

void WaitMicroseconds(double microseconds)
{
    platform::WaitMicroseconds(microseconds, [] { return ProgramTerminating.load(); });
}

void WaitMs(quint16 milliseconds)
{
    platform::WaitMs(milliseconds, [] { return ProgramTerminating.load(); });
}

void WaitMsThroughShutdown(quint16 milliseconds)
{
    platform::WaitMs(milliseconds);
}

}  // namespace zv
