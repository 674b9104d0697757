#include "tracer/tests/support/SeriesProbe.h"
#include "tracer/tests/support/StartupProbe.h"

#include "applib/forms/LibraryWindows.h"
#include "testsupport/ChildProcess.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>

int main(int argc, char** argv)
{
    // Also when the tests are listed, which happens without the test environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zv::UseLibraryWindows();
    // The instrument library stays loaded for the life of a process, so
    // every start-up runs in a process of its own.
    if (const std::string mode = testsupport::ChildMode(); !mode.empty()) {
        const QString m = QString::fromStdString(mode);
        if (m == QLatin1String("series"))
            return gx514test::RunSeriesChild(app.arguments().mid(1));
        return gx514test::RunStartupChild(m, app.arguments().mid(1));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
