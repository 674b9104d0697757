// Frames, the rounding of the "P" values and the parameter send per mode.
#include "tracer/core/DeviceProtocol.h"

#include <gtest/gtest.h>

using namespace gx514;

// Each case checks the whole frame: one prefix letter chosen from the pulse shape, then the
// command text unchanged, then a closing ";" with no CR or LF after it.
TEST(FrameCommand, PrefixByPulseShapeAndNoLineEnd)
{
    // The shape is a plain int, so a value outside the named shapes (3 below) can be tried and
    // must still get "b".
    struct Case {
        int shape;
        const char* command;
        const char* frame;
    } cases[] = {
        {PulseShapeTrapez, "K", "dK;"},
        {PulseShapeSinus, "K", "bK;"},
        {PulseShapeTrapez, "V", "dV;"},
        {PulseShapeSinus, "S", "bS;"},
        {3, "G", "bG;"},  // anything but the trapezoid gets "b"
        {PulseShapeTrapez, "P123,500,100,1000", "dP123,500,100,1000;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameCommand(c.shape, QString::fromLatin1(c.command)), QByteArray(c.frame)) << c.command;
}

// The tie values are binary fractions, so the scaled value lies exactly halfway. For example,
// 12.25 gives 122.5 tenths and rounds to 122, 12.75 gives 127.5 and rounds to 128, and 0.125 gives
// 12.5 hundredths and rounds to 12. Negative values mirror the positive ones.
TEST(PulseValues, RoundToNearestWithTiesToEven)
{
    struct Case {
        double value;
        int tenths;
        int hundredths;
    } cases[] = {
        {12.3, 123, 1230},  {12.25, 122, 1225},  // tie in tenths: to even
        {12.75, 128, 1275}, {0.125, 1, 12},      // tie in hundredths: to even
        {0.375, 4, 38},     {-12.25, -122, -1225}, {-0.125, -1, -12}, {10.0, 100, 1000}, {0.0, 0, 0},
    };
    // Both roundings are checked on every value, and the value is printed when either fails.
    for (const auto& c : cases) {
        EXPECT_EQ(RoundTenths(c.value), c.tenths) << c.value;
        EXPECT_EQ(RoundHundredths(c.value), c.hundredths) << c.value;
    }
}

// The four integers follow "P" with commas between them, with no zero padding and with a leading
// minus kept.
TEST(PulseCommand, NumbersWithoutPaddingAndWithSign)
{
    EXPECT_EQ(PulseCommand(123, 500, 100, 1000), QStringLiteral("P123,500,100,1000"));
    EXPECT_EQ(PulseCommand(0, 4000, 10, -2000), QStringLiteral("P0,4000,10,-2000"));
}

// In the manual case, 12.3 becomes 123 tenths, 500.9 and 100.7 are cut to 500 and 100, and 10
// becomes 1000 hundredths. Output mode puts StartwertA first, so 20.25 gives 202.5 and rounds to
// the even 202. Transfer mode puts StartwertT first, so 150.5 gives 1505, and its gate field is
// 1000 whatever GateSpannung holds.
TEST(PreparePulseParameters, EachModeSetsItsStateAndCommand)
{
    TPulseEdits edits;
    edits.LastStrom = 12.3;
    edits.Lastdauer = 500.9;  // integer parts go out
    edits.GateStrom = 100.7;
    edits.GateSpannung = 10;
    edits.StartwertA = 20.25;
    edits.StartwertT = 150.5;

    struct Case {
        TOperatingMode mode;
        const char* command;
        int stepIndexAfter;
        double gateMidAfter;
    } cases[] = {
        {TOperatingMode::Manual, "P123,500,100,1000", 7, 3.5},
        {TOperatingMode::Output, "P202,500,100,1000", 0, 3.5},
        {TOperatingMode::Transfer, "P1505,500,100,1000", 0, 10.0},
    };
    for (const auto& c : cases) {
        // The state is rebuilt for every case, so a reset done by one mode cannot carry into the
        // next case.
        TPulseState state;
        state.StepIndex = 7;  // a series in progress
        state.GateLow = 3;
        state.GateHigh = 4;
        state.GateMid = 3.5;
        EXPECT_EQ(PreparePulseParameters(c.mode, edits, state), QString::fromLatin1(c.command)) << int(c.mode);
        EXPECT_EQ(state.StepIndex, c.stepIndexAfter) << int(c.mode);
        // Comparing doubles exactly is sound here because 3.5 and 10.0 are exact in binary.
        EXPECT_EQ(state.GateMid, c.gateMidAfter) << int(c.mode);
    }
}

// Transfer ignores GateSpannung and starts the bisection between 0 and 20, with the midpoint 10
// sent as 1000 hundredths.
TEST(PreparePulseParameters, TransferStartsTheBisectionAtTenVolts)
{
    TPulseEdits edits;
    edits.GateSpannung = 3.33;  // not used in transfer mode
    TPulseState state;
    PreparePulseParameters(TOperatingMode::Transfer, edits, state);
    EXPECT_EQ(state.GateLow, 0);
    EXPECT_EQ(state.GateHigh, 20);
    EXPECT_EQ(state.GateVoltageHundredths, 1000);
}

// This runs from the edit fields to the bytes: manual mode with the trapezoid shape gives the "d"
// prefix and the P command closed by ";".
TEST(FrameCommand, ExampleOfTheWire)
{
    TPulseEdits edits;
    edits.LastStrom = 12.3;
    edits.Lastdauer = 500;
    edits.GateStrom = 100;
    edits.GateSpannung = 10;
    TPulseState state;
    EXPECT_EQ(FrameCommand(PulseShapeTrapez, PreparePulseParameters(TOperatingMode::Manual, edits, state)),
              QByteArray("dP123,500,100,1000;"));
}
