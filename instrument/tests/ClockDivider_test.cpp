// The divider search of the sample clock and the per-sample correction.

#include "instrument/src/device/ClockDivider.h"
#include "instrument/src/device/SampleCorrection.h"
#include "instrument/tests/SampleCorrectionReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace qv7 {
namespace {

TEST(ClockDivider, Search)
{
    const struct {
        double asked;
        std::uint8_t code;
        std::uint16_t count;
        double obtained;
    } cases[] = {
        {60e6, 0x00, 0, 50e6},     {1e9, 0x00, 0, 50e6},    {30e6, 0x22, 0, 25e6},   {25.6e6, 0x22, 0, 25e6},
        {5e6, 0x28, 0, 5e6},       {3e6, 0x42, 7, 3125000}, {100, 0x48, 49999, 100}, {1000, 0x42, 24999, 1000},
        {12.5e6, 0x24, 0, 12.5e6}, {0, 0x5C, 0, 0},  // limited to the lowest clock; checked below
    };
    for (const auto& c : cases) {
        double x = c.asked;
        const TClockSetting s = FindClockDivider(x);
        if (c.asked == 0) {
            EXPECT_GT(x, 0.0);
            EXPECT_TRUE(std::isfinite(x));
            continue;
        }
        EXPECT_EQ(s.Code, c.code) << c.asked;
        EXPECT_EQ(s.Count, c.count) << c.asked;
        EXPECT_DOUBLE_EQ(x, c.obtained) << c.asked;
        EXPECT_DOUBLE_EQ(ClockFrequency(s), c.obtained) << c.asked;
    }
}

TEST(ClockDivider, CountNeverWrapsToZero)
{
    // 50 MHz / 20 / x rounds to 65536 here, one more than the counter holds.
    for (double x : {38.147, 38.1469, 76.2939, 0.0001, 7.275957614183426e-05}) {
        double obtained = x;
        const TClockSetting s = FindClockDivider(obtained);
        EXPECT_TRUE(std::isfinite(obtained)) << x;
        EXPECT_GT(obtained, 0.0) << x;
        EXPECT_NEAR(obtained, x, x * 0.01) << x;
        EXPECT_DOUBLE_EQ(ClockFrequency(s), obtained) << x;
    }
    double nan = std::nan("");
    FindClockDivider(nan);
    EXPECT_TRUE(std::isfinite(nan));
}

TEST(SampleCorrection, GainResolutionAndClipping)
{
    const struct {
        std::uint16_t gain;
        int bits;
        std::uint16_t in, out;
    } cases[] = {
        {0, 12, 0x8007, 0x8000},
        {0, 12, 0x7FFF, 0x7FF0},
        {0, 14, 0x8003, 0x8000},
        {0, 16, 0x8003, 0x8003},
        {0, 12, 0xFFFF, 0xFFF0},
        {0, 12, 0x0000, 0x0000},
        {0x8000, 12, 32768 + 21846, 65520},
        {0x8000, 12, 32768 - 21846, 0},
        {0x8000, 16, 32768 + 21846, 65535},
        {0x8000, 12, 32768 + 1000, 32768 + 1488},
        {0x8000, 12, 32768 - 1000, 32768 - 1504},
        {0x1000, 16, 32768 + 16384, 32768 + 17408},
    };
    for (const auto& c : cases) {
        std::uint16_t w = c.in;
        TRangeFlags flags;
        CorrectSamples(&w, 1, TCorrection{c.gain, 0xFFFF, 0, 0xFFFF, 0, c.bits}, flags);
        EXPECT_EQ(w, c.out) << std::hex << c.gain << " " << c.in;
    }
}

TEST(SampleCorrection, RangeFlags)
{
    const TCorrection limits{0, 0xF666, 0x099A, 0xAF5C, 0x50A4, 16};
    const struct {
        std::vector<std::uint16_t> words;
        bool overload, underRange;
    } cases[] = {
        {{0x8000, 0xAF5C, 0x50A4}, false, true},
        {{0x8000, 0xAF5D, 0x8000}, false, false},
        {{0x8000, 0x50A3}, false, false},
        {{0x8000, 0xF667, 0x8000}, true, false},
        {{0x0999}, true, false},
        {{0xF666, 0x099A}, false, false},
    };
    for (const auto& c : cases) {
        // As they are, and inside a record of 0 V long enough to be taken
        // several samples at a time.
        std::vector<std::uint16_t> inside(40, 0x8000);
        std::copy(c.words.begin(), c.words.end(), inside.begin() + 17);
        for (auto words : {c.words, inside}) {
            TRangeFlags flags;
            CorrectSamples(words.data(), words.size(), limits, flags);
            EXPECT_EQ(flags.Overload, c.overload) << words.size();
            EXPECT_EQ(flags.UnderRange, c.underRange) << words.size();
        }
    }
}

// Every word at the gains and resolutions where the clipping limits and the
// rounding change, and records whose flags end each way.
TEST(SampleCorrection, SameAsOneSampleAtATime)
{
    std::vector<std::uint16_t> every(65536);
    for (std::size_t i = 0; i < every.size(); ++i)
        every[i] = static_cast<std::uint16_t>(i);
    const std::uint16_t gains[] = {0, 1, 0x0800, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF};
    const int resolutions[] = {8, 12, 14, 16};
    const TCorrection limits[] = {
        {0, 0xFFFF, 0, 0xFFFF, 0, 12},            // nothing beyond any limit
        {0, 0xF666, 0x099A, 0xAF5C, 0x50A4, 12},  // both limits crossed somewhere
        {0, 0x8000, 0x8000, 0x8000, 0x8000, 12},  // every word but 0 V beyond
    };
    for (const TCorrection& l : limits)
        for (const std::uint16_t gain : gains)
            for (const int bits : resolutions)
                for (const TRangeFlags start : {TRangeFlags{false, true}, TRangeFlags{true, false}}) {
                    TCorrection c = l;
                    c.Gain = gain;
                    c.ResolutionBits = bits;
                    // The whole range, and short records near 0 V and at the ends.
                    for (const auto& [from, n] :
                         {std::pair<std::size_t, std::size_t>{0, 65536}, {32760, 17}, {0, 3}, {65533, 3}}) {
                        std::vector<std::uint16_t> expected(every.begin() + from, every.begin() + from + n);
                        std::vector<std::uint16_t> got = expected;
                        TRangeFlags expectedFlags = start;
                        TRangeFlags gotFlags = start;
                        CorrectSamplesOneByOne(expected.data(), n, c, expectedFlags);
                        CorrectSamples(got.data(), n, c, gotFlags);
                        SCOPED_TRACE(::testing::Message() << "gain " << gain << ", " << bits << " bits, from " << from
                                                          << ", limits " << l.OverloadUpper);
                        ASSERT_EQ(got, expected);
                        EXPECT_EQ(gotFlags.Overload, expectedFlags.Overload);
                        EXPECT_EQ(gotFlags.UnderRange, expectedFlags.UnderRange);
                    }
                }
}

TEST(SampleCorrection, WordsToVolts)
{
    const std::uint16_t words[] = {0, 32768, 65535, 49152};
    double volts[4];
    WordsToVolts(words, volts, 4, 2.0 / 32768);
    EXPECT_DOUBLE_EQ(volts[0], -2.0);
    EXPECT_DOUBLE_EQ(volts[1], 0.0);
    EXPECT_DOUBLE_EQ(volts[2], 2.0 * 32767 / 32768);
    EXPECT_DOUBLE_EQ(volts[3], 1.0);
}

// Every word, from an odd address and a count that leaves a few over after
// the blocks of eight: each volt value the product of its own word, and
// nothing written past the count.
TEST(SampleCorrection, WordsToVoltsEveryWord)
{
    std::vector<std::uint16_t> words(65537);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(i - 1);
    const std::size_t count = 65536 - 3;
    const double step = 0.1 / 32768;
    std::vector<double> volts(count + 1, 7.0);
    WordsToVolts(words.data() + 1, volts.data(), count, step);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(volts[i], (static_cast<double>(i) - 32768) * step) << i;
    EXPECT_EQ(volts[count], 7.0);
}

}  // namespace
}  // namespace qv7
