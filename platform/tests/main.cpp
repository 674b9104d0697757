// Test entry point. Besides running the tests, the binary doubles as the
// helper process that the cross-process tests start (see ChildModes.h).

#include "platform/tests/ChildModes.h"

#include "platform/MessageBox.h"
#include "platform/NamedMutex.h"
#include "platform/TextFile.h"

#include <QApplication>
#include <QCoreApplication>

#include "platform/widgets/WidgetMessageBox.h"
#include "testsupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

int ChildMain(const QString& mode, const QStringList& args)
{
    using namespace platform;
    if (mode == QLatin1String("mutex-probe")) {
        TNamedMutex mutex(args.value(0));
        std::printf("%s\n", mutex.AlreadyExists() ? "exists" : "owned");
        return 0;
    }
    if (mode == QLatin1String("mutex-hold")) {
        TNamedMutex mutex(args.value(0));
        std::printf("%s\n", mutex.AlreadyExists() ? "exists" : "owned");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);  // hold until the parent closes our stdin
        return 0;
    }
    if (mode == QLatin1String("crash-during-save")) {
        // Die the moment the new content is complete but not yet in place.
        platform::testing::SetBeforeCommitHook([](const QString&) { ::_exit(kCrashExitCode); });
        WriteTextFileAtomic(args.value(0), args.mid(1));
        return 0;
    }
    if (mode == QLatin1String("message-box")) {
        const MsgAnswer ok = ShowMessageBox(MsgKind::Information, args.value(0));
        const MsgAnswer abortIgnore = ShowMessageBox(MsgKind::NoIcon, args.value(1), MsgButtons::AbortIgnore);
        std::printf("%d %d\n", int(ok), int(abortIgnore));
        return 0;
    }
    std::fprintf(stderr, "unknown child mode\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::UseWidgetMessageBoxes();
    const QString childMode = QString::fromStdString(testsupport::ChildMode());
    if (!childMode.isEmpty()) {
        // Without widgets, as a console tool runs.
        QCoreApplication app(argc, argv);
        return ChildMain(childMode, app.arguments().mid(1));
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
