// The program body: the library's start-up, the windows in their order, the
// message loop, and the library's end.
#include "tracer/core/TracerCore.h"
#include "tracer/forms/ProgramUnits.h"
#include "tracer/forms/UFoScopeSetup.h"
#include "tracer/forms/uChartEditor.h"
#include "tracer/forms/uFoAxisSetup.h"
#include "tracer/forms/uFoOriginal.h"
#include "tracer/forms/uFogx514.h"
#include "tracer/forms/ufoTrace.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/forms/LibraryWindows.h"
#include "applib/forms/uFoMsg.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Called before StartUp.
    zv::UseLibraryWindows();
    const zv::StartUpResult started = zv::StartUp(gx514::ProgramStartUpOptions());
    // The library is finalized and 1 is returned even when start-up stops without an error.
    if (!started.proceed) {
        zv::FinalizeLibrary();
        return 1;
    }
    QApplication::setApplicationDisplayName(QStringLiteral("GX 514"));

    int result = 0;
    {
        // The objects in this block are destroyed in reverse order when it ends: the dialogs
        // first, then the window, the core and the units. All of this happens before
        // FinalizeLibrary.
        const gx514::TProgramUnits units;
        // Made before the window and ended after it.
        gx514::TTracerCore core;
        gx514::TFoGX514 FoGX514(core);
        gx514::TFoOriginal FoOriginal;
        FoOriginal.SetChartEditor(
            [&FoOriginal](platform::TChart& chart) { gx514::ShowChartEditor(chart, &FoOriginal); });
        gx514::TFoTrace FoTrace;
        gx514::TFoAxisSetup FoAxisSetup;
        gx514::TFoScopeSetup FoScopeSetup;
        // The window gets the addresses of dialogs that live in this block.
        FoGX514.TakeDialogs({&FoOriginal, &FoTrace, &FoAxisSetup, &FoScopeSetup});
        zv::CreateMessageWindow();
        FoGX514.show();
        result = QApplication::exec();
        // A nonzero result from the event loop is kept. Only a 0 is replaced by the window's
        // ExitStatus.
        if (result == 0)
            result = FoGX514.ExitStatus();
    }
    zv::FinalizeLibrary();
    return result;
}
