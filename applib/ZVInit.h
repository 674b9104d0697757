#pragma once
// Process start-up and the state the whole program shares: program name,
// folders, the settings object, the terminating flag, path expansion and the
// message-pumping waits.

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace platform {
class TMemIniFile;
}

namespace zv {

// Set once when the program starts closing (or finds no instrument); timers,
// waits, the serial sender, the message window and the log stop their work.
extern std::atomic<bool> ProgramTerminating;

extern QString AppName;           // upper-case identifier made from the executable's name
extern QString AppPath;           // start folder
extern QString ZVWAREPath;        // parent of AppPath
extern QString Configpath;        // AppPath/Config
extern QString SettingsFileName;  // Configpath/MOLVANER.INI
extern QString StartParameter;    // first command-line parameter, reduced to a safe file-name part

// Folders of section PATH.
extern QString Datapath, Exportpath, CommonfilePath, CommonAppPath, Reportspath, Scriptspath, Temppath, Defaultspath,
    Resourcepath, Ramdiskpath, Archivpath, Screenshots;

extern bool DebugModus;
extern bool COM_Logging;
extern QString Produkinfo;
extern QString CsvExtension;     // "." + extension
extern QChar CsvFieldSeparator;  // field separator of curve files; never the decimal separator
extern int HintHidePause;        // ms a control's hint stays shown
extern int StartLanguage;        // PROGRAMM/Language as read at start-up

// Values the start-up reads and keeps for whoever needs them.
struct TStoredSettings {
    bool DebugSQL = false;
    int Default_NKStellen = 4;
    bool Fullscreen = true;
    int Screen_Height_Max = 0;
    int Screen_Width_Max = 0;
    QString MyDatetimeFormat;
    bool Testmodus = false;
    bool UseExterneProgramme = false;
    QStringList ExterneProgramme;  // key lines of section ExterneProgramme
    QString Version;
    QString KundenProgrammHeader;
    QString Projekt;
    QString OemLogo;
    QString Buildinfo;
    QString Produkname;
};
extern TStoredSettings Stored;

// On-screen keyboard state; cleared at start-up and never set again here.
extern bool KeyboardEnabled;
extern QString KeyboardLayout1, KeyboardLayout2;

// The open settings object, or null after CloseSettings until the next access.
extern std::unique_ptr<platform::TMemIniFile> SettingsIni;

struct StartUpOptions {
    QString executable;     // full file name of the program
    QStringList arguments;  // command-line parameters, without the program name
    QString currentFolder;  // the folder the program was started in
    QString fileVersion;    // "FileVersion" of the program (empty: 0.0.0.0)
    QString productName;    // "ProductName" of the program (empty: AppName)
};

// The options of the running process.
StartUpOptions CurrentStartUpOptions();

struct StartUpResult {
    bool proceed = true;  // false: the program must end now (the message has been shown)
    QString message;      // the message shown when it must end
};

// Prepares the process before the program body runs. Never exits the process:
// a fatal failure is shown and reported through the result.
StartUpResult StartUp(const StartUpOptions& options);

// What the start-up had to say about the settings file (an unreadable file
// moved aside, a folder that cannot be written), as one error message that
// stays until the operator closes it; nothing when all went well. Called by
// the program once its message window can show it, as the start-up itself
// must not stop for a question nobody can answer yet.
void ShowStartUpMessages();

// End of the process: frees the settings object without saving it and
// releases the single-instance lock. Safe to call more than once.
void FinalizeStartUp();

// The end of the program, in the order the units depend on each other: the
// settings object is freed without saving and the single-instance lock
// released, the registry emptied, the log flushed and closed ("Closed
// Logfile"), and last the translation core freed, which writes the current
// language file when texts were appended to it.
void FinalizeLibrary();

// Runs a pending update script and opens the settings object when it is not open.
void ApplyIniUpdates();

// How often this process has loaded the settings file from disk.
int SettingsFileLoads();

// Saves and releases the settings object. When it cannot be saved, it stays
// open, and the operator is told once per run, with the system's reason.
// The next access takes the released object up again without loading the
// file, as long as the file is still what this save left.
void CloseSettings();

// Saves the open settings object (a file that would not change is left
// alone), at once or, inside a TSettingsBatch, when the outermost batch ends.
// Throws as TMemIniFile::UpdateFile does.
void SaveSettings();

// Settings reads and writes inside a batch change the settings object at once
// and save the file once, when the outermost batch ends (also by an exception):
// a start that creates every key of an empty file, or a shutdown that writes
// dozens of keys, then costs one save of the file instead of one per key. An
// update script, a release of the settings object or CloseSettings inside the
// batch save first, so no write is lost. GUI thread only, like the settings.
class TSettingsBatch {
public:
    TSettingsBatch();
    ~TSettingsBatch();
    TSettingsBatch(const TSettingsBatch&) = delete;
    TSettingsBatch& operator=(const TSettingsBatch&) = delete;
};

// Replaces $NAME by the value of a registered path variable (sections ending
// in PATH): names match ignoring case, the longest name wins, and the rest of
// the text keeps its spelling.
QString ExpandPathVars(const QString& text);

// Waits while the program keeps processing its events; ends early once
// ProgramTerminating is set.
void WaitMicroseconds(double microseconds);
void WaitMs(quint16 milliseconds);

// Waits the whole time while processing events, also once ProgramTerminating
// is set (nothing for 0). WaitMs ends at once while the program closes, which
// is right for the waits of normal work but would leave none for the pauses of
// the shutdown itself (letting the instrument stop, the port settle after it
// was closed): those wait here. Measured on the platform clock, so tests run it
// on virtual time.
void WaitMsThroughShutdown(quint16 milliseconds);

// True for a folder this program may create: an absolute local path, not a
// network one (a relative path would land below the current folder).
bool IsLocalFolderPath(const QString& path);

}  // namespace zv
