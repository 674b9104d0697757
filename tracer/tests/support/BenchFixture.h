#pragma once
// The main window against the emulated test bench: gx514-bench serving the
// device on a pseudo-terminal and the oscilloscope on a socket, and an
// application folder whose settings name both. The window itself runs in a
// helper process (StartupProbe.h).

#include "testsupport/BenchProcess.h"
#include "tracer/tests/support/Probe.h"
#include "tracer/tests/support/StartupProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace gx514test {

inline const QString Qv7Library = QStringLiteral(GX514_TEST_QV7_LIBRARY);

class TWindowBenchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        appFolder = dir.path() + QStringLiteral("/GX514");
        QDir().mkpath(appFolder + QStringLiteral("/Config"));
    }

    // The bench, until it reports its line and socket.
    void StartBench(const QStringList& extra = {})
    {
        std::vector<std::string> options;
        for (const QString& o : extra)
            options.push_back(o.toStdString());
        bench.emplace(options);
        ASSERT_TRUE(bench->Ready());
        link = QString::fromStdString(bench->Link());
        socket = QString::fromStdString(bench->Socket());
    }

    // The settings file: the library, the port, debug mode (the memo lists
    // the frames sent), then `more` (whole sections, CR LF lines); `programm`
    // adds lines to section PROGRAMM.
    void WriteSettings(const QString& library, const QString& port, const QString& more = {},
                       const QString& programm = {})
    {
        QFile f(appFolder + QStringLiteral("/Config/MOLVANER.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[PROGRAMM]\r\nQuintavox_dll=%1\r\nFullscreen=nein\r\nDebugModus=ja\r\n%3"
                               "[COMPORT]\r\nPort=%2\r\n")
                    .arg(library, port, programm)
                    .toUtf8());
        f.write(more.toUtf8());
    }

    QTemporaryDir dir;
    QString appFolder, link, socket;
    std::optional<testsupport::TBenchProcess> bench;
};

}  // namespace gx514test
