// Conversion of raw words into a shot: averaging, offsets, full ranges,
// overflow, the measuring window.
#include "tracer/core/Schuss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace gx514;

namespace {

struct TRecord {
    std::vector<std::uint16_t> v, i, g;
    explicit TRecord(std::size_t n, std::uint16_t word = 32768) : v(n, word), i(n, word), g(n, word) {}
};

TConversion Conv(int oversampling = 1, std::int64_t pre = 0, std::uint32_t hz = 1000000)
{
    TConversion c;
    c.Calibration.VoltageFullRange = 20;
    c.Calibration.VoltageOffset = 0.5;
    c.Calibration.CurrentFullRange = 400;
    c.Calibration.CurrentOffset = -2;
    c.Calibration.GateFullRange = 20;
    c.Calibration.GateOffset = 0.1;
    c.Oversampling = oversampling;
    c.PreTrigger = pre;
    c.SampleHz = hz;
    c.WindowStartMs = -1e9;
    c.WindowEndMs = 1e9;
    return c;
}

}  // namespace

TEST(ConvertShot, WordsToUnits)
{
    struct Case {
        std::uint16_t word;
        double current;  // A, offset -2, full range 400
    } cases[] = {
        {32768, -2.0},
        {65535, -2.0 + 400.0 * 32767 * 2 / 65535},
        {0, -2.0 - 400.0 * 32768 * 2 / 65535},
        {32768 + 8192, -2.0 + 400.0 * 8192 * 2 / 65535},
    };
    for (const auto& c : cases) {
        TRecord r(4);
        r.i.assign(4, c.word);
        TSchuss shot;
        ASSERT_TRUE(ConvertShot(r.v, r.i, r.g, Conv(), shot));
        EXPECT_NEAR(shot.CurrentData[0], c.current, 1e-9) << c.word;
        EXPECT_NEAR(shot.VoltageData[0], 0.5, 1e-12);
        EXPECT_NEAR(shot.GateData[0], 0.1, 1e-12);
    }
}

TEST(ConvertShot, MovingAverageStampedWithTheNewestSample)
{
    const std::size_t n = 1000;
    TRecord r(n);
    for (std::size_t k = 0; k < n; ++k)
        r.v[k] = std::uint16_t(32768 + k);
    TSchuss shot;
    ASSERT_TRUE(ConvertShot(r.v, r.i, r.g, Conv(1, 100), shot));
    EXPECT_EQ(shot.Points, 1000);

    ASSERT_TRUE(ConvertShot(r.v, r.i, r.g, Conv(4, 100), shot));
    EXPECT_EQ(shot.Points, 997);
    ASSERT_EQ(shot.VoltageData.size(), 997u);
    const double k = 20.0 * 2 / 65535;
    EXPECT_NEAR(shot.VoltageData[0], 0.5 + k * (0 + 1 + 2 + 3) / 4.0, 1e-12);  // samples 0..3
    EXPECT_NEAR(shot.VoltageData[996], 0.5 + k * (996 + 997 + 998 + 999) / 4.0, 1e-9);
    EXPECT_NEAR(shot.TimeData[0], (3 - 100) * 1e-3, 1e-12);  // 1 MHz: 1 us per sample
    EXPECT_NEAR(shot.LastTime, (999 - 100) * 1e-3, 1e-12);
}

TEST(ConvertShot, OversamplingBelowOneCountsAsOne)
{
    TRecord r(10);
    TSchuss shot;
    for (int n : {0, -3}) {
        ASSERT_TRUE(ConvertShot(r.v, r.i, r.g, Conv(n), shot));
        EXPECT_EQ(shot.Points, 10) << n;
    }
    // The settings take any count: one longer than the record leaves a shot
    // without points, never a negative count.
    for (int n : {11, std::numeric_limits<int>::max()}) {
        EXPECT_FALSE(ConvertShot(r.v, r.i, r.g, Conv(n), shot));
        EXPECT_EQ(shot.Points, 0) << n;
        EXPECT_TRUE(shot.VoltageData.empty()) << n;
    }
}

TEST(ConvertShot, OverflowAboveThreshold)
{
    struct Case {
        std::uint16_t voltageWord, currentWord;
        bool voltageOverflow, currentOverflow;
    } cases[] = {
        {65504, 65504, false, false},
        {65505, 32768, true, false},
        {32768, 65505, false, true},
        {65535, 65535, true, true},
    };
    for (const auto& c : cases) {
        TRecord r(8);
        r.v[0] = c.voltageWord;  // the first sample counts too, also with averaging
        r.i[7] = c.currentWord;
        TSchuss shot;
        ConvertShot(r.v, r.i, r.g, Conv(4), shot);
        EXPECT_EQ(shot.VoltageOverflow, c.voltageOverflow) << c.voltageWord;
        EXPECT_EQ(shot.CurrentOverflow, c.currentOverflow) << c.currentWord;
        // The gate channel never flags.
        r = TRecord(8);
        r.g.assign(8, 65535);
        ConvertShot(r.v, r.i, r.g, Conv(4), shot);
        EXPECT_FALSE(shot.VoltageOverflow || shot.CurrentOverflow);
    }
}

