#include "tracer/forms/ProgramUnits.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/forms/uANIForm.h"
#include "applib/forms/uFoMsg.h"

namespace gx514 {

zv::StartUpOptions ProgramStartUpOptions()
{
    zv::StartUpOptions options = zv::CurrentStartUpOptions();
    options.fileVersion = QStringLiteral(GX514_VERSION);
    return options;
}

TProgramUnits::TProgramUnits()
{
    // The units create their missing settings one key at a time; the file is
    // saved once for all of them, as the start-up timer only starts after them.
    const zv::TSettingsBatch settingsBatch;
    zv::InitMsgUnit();
    zv::InitANIUnit();
}

TProgramUnits::~TProgramUnits()
{
    // In the reverse order of their start.
    zv::FinalizeANIUnit();
    zv::FinalizeMsgUnit();
}

}  // namespace gx514
