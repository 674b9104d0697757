// The ranges' one owner: the active calibration and the axes' rows taken
// from the voltage range the operator set and the current range and the
// calibration the device's replies gave the link.
#include "tracer/core/DeviceLink.h"
#include "tracer/core/MeasuringRanges.h"

#include "applib/ZVInit.h"

#include <gtest/gtest.h>

#include <functional>

using namespace gx514;

namespace {

struct TRangesRig {
    TRangesRig() { zv::ProgramTerminating = false; }

    TLinkHooks Hooks()
    {
        TLinkHooks h;
        h.CurrentRangeChanged = [this](int) { ranges.CurrentRangeChanged(); };
        return h;
    }

    TDeviceLink link{Hooks()};
    TScaleTables scales = DefaultScaleTables();
    TChartAxes axes{scales, link.Calibration()};
    TMeasuringRanges ranges{link, axes};
};

// Full ranges 2, 5, 10, 20 V and 300, 200, 4000, 800 A: with the default
// scale tables 300 A and 4000 A name other current rows than the shipped
// calibration's 100 A and 400 A.
const QByteArray DeviceK = "K: 20000,0,50000,0,100000,0,200000,0,3000,0,2000,0,40000,0,8000,0,200000,0,#";

bool Armed(TActiveCalibration&)
{
    return true;
}

}  // namespace

TEST(MeasuringRanges, CalibrationAndAxisRowsFollowTheRangesTogether)
{
    TRangesRig rig;
    rig.link.ReceiveCharacters(DeviceK);
    ASSERT_TRUE(rig.link.CalibrationReceived());
    // What a record's voltage is held against: the device's full range of the range set.
    EXPECT_DOUBLE_EQ(rig.ranges.VoltageFullRange(1), 5);
    EXPECT_DOUBLE_EQ(rig.ranges.VoltageFullRange(7), 20);  // a stored range beyond the table: its last row
    struct Step {
        const char* name;
        std::function<void()> act;
        double voltageFullRange, currentFullRange;
        int voltageRow, currentRow;
    } const steps[] = {
        {"start with the stored 5 V range, the device's range 2", [&] { rig.ranges.Start(1); }, 5, 4000, 2, 2},
        // The record armed before is converted with the rows it was armed
        // with; the axes show the new range's row with their next update.
        {"the device names range 0", [&] { rig.link.ReceiveCharacters("G:100,500,100,1000,0,#"); }, 5, 4000, 2, 1},
        {"arming", [&] { EXPECT_TRUE(rig.ranges.Arm(1, Armed)); }, 5, 300, 2, 1},
        {"the operator picks 20 V", [&] { rig.ranges.SelectVoltageRange(3); }, 20, 300, 4, 1},
        {"a new calibration counts from the next arming",
         [&] {
             rig.link.ReceiveCharacters("K: 20000,0,50000,0,100000,0,150000,0,3000,0,2000,0,40000,0,8000,0,200000,0,#");
         },
         20, 300, 4, 1},
        {"arming again", [&] { EXPECT_TRUE(rig.ranges.Arm(3, Armed)); }, 15, 300, 4, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        rig.ranges.UpdateAxes(false);
        EXPECT_DOUBLE_EQ(rig.ranges.Active().VoltageFullRange, s.voltageFullRange);
        EXPECT_DOUBLE_EQ(rig.ranges.Active().CurrentFullRange, s.currentFullRange);
        EXPECT_EQ(rig.axes.VoltageScaleRow(), s.voltageRow);
        EXPECT_EQ(rig.axes.CurrentScaleRow(), s.currentRow);
    }
}

// The instrument takes the sensitivity nearest to the one asked for: the
// record is converted with what it took, and an arming that failed says so.
TEST(MeasuringRanges, ArmingKeepsTheSensitivitiesTheInstrumentTook)
{
    TRangesRig rig;
    rig.ranges.Start(3);
    EXPECT_TRUE(rig.ranges.Arm(3, [](TActiveCalibration& active) {
        EXPECT_DOUBLE_EQ(active.VoltageSensitivity, 8);
        active.VoltageSensitivity = 10;
        return true;
    }));
    EXPECT_DOUBLE_EQ(rig.ranges.Active().VoltageSensitivity, 10);
    EXPECT_FALSE(rig.ranges.Arm(3, [](TActiveCalibration&) { return false; }));
    EXPECT_DOUBLE_EQ(rig.ranges.Active().VoltageSensitivity, 8);  // taken anew from the tables
}
