// Layout of a record: the defaults, spans that fit and spans that do not.
#include "tracer/core/AcquisitionGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace gx514;

namespace {

// An instrument whose frequencies are 50 MHz divided by a whole number up to
// 65536, the nearest of them taken for a request, as a divider-based sample
// clock does.
struct TDividerClock {
    std::vector<std::uint32_t> requests;
    std::uint32_t operator()(std::uint32_t hz)
    {
        requests.push_back(hz);
        if (hz == 0)
            return 0;
        const double divider = std::clamp(std::round(50e6 / hz), 1.0, 65536.0);
        return std::uint32_t(std::lround(50e6 / divider));
    }
};

}  // namespace

TEST(AcquisitionGeometry, LayoutAtAFrequency)
{
    // The record the program asked for of old: 500000 span samples at 50 MHz.
    const TGeometry g = GeometryAt(50000000, 10000000, 10);
    EXPECT_EQ(g.SpanSamples, 500000);
    EXPECT_EQ(g.PreTrigger, 50000);
    EXPECT_EQ(g.RecordLength, 600000);
    EXPECT_EQ(g.PostSamples, 550000);
}

TEST(AcquisitionGeometry, FitsTheRecordIntoTheInstrument)
{
    struct Case {
        const char* name;
        TGeometryRequest request;
        std::optional<TGeometry> expected;
    } cases[] = {
        // Defaults: 10 ms with 10 % pre-trigger needs 1.2 x f x 10 ms <= 131072,
        // so f <= 10.92 MHz; the highest offered below is 50 MHz / 5.
        {"defaults", {50000000, 50000000, 10000000, 10, 131072}, TGeometry{10000000, 100000, 10000, 120000, 110000}},
        // A span that fits at the requested frequency keeps it.
        {"fits as asked",
         {50000000, 50000000, 2000000, 10, 131072},
         TGeometry{50000000, 100000, 10000, 120000, 110000}},
        // No frequency named (a setting of 0): the highest on offer, then fitted.
        {"no frequency set", {0, 50000000, 10000000, 10, 131072}, TGeometry{10000000, 100000, 10000, 120000, 110000}},
        // A request above the maximum is limited to it first.
        {"above maximum", {90000000, 25000000, 1000000, 10, 131072}, TGeometry{25000000, 25000, 2500, 30000, 27500}},
        // Exactly full.
        {"exactly full", {50000000, 50000000, 2184533, 0, 109227}, TGeometry{50000000, 109227, 0, 109227, 109227}},
        // No pre-trigger: the span alone must fit.
        {"no pretrigger", {50000000, 50000000, 10000000, 0, 131072}, TGeometry{12500000, 125000, 0, 125000, 125000}},
        // An offset beyond 100 % counts as 100 %.
        {"offset above 100",
         {50000000, 50000000, 1000000, 250, 131072},
         TGeometry{25000000, 25000, 25000, 75000, 50000}},
        // A span longer than the slowest frequency (763 Hz) can hold: nothing.
        {"too long", {50000000, 50000000, 1000000000000LL, 10, 131072}, std::nullopt},
        // No span at all.
        {"no span", {50000000, 50000000, 0, 10, 131072}, std::nullopt},
        // An instrument without a maximum frequency (no instrument).
        {"no maximum", {50000000, 0, 10000000, 10, 131072}, std::nullopt},
    };
    for (const auto& c : cases) {
        TDividerClock clock;
        const auto g = FitGeometry(c.request, std::ref(clock));
        EXPECT_EQ(g, c.expected) << c.name;
        if (g) {
            EXPECT_LE(g->RecordLength, c.request.MaxRecordLength) << c.name;
        }
        EXPECT_LT(clock.requests.size(), 40u) << c.name;
    }
}

TEST(AcquisitionGeometry, FrequencyZeroIsNeverTaken)
{
    const auto g = FitGeometry({50000000, 50000000, 10000000, 10, 131072}, [](std::uint32_t) { return 0u; });
    EXPECT_FALSE(g);
}

TEST(AcquisitionGeometry, InstrumentThatRoundsUpIsAskedFurtherBelow)
{
    // Offers only 50, 25 and 12.5 MHz and 5 MHz, rounding every request up.
    std::vector<std::uint32_t> requests;
    const auto roundUp = [&](std::uint32_t hz) -> std::uint32_t {
        requests.push_back(hz);
        for (std::uint32_t f : {5000000u, 12500000u, 25000000u, 50000000u})
            if (hz <= f)
                return f;
        return 50000000u;
    };
    const auto g = FitGeometry({50000000, 50000000, 10000000, 10, 131072}, roundUp);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->SampleHz, 5000000u);
    EXPECT_EQ(g->RecordLength, 60000);
}
