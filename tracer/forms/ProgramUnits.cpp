#include "ProgramUnits.h"

#include "ZVLIB_Msg.h"
#include "uANIForm.h"

namespace gx514 {

TProgramUnits::TProgramUnits()
{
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
