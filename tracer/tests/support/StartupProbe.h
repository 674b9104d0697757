#pragma once
// The main window started in a helper process (the test binary again, in a
// child mode), printing what it saw as "KEY value" lines for the parent.
//
//   startup APPFOLDER [own-scope] [end-after-K] [end-after-reason]
//
// The window is created in APPFOLDER (its Config/MOLVANER.INI prepared by the
// parent) and runs until the start-up has sent its parameters or the program
// ends; then it shuts down. Every message the window shows is also appended
// to APPFOLDER/messages-shown.txt at once. "own-scope" serves an oscilloscope in the helper
// (for a device line without the bench's oscilloscope); "end-after-K" ends the program from the
// exit button while the start-up waits for the calibration; "end-after-reason" ends the
// program 500 ms after the start-up first told why it waits (REASON: what the window then
// shows of it, the status line and a message still showing).

#include <QMap>
#include <QString>
#include <QStringList>

namespace gx514test {

int RunStartupChild(const QString& mode, const QStringList& args);

// The program's start in the helper: the application folder, the library's
// start-up and the message window. False (with a "STARTUP" line) when the
// program would not run.
bool StartProgramIn(const QString& appFolder);
// The text of the message window; empty when none was shown.
QString MessageShown();
// The file's modification time and a digest of its bytes, as one text.
QString SettingsFileStamp(const QString& fileName);

// Runs the child mode "startup" (Probe.h, RunProbe).
QMap<QString, QString> RunStartupProbe(const QStringList& args, const QMap<QString, QString>& environment);

}  // namespace gx514test
