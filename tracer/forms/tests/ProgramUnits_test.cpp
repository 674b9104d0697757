// The library units the program body holds for the life of its windows.
#include "tracer/forms/ProgramUnits.h"

#include "applib/ZVLIB_Msg.h"
#include "applib/forms/uANIForm.h"
#include "applib/forms/uFoMsg.h"
#include "applib/tests/AppFixture.h"
#include "platform/TextFile.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <optional>

namespace {

class ProgramUnitsTest : public zvtest::AppFixture {};

TEST_F(ProgramUnitsTest, BusyFormLivesHiddenWhileTheProgramRunsAndGoesAtItsEnd)
{
    Start();
    ASSERT_TRUE(zv::ANIForm.isNull());
    std::optional<gx514::TProgramUnits> units;
    units.emplace();
    ASSERT_FALSE(zv::ANIForm.isNull());
    EXPECT_FALSE(zv::ANIForm->isVisible());
    EXPECT_EQ(zv::ANIForm->size(), zv::ANIForm->Player->size());
    // The message unit is up too: a message window can be made.
    const QPointer<zv::TFoMsg> msg = zv::CreateMessageWindow();
    ASSERT_FALSE(msg.isNull());

    units.reset();
    EXPECT_TRUE(zv::ANIForm.isNull());
    EXPECT_TRUE(msg.isNull());
}

// The units create their settings on a file without them: one save of the
// file for all of them, and every key is in it.
TEST_F(ProgramUnitsTest, UnitsCreateTheirSettingsWithOneSaveOfTheFile)
{
    Start();
    const QString before = IniText();
    int saves = 0;
    platform::testing::SetBeforeCommitHook([&](const QString&) { ++saves; });
    std::optional<gx514::TProgramUnits> units;
    units.emplace();
    platform::testing::SetBeforeCommitHook({});
    EXPECT_EQ(saves, 1);
    EXPECT_NE(IniText(), before);
    // The file held what the units had read: a second start writes nothing.
    units.reset();
    saves = 0;
    platform::testing::SetBeforeCommitHook([&](const QString&) { ++saves; });
    units.emplace();
    platform::testing::SetBeforeCommitHook({});
    EXPECT_EQ(saves, 0);
}

}  // namespace
