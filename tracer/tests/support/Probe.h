#pragma once
// This test program again as a helper process (testsupport::Helper) that prints
// what it saw as "KEY value" lines, and both sides of that: the helper's
// printing and the parent's reading.

#include "testsupport/ChildProcess.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace gx514test {

// One "KEY value" line for the parent, out at once.
inline void Print(const char* key, const QString& value)
{
    std::printf("%s %s\n", key, qUtf8Printable(value));
    std::fflush(stdout);
}

// Runs the test program in the helper mode `mode` with `args` and extra
// environment variables; its lines as a map (a key printed twice keeps its
// lines joined by "\n"), with "EXIT" (the exit code, -1 when it did not end
// normally within the limit) and "STDERR" (the end of its standard error).
inline QMap<QString, QString> RunProbe(const QString& mode, const QStringList& args,
                                       const QMap<QString, QString>& environment,
                                       std::chrono::seconds limit = std::chrono::seconds(40))
{
    std::vector<std::string> arguments;
    for (const QString& a : args)
        arguments.push_back(a.toStdString());
    std::vector<std::pair<std::string, std::string>> env;
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.emplace_back(it.key().toStdString(), it.value().toStdString());
    const testsupport::TChildResult child =
        testsupport::RunChild(testsupport::Helper(mode.toStdString(), std::move(arguments), std::move(env)), limit);

    QMap<QString, QString> lines;
    for (const QString& line : QString::fromStdString(child.Output).split(QLatin1Char('\n'))) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (space <= 0)
            continue;
        const QString key = line.left(space);
        const QString value = line.mid(space + 1);
        lines[key] = lines.contains(key) ? lines[key] + QLatin1Char('\n') + value : value;
    }
    lines[QStringLiteral("EXIT")] = QString::number(child.ExitCode);
    lines[QStringLiteral("STDERR")] = QString::fromStdString(child.Errors).right(2000);
    return lines;
}

}  // namespace gx514test
