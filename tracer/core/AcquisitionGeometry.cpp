#include "tracer/core/AcquisitionGeometry.h"

#include "applib/ZVLIB_INI.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gx514 {

TAcquisitionSettings ReadAcquisitionSettings()
{
    const QString s = QStringLiteral("Betriebsart");
    TAcquisitionSettings a;
    // Each number within what the acquisition can use: the pre-trigger in
    // percent of the span, positive times and rates, the scope setup's
    // oversampling, a measuring point within a second of the load pulse's end
    // (us; beyond the record it gives a shot without measuring point). The
    // 8-bit settings are kept in 8 bits.
    constexpr int Max = std::numeric_limits<int>::max();
    a.TriggerOffset = zv::ReadSettingIntInRange(s, QStringLiteral("TriggerOffset"), a.TriggerOffset, 0, 100);
    a.TriggerMode = std::uint8_t(zv::ReadSettingInt(s, QStringLiteral("TriggerMode"), a.TriggerMode));
    a.Triggersource = std::uint8_t(zv::ReadSettingInt(s, QStringLiteral("Triggersource"), a.Triggersource));
    a.ADCResolution = std::uint8_t(zv::ReadSettingInt(s, QStringLiteral("ADCResolution"), a.ADCResolution));
    a.SampleTime_ns = zv::ReadSettingIntInRange(s, QStringLiteral("SampleTime_ns"), a.SampleTime_ns, 1, Max);
    zv::ReadSettingFloat(s, QStringLiteral("SampleTimeFaktor"), 1.6);  // kept in the file, no effect
    // Unsigned, as the instrument takes it: 0 asks for the highest frequency
    // on offer, and a negative number is one above every instrument's highest.
    a.Samplerate_Hz = std::uint32_t(zv::ReadSettingInt(s, QStringLiteral("Samplerate_Hz"), int(a.Samplerate_Hz)));
    a.Oversampling = zv::ReadSettingIntInRange(s, QStringLiteral("Oversampling"), a.Oversampling, 1, 10);
    a.Messpunkt_Offset =
        zv::ReadSettingIntInRange(s, QStringLiteral("Messpunkt_Offset"), a.Messpunkt_Offset, -1000000, 1000000);
    return a;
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
