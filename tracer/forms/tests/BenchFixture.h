#pragma once
// The main window against the emulated test bench: gx514-bench serving the
// device on a pseudo-terminal and the oscilloscope on a socket, and an
// application folder whose settings name both. The window itself runs in a
// helper process (StartupProbe.h).

#include "StartupProbe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace gx514test {

inline const QString Qv7Library = QStringLiteral(GX514_TEST_QV7_LIBRARY);
inline const QString BenchProgram = QStringLiteral(GX514_TEST_BENCH);

class TWindowBenchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        appFolder = dir.path() + QStringLiteral("/GX514");
        QDir().mkpath(appFolder + QStringLiteral("/Config"));
    }

    void TearDown() override
    {
        if (bench.state() != QProcess::NotRunning) {
            bench.terminate();
            if (!bench.waitForFinished(5000))
                bench.kill();
        }
    }

    // The bench, until it reports its line and socket.
    void StartBench(QStringList extra = {})
    {
        // Serial ports are locked by the line's file name: one of its own per bench.
        link = dir.path() + QStringLiteral("/gx514-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        socket = dir.path() + QStringLiteral("/qv7.sock");
        bench.start(BenchProgram, QStringList{QStringLiteral("--tty"), link, QStringLiteral("--qv7-socket"), socket} + extra);
        ASSERT_TRUE(bench.waitForStarted(5000));
        ASSERT_TRUE(bench.waitForReadyRead(10000)) << bench.readAllStandardError().toStdString();
        ASSERT_TRUE(bench.readLine().startsWith("READY"));
    }

    // The settings file: the library, the port, debug mode (the memo lists
    // the frames sent), then `more` (whole sections, CR LF lines).
    void WriteSettings(const QString& library, const QString& port, const QString& more = {})
    {
        QFile f(appFolder + QStringLiteral("/Config/MOLVANER.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[PROGRAMM]\r\nQuintavox_dll=%1\r\nFullscreen=nein\r\nDebugModus=ja\r\n"
                               "[COMPORT]\r\nPort=%2\r\n")
                    .arg(library, port)
                    .toUtf8());
        f.write(more.toUtf8());
    }

    QTemporaryDir dir;
    QString appFolder, link, socket;
    QProcess bench;
};

}  // namespace gx514test
