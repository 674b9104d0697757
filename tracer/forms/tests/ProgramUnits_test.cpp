// The library units the program body holds for the life of its windows.
#include "ProgramUnits.h"

#include "AppFixture.h"
#include "ZVLIB_Msg.h"
#include "uANIForm.h"
#include "uFoMsg.h"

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

}  // namespace
