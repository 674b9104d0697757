#pragma once
// The main window on a settings file of the test's own, on virtual time, with
// its start-up timer unfired; the tear-down frees what the program's end
// would (the message window and the translator form).

#include "tracer/forms/tests/FoGX514TestAccess.h"
#include "tracer/forms/uFogx514.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLib_Translator.h"
#include "applib/tests/AppFixture.h"
#include "platform/Clock.h"

#include <memory>

namespace gx514test {

class TMainWindowFixture : public zvtest::AppFixture {
protected:
    void TearDown() override
    {
        window.reset();
        zv::ProgramTerminating = false;
        zv::DebugModus = false;
        zv::FinalizeMsgUnit();
        zv::DestroyZvTranslator();
        zvtest::AppFixture::TearDown();
    }

    using Access = gx514::TFoGX514TestAccess;

    void CreateWindow(const QByteArray& ini, const gx514::TFoGX514Dialogs& dialogs = {})
    {
        Start(ini);
        window = std::make_unique<gx514::TFoGX514>();
        window->TakeDialogs(dialogs);
        Access::Startuptimer(*window).SetEnabled(false);
    }

    gx514::TFoGX514Widgets& ui() const { return Access::Ui(*window); }

    platform::VirtualClock clock;
    platform::ScopedClock scoped{clock};
    std::unique_ptr<gx514::TFoGX514> window;
};

}  // namespace gx514test
