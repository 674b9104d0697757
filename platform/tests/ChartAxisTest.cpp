#include "platform/widgets/ChartAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace platform;

namespace {

struct TLabelCase {
    const char* Name;
    double Minimum, Maximum, Increment, Pixels, Spacing;
    std::vector<double> Expected;
};

std::vector<double> Steps(double first, double step, int count)
{
    std::vector<double> v;
    for (int k = 0; k < count; ++k)
        v.push_back(first + k * step);
    return v;
}

}  // namespace

TEST(ChartAxisTest, LabelsStandOnTheMultiplesOfTheIncrement)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TLabelCase cases[] = {
        // Voltage axis of the largest row: -1.1 ticks .. max + 1.1 ticks.
        {"voltage", -2.2, 22.2, 2, 600, 10, Steps(-2, 2, 13)},
        {"current", -22, 222, 20, 400, 10, Steps(-20, 20, 13)},
        {"operator limits", -0.55, 10.55, 1, 600, 10, Steps(0, 1, 11)},
        {"time axis", -0.0505, 10.0505, 1, 900, 10, Steps(0, 1, 11)},
        {"ends on a multiple", 0, 1, 0.25, 400, 10, Steps(0, 0.25, 5)},
        {"crowded: every 10th", 0, 100, 1, 100, 10, Steps(0, 10, 11)},
        {"crowded: every 3rd", 0, 10, 1, 100, 25, Steps(0, 3, 4)},
        {"no increment", 0, 50, 0, 500, 10, Steps(0, 5, 11)},
        {"negative increment", 0, 50, -1, 500, 10, Steps(0, 5, 11)},
        {"empty range", 5, 5, 1, 500, 10, {}},
        {"reversed range", 5, 1, 1, 500, 10, {}},
        {"no pixels", 0, 1, 0.1, 0, 10, {}},
        {"not a number", nan, 1, 0.1, 500, 10, {}},
    };
    for (const TLabelCase& c : cases) {
        const std::vector<double> got = AxisLabelValues(c.Minimum, c.Maximum, c.Increment, c.Pixels, c.Spacing);
        ASSERT_EQ(got.size(), c.Expected.size()) << c.Name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.Expected[i], 1e-9) << c.Name << " label " << i;
    }
}

TEST(ChartAxisTest, ZeroIsExactlyZeroAndATinyIncrementStaysBounded)
{
    // The label at zero must be 0, not -0 or a rounding residue such as
    // 5.5e-17, which a pattern would show as "-0.00".
    const std::vector<double> v = AxisLabelValues(-0.3, 0.3, 0.1, 600, 10);
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[3], 0.0);
    EXPECT_FALSE(std::signbit(v[3]));

    EXPECT_LE(AxisLabelValues(0, 1, 1e-12, 1000, 0).size(), 1001u);
}

TEST(ChartAxisTest, ScaleMapsBothWays)
{
    const TAxisScale bottom(-2.2, 22.2, 100, 588);
    EXPECT_DOUBLE_EQ(bottom.ToPixel(-2.2), 100);
    EXPECT_DOUBLE_EQ(bottom.ToPixel(22.2), 588);
    EXPECT_DOUBLE_EQ(bottom.ToPixel(10), 344);
    EXPECT_DOUBLE_EQ(bottom.ToValue(344), 10);

    const TAxisScale left(0, 100, 400, 0);  // upwards
    EXPECT_DOUBLE_EQ(left.ToPixel(25), 300);
    EXPECT_DOUBLE_EQ(left.ToValue(300), 25);

    const TAxisScale empty(3, 3, 0, 100);
    EXPECT_EQ(empty.PixelsPerUnit(), 0.0);
    EXPECT_DOUBLE_EQ(empty.ToValue(50), 3);
}
