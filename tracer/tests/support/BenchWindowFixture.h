#pragma once
// The main window in the test's own process against the emulated bench
// (gx514-bench on a pseudo-terminal and a socket): the bench, settings that
// name it, the wait for the start-up, and the tear-down the program's end
// would do.
//
// The instrument library stays loaded for the life of a process: ctest runs
// each such test in a process of its own.

#include "tracer/forms/UFoScopeSetup.h"
#include "tracer/forms/uFoOriginal.h"
#include "tracer/forms/uFogx514.h"
#include "tracer/forms/ufoTrace.h"
#include "tracer/tests/support/FoGX514TestAccess.h"

#include "testsupport/BenchProcess.h"

#include "applib/ZVInit.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/ZvTranslatorForm.h"
#include "applib/forms/uFoMsg.h"
#include "applib/tests/AppFixture.h"
#include "platform/Wait.h"
#include "platform/widgets/VrCheckLed.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace gx514test {

// The main window with the dialogs it opens, as the program body makes them, shown.
struct TShownMainWindow {
    TShownMainWindow()
    {
        window.TakeDialogs({.Original = &original, .Trace = &trace, .ScopeSetup = &setup});
        window.show();
    }
    gx514::TWindowOnCore made;
    gx514::TFoGX514& window = made.Make();
    gx514::TFoTrace trace;
    gx514::TFoScopeSetup setup;
    gx514::TFoOriginal original;
};

class TBenchWindowTest : public zvtest::AppFixture {
protected:
    void TearDown() override
    {
        zv::ProgramTerminating = false;
        zv::DebugModus = false;
        qunsetenv("QV7_DEVICES");
        zv::FinalizeMsgUnit();
        zv::DestroyZvTranslator();
        zvtest::AppFixture::TearDown();
    }

    // The settings file: the instrument library, no full screen, debug mode
    // (the memo lists the frames), the data folder and the bench's line, then
    // `programm` more lines of section Programm and `more` whole sections.
    void StartOnBench(const testsupport::TBenchProcess& bench, const QString& data, const QString& programm,
                      const QString& more)
    {
        qputenv("QV7_DEVICES", QByteArray::fromStdString(bench.Socket()));
        Start(
            QStringLiteral("[PROGRAMM]\r\nQuintavox_dll=%1\r\nFullscreen=nein\r\nDebugModus=ja\r\n%2"
                           "[PATH]\r\nDatapath=%3\r\n[COMPORT]\r\nPort=%4\r\n%5")
                .arg(QStringLiteral(GX514_TEST_QV7_LIBRARY), programm, data, QString::fromStdString(bench.Link()), more)
                .toUtf8());
    }

    // Until the start-up has sent its parameters and armed the acquisition.
    static bool WaitStarted(gx514::TFoGX514& window)
    {
        using Access = gx514::TFoGX514TestAccess;
        return platform::WaitUntil(
            [&] {
                return Access::Ui(window).Debugmemo->toPlainText().contains(QStringLiteral("-> dP")) &&
                       Access::Ui(window).StatusLed->State().Caption == QStringLiteral("  Aktiv ");
            },
            15000);
    }
};

}  // namespace gx514test