TEST(ConvertShot, MeasuringPointIsTheWindowMean)
{
    // 1 MHz, 10 samples before the trigger: sample k lies at (k - 10) us.
    TRecord r(100);
    for (std::size_t k = 0; k < 100; ++k)
        r.i[k] = std::uint16_t(32768 + 100 * k);
    TConversion c = Conv(1, 10);
    c.WindowStartMs = 0.040;  // strictly after 40 us ...
    c.WindowEndMs = 0.045;    // ... strictly before 45 us: samples 51..54
    TSchuss shot;
    ASSERT_TRUE(ConvertShot(r.v, r.i, r.g, c, shot));
    EXPECT_EQ(shot.MeasureIndex, 52);  // mean of 51..54 = 52.5, to even
    const double k = 400.0 * 2 / 65535;
    EXPECT_NEAR(shot.Current, -2 + k * 100 * 52.5, 1e-9);
    EXPECT_NEAR(shot.Voltage, 0.5, 1e-12);
}

TEST(ConvertShot, WindowOutsideTheRecordGivesNoPoint)
{
    TRecord r(100);
    r.i[0] = 40000;  // a first point that must not pose as the measurement
    TConversion c = Conv(1, 10);
    c.WindowStartMs = 0.5;
    c.WindowEndMs = 0.51;
    TSchuss shot;
    EXPECT_FALSE(ConvertShot(r.v, r.i, r.g, c, shot));
    EXPECT_EQ(shot.MeasureIndex, -1);
    EXPECT_TRUE(std::isnan(shot.Current));
    EXPECT_TRUE(std::isnan(shot.Voltage));
    EXPECT_TRUE(std::isnan(shot.GateVoltage));
    EXPECT_EQ(shot.Points, 100);  // the waveform is still there to be drawn
}

TEST(ConvertShot, NoFrequencyOrNoSamplesConvertNothing)
{
    TRecord r(10);
    TSchuss shot;
    EXPECT_FALSE(ConvertShot(r.v, r.i, r.g, Conv(1, 0, 0), shot));
    EXPECT_TRUE(std::isnan(shot.Current));
    TRecord shortRecord(3);
    EXPECT_FALSE(ConvertShot(shortRecord.v, shortRecord.i, shortRecord.g, Conv(4), shot));
    EXPECT_EQ(shot.Points, 0);
}

// The measuring window: the 10 us beginning Messpunkt_Offset us before the
// end of the load pulse, whose duration counts in whole microseconds.
TEST(ShotConversion, MeasuringWindowBeforeTheEndOfTheLoadPulse)
{
    struct {
        double loadUs;
        int offsetUs;
        double startMs, endMs;
    } const cases[] = {
        {500, 20, 0.48, 0.49},
        {500.9, 20, 0.48, 0.49},
        {100, 0, 0.1, 0.11},
        {10, 30, -0.02, -0.01},
    };
    TActiveCalibration calibration;
    calibration.CurrentFullRange = 800;
    for (const auto& c : cases) {
        const TConversion conversion = ShotConversion(calibration, 3, c.loadUs, c.offsetUs);
        EXPECT_DOUBLE_EQ(conversion.WindowStartMs, c.startMs) << c.loadUs << " " << c.offsetUs;
        EXPECT_DOUBLE_EQ(conversion.WindowEndMs, c.endMs) << c.loadUs << " " << c.offsetUs;
        EXPECT_EQ(conversion.Oversampling, 3);
        EXPECT_EQ(conversion.Calibration.CurrentFullRange, 800);
    }
}

// The next read never goes into the record shown last, nor into one a view
// still holds; a record nobody else holds is used again.
TEST(ShotRecords, NextReadGoesIntoARecordNoViewHolds)
{
    TShotRecords records;
    EXPECT_EQ(records.Last(), nullptr);
    std::shared_ptr<TSchuss> shot = records.Free();
    const TSchuss* a = shot.get();
    records.SetLast(std::move(shot));
    shot = records.Free();
    const TSchuss* b = shot.get();
    EXPECT_NE(b, a);
    records.SetLast(std::move(shot));
    EXPECT_EQ(records.Free().get(), a);

    // A view keeps the record it showed (the hidden raw view, the chart while
    // its display flag keeps later shots out).
    const std::shared_ptr<const TSchuss> view = records.Last();
    records.SetLast(records.Free());
    EXPECT_EQ(records.Last().get(), a);
    shot = records.Free();
    EXPECT_NE(shot.get(), a);
    EXPECT_NE(shot.get(), b);
    EXPECT_EQ(view.get(), b);
}
