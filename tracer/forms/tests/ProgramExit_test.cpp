// The program itself (build/tracer/gx514) as a script or a service manager
// starts it: a start-up that cannot go on ends with a failure status.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testsupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

TEST(ProgramExit, AStartThatCannotGoOnEndsWithAFailureStatus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notALibrary = dir.filePath(QStringLiteral("text.so"));
    {
        QFile f(notALibrary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no library\n");
    }
    const struct {
        const char* name;
        QString library;
    } cases[] = {
        {"library missing", dir.filePath(QStringLiteral("missing/libqv7.so"))},
        {"library not loadable", notALibrary},
        {"no instrument", QStringLiteral(GX514_TEST_QV7_LIBRARY)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each start: the program works in its current folder.
        const QString app = dir.filePath(QStringLiteral("app%1").arg(++n));
        const QString runtime = dir.filePath(QStringLiteral("run%1").arg(n));
        ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/Config")));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile ini(app + QStringLiteral("/Config/MOLVANER.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[PROGRAMM]\r\nQuintavox_dll=%1\r\nFullscreen=nein\r\n").arg(c.library).toUtf8());
        ini.close();

        // No emulated oscilloscope: the library finds no instrument.
        testsupport::TChildCommand start;
        start.Program = "env";
        start.Arguments = {"-C", app.toStdString(), GX514_PROGRAM};
        start.Environment = {
            {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime.toStdString()}, {"QV7_DEVICES", ""}};
        const testsupport::TChildResult r = testsupport::RunChild(start, std::chrono::seconds(30));
        // Ended on its own (not killed at the limit), and not as a success.
        EXPECT_EQ(r.ExitCode, EXIT_FAILURE) << r.Errors;
    }
}

}  // namespace
