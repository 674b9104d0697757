#pragma once
// Starts this test binary again as a helper process in one of the modes that
// main() understands, for the tests that need a second process.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

inline constexpr const char* kChildModeVariable = "GXPLATFORM_TEST_CHILD";
inline constexpr int kCrashExitCode = 87;

inline void StartChild(QProcess& process, const QString& mode, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildModeVariable), mode);
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), args);
}

// Runs a child to its end; its exit code, or -1 when it did not end normally.
inline int RunChild(const QString& mode, const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr)
{
    QProcess process;
    StartChild(process, mode, args);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    return process.exitCode();
}
