#include "platform/tests/ChildProcess.h"
#include "tracer/forms/tests/SeriesProbe.h"
#include "tracer/forms/tests/StartupProbe.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Also when the tests are listed, which happens without the test environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The instrument library stays loaded for the life of a process, so
    // every start-up runs in a process of its own.
    if (const char* mode = std::getenv(kChildModeVariable); mode && *mode) {
        const QString m = QString::fromLatin1(mode);
        if (m == QLatin1String("series"))
            return gx514test::RunSeriesChild(app.arguments().mid(1));
        return gx514test::RunStartupChild(m, app.arguments().mid(1));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
