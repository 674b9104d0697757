#pragma once
// The helper modes of the test binary: each loads the instrument library
// through the binding in a fresh process and prints what happened, one
// "KEY value" line each, for the parent test to check.
//
//   load  LIBRARY            loading alone
//   shot  LIBRARY START END  loading, the default acquisition, one record
//                            read with the measuring window START..END ms

#include <QMap>
#include <QString>
#include <QStringList>

namespace gx514test {

int RunChildMode(const QString& mode, const QStringList& args);

// Runs the test binary in a helper mode with extra environment variables and
// answers its lines as a map (a key printed twice keeps its lines joined by
// "\n"); "EXIT" holds the exit code, -1 when it did not end normally.
QMap<QString, QString> RunProbe(const QString& mode, const QStringList& args,
                                const QMap<QString, QString>& environment);

}  // namespace gx514test
