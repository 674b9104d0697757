// The raw-waveform window's rules: time axis, measuring-point marker, settings.
#include "tracer/core/RawView.h"

#include "applib/tests/AppFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace gx514;

// Worked cases: a last time of 10 gives -0.0505 to 10.0505 in steps of 1, and 0.3 gives -0.0505 to
// 0.3505 in steps of 0.03. The top lies 0.0505 past the last time and the step is a tenth of it.
TEST(RawViewTimeAxis, FollowsTheLastPoint)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double lastTime;
        TTimeAxis axis;
    } cases[] = {
        {10, {-0.0505, 10.0505, 1}},
        {0.3, {-0.0505, 0.3505, 0.03}},
        // A record ending at or before the trigger: the axis around the trigger, a positive step.
        {0, {-0.0505, 0.0505, 0.0101}},
        {-2, {-0.0505, 0.0505, 0.0101}},
        {nan, {-0.0505, 0.0505, 0.0101}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastTime);
        const TTimeAxis a = TimeAxisFor(c.lastTime);
        EXPECT_DOUBLE_EQ(a.Minimum, c.axis.Minimum);
        EXPECT_DOUBLE_EQ(a.Maximum, c.axis.Maximum);
        EXPECT_DOUBLE_EQ(a.Increment, c.axis.Increment);
        // Every case, NaN included, must give a usable axis with a positive step and a non-empty
        // range.
        EXPECT_GT(a.Increment, 0);
        EXPECT_LT(a.Minimum, a.Maximum);
    }
}

TEST(RawViewMarker, OnlyInsideTheRecordAndNotAtTheFirstPoint)
{
    TSchuss shot;
    shot.Points = 4;
    shot.VoltageData = shot.CurrentData = shot.GateData = shot.TimeData = {0, 1, 2, 3};
    struct Case {
        int index;
        bool marker;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {3, true}, {4, false}};
    for (const auto& c : cases) {
        shot.MeasureIndex = c.index;
        EXPECT_EQ(HasMeasureMarker(shot), c.marker) << c.index;
    }
    // A count that claims more points than the arrays hold never reaches past them.
    shot.Points = 10;
    // Index 5 lies inside the claimed 10 points but past the 4 values each array holds.
    shot.MeasureIndex = 5;
    EXPECT_FALSE(HasMeasureMarker(shot));
}

class RawViewSettings : public zvtest::AppFixture {};

TEST_F(RawViewSettings, FreshFileGetsTheDesignValues)
{
    Start();
    // A fresh file reads as a default-constructed TRawViewSettings, and the reading writes those
    // defaults under [URWERTCHART].
    EXPECT_EQ(ReadRawViewSettings(), TRawViewSettings{});
    const QString ini = IniText();
    for (const char* line : {"Rand_Unten=10", "Rand_Links=65", "Rand_Rechts=10", "Rand_Oben=10", "Pos_Gateachse=-60"})
        EXPECT_TRUE(ini.contains(QLatin1String(line))) << line;
    EXPECT_TRUE(ini.contains(QLatin1String("[URWERTCHART]")));
}

TEST_F(RawViewSettings, StoredValuesWin)
{
    Start("[URWERTCHART]\r\nRand_Links=80\r\nPos_Gateachse=-75\r\nRand_Oben=x\r\n");
    const TRawViewSettings s = ReadRawViewSettings();
    EXPECT_EQ(s.RandLinks, 80);
    EXPECT_EQ(s.PosGateachse, -75);
    EXPECT_EQ(s.RandOben, 10);  // not a number: the default
    // A key missing from the section also gives its default.
    EXPECT_EQ(s.RandUnten, 10);
}
