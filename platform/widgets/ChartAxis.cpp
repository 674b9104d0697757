/*
 * Places axis labels and maps axis values to pixels for the chart's axes. AxisLabelValues widens
 * the increment until neighbouring labels are far enough apart, then walks the whole-number
 * multiples of that step across the range. TAxisScale keeps only the minimum, its pixel and a
 * pixels-per-unit factor for its inline conversions.
 */
#include "platform/widgets/ChartAxis.h"

#include <cmath>

namespace platform {

std::vector<double> AxisLabelValues(double minimum, double maximum, double increment, double lengthPixels,
                                    double minSpacing)
{
    std::vector<double> values;
    const double range = maximum - minimum;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(range > 0.0) || !(lengthPixels > 0.0))
        return values;
    if (!(increment > 0.0) || !std::isfinite(increment))
        increment = range / 10.0;

    // Thin to every n-th multiple; also keeps a tiny increment from asking
    // for millions of labels.
    const double pixelsPerStep = increment * lengthPixels / range;
    const double spacing = std::max(minSpacing, 1.0);
    double step = increment;
    // Example: increment 0.5 over a range of 10 on 200 pixels gives 10 pixels per step; with a
    // spacing of 25 the step becomes 0.5 × ceil(2.5) = 1.5.
    if (pixelsPerStep < spacing)
        step = increment * std::ceil(spacing / pixelsPerStep);
    if (!std::isfinite(step) || range / step > 10000.0)
        return values;

    const double tolerance = increment * 1e-6;
    // Counting by whole multiples k rather than adding the step repeatedly keeps rounding error
    // from piling up along the axis.
    const double first = std::ceil((minimum - tolerance) / step);
    const double last = std::floor((maximum + tolerance) / step);
    for (double k = first; k <= last; k += 1.0) {
        double v = k * step;
        if (std::fabs(v) < tolerance)
            v = 0.0;
        values.push_back(v);
    }
    return values;
}

TAxisScale::TAxisScale(double minimum, double maximum, double fromPixel, double toPixel)
    : min_(minimum), from_(fromPixel)
{
    const double range = maximum - minimum;
    // A zero, negative or non-finite range gives factor 0, so every value maps to fromPixel and
    // ToValue answers the minimum.
    factor_ = range > 0.0 && std::isfinite(range) ? (toPixel - fromPixel) / range : 0.0;
}

}  // namespace platform
