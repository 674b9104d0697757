#include "tracer/core/AcquisitionGeometry.h"

#include "tracer/core/MainSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gx514 {

TAcquisitionSettings ReadAcquisitionSettings()
{
    TMainSettings s;
    ReadKeys(s, TKeyGroup::Acquisition, TKeyGroup::Acquisition);
    return s.Acquisition;
}

TGeometry GeometryAt(std::uint32_t sampleHz, std::int64_t sampleTimeNs, int triggerOffsetPercent)
{
    TGeometry g;
    g.SampleHz = sampleHz;
    if (sampleHz == 0 || sampleTimeNs <= 0)
        return g;
    const int offset = std::clamp(triggerOffsetPercent, 0, 100);
    // span / period, period = 1e9 / f ns
    g.SpanSamples = std::int64_t(std::nearbyint(double(sampleTimeNs) * double(sampleHz) / 1e9));
    g.PreTrigger = std::int64_t(std::nearbyint(double(g.SpanSamples) * offset / 100.0));
    g.RecordLength = g.SpanSamples + 2 * g.PreTrigger;
    g.PostSamples = g.SpanSamples + g.PreTrigger;
    return g;
}

std::optional<TGeometry> FitGeometry(const TGeometryRequest& r,
                                     const std::function<std::uint32_t(std::uint32_t)>& setFrequency)
{
    if (r.MaxSampleHz == 0 || r.MaxRecordLength <= 0 || r.SampleTimeNs <= 0)
        return std::nullopt;
    const auto fits = [&](const TGeometry& g) { return g.SpanSamples >= 1 && g.RecordLength <= r.MaxRecordLength; };

    std::uint32_t request = r.RequestedHz == 0 ? r.MaxSampleHz : std::min(r.RequestedHz, r.MaxSampleHz);
    std::uint32_t lastObtained = 0;
    double step = 0;
    // Every round asks for less than the round before, so the loop ends; the
    // bound only guards against an instrument that answers at random.
    for (int round = 0; round < 200 && request > 0; ++round) {
        const std::uint32_t obtained = setFrequency(request);
        if (obtained == 0)
            return std::nullopt;
        const TGeometry g = GeometryAt(obtained, r.SampleTimeNs, r.TriggerOffsetPercent);
        if (fits(g))
            return g;
        if (g.SpanSamples < 1)
            return std::nullopt;  // too slow for a single sample already; lower only makes it worse
        double next;
        if (lastObtained != 0 && obtained >= lastObtained) {
            // The instrument rounded back up to a frequency that does not fit:
            // ask further below, twice as far each time.
            step = step == 0 ? std::max(1.0, double(lastObtained) / 1024) : step * 2;
            next = double(request) - step;
        } else {
            // The frequency at which the record would just fit, and below what was obtained.
            next = std::min(std::floor(double(obtained) * double(r.MaxRecordLength) / double(g.RecordLength)),
                            double(obtained) - 1);
            lastObtained = obtained;
            step = 0;
        }
        request = std::uint32_t(std::max(0.0, next));
    }
    return std::nullopt;
}

}  // namespace gx514
