// The program body: the library's start-up, the windows in their order, the
// message loop, and the library's end.
#include "ProgramUnits.h"
#include "UFoScopeSetup.h"
#include "uChartEditor.h"
#include "uFoAxisSetup.h"
#include "uFoOriginal.h"
#include "uFogx514.h"
#include "ufoTrace.h"

#include "ZVInit.h"
#include "ZVLIB_Msg.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const zv::StartUpResult started = zv::StartUp(zv::CurrentStartUpOptions());
    if (!started.proceed) {
        zv::FinalizeLibrary();
        return 1;
    }
    QApplication::setApplicationDisplayName(QStringLiteral("GX 514"));

    int result = 0;
    {
        const gx514::TProgramUnits units;
        gx514::TFoGX514 FoGX514;
        gx514::TFoOriginal FoOriginal;
        FoOriginal.ShowChartEditor = [&FoOriginal](platform::TChart& chart) {
            gx514::ShowChartEditor(chart, &FoOriginal);
        };
        gx514::TFoTrace FoTrace;
        gx514::TFoAxisSetup FoAxisSetup;
        gx514::TFoScopeSetup FoScopeSetup;
        FoGX514.TakeDialogs({&FoOriginal, &FoTrace, &FoAxisSetup, &FoScopeSetup});
        zv::CreateMessageWindow();
        FoGX514.show();
        result = QApplication::exec();
    }
    zv::FinalizeLibrary();
    return result;
}
