#pragma once
// The main window started in a helper process (the test binary again, in a
// child mode), printing what it saw as "KEY value" lines for the parent.
//
//   startup APPFOLDER [failing-scope] [end-after-K]
//
// The window is created in APPFOLDER (its Config/MOLVANER.INI prepared by the
// parent) and runs until the start-up has sent its parameters or the program
// ends; then it shuts down. "failing-scope" serves an oscilloscope in the
// helper whose identification fails; "end-after-K" ends the program from the
// exit button while the start-up waits for the calibration.

#include <QMap>
#include <QString>
#include <QStringList>

namespace gx514test {

int RunStartupChild(const QString& mode, const QStringList& args);

QMap<QString, QString> RunStartupProbe(const QStringList& args, const QMap<QString, QString>& environment);

}  // namespace gx514test
