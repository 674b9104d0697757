// The re-entrance guard gives the flag back on every way out of its scope.
#include "tracer/core/ScopedFlag.h"

#include <gtest/gtest.h>

#include <stdexcept>

using gx514::TScopedFlag;

TEST(ScopedFlag, AThrowingStepLeavesTheFlagCleared)
{
    bool busy = false;
    bool seenInside = false;
    const auto guardedStep = [&] {
        const TScopedFlag guard(busy);
        seenInside = busy;
        throw std::runtime_error("save failed");
    };
    EXPECT_THROW(guardedStep(), std::runtime_error);
    EXPECT_TRUE(seenInside);
    EXPECT_FALSE(busy);
}

// A guard inside another on the same flag must not end the outer one early.
TEST(ScopedFlag, AnInnerGuardGivesBackTheOuterValue)
{
    bool busy = false;
    {
        const TScopedFlag outer(busy);
        {
            const TScopedFlag inner(busy);
            EXPECT_TRUE(busy);
        }
        EXPECT_TRUE(busy);
    }
    EXPECT_FALSE(busy);
}
