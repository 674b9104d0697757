#include "SampleCorrection.h"

#include <algorithm>

namespace qv7 {

namespace {

int ClampBits(int bits)
{
    return std::clamp(bits, 1, 16);
}

}  // namespace

std::uint16_t ResolutionMask(int bits)
{
    return static_cast<std::uint16_t>(0xFFFFu << (16 - ClampBits(bits)));
}

std::int32_t FullScaleValue(int bits)
{
    return 32767 & ResolutionMask(bits);
}

void CorrectSamples(std::uint16_t* words, std::size_t count, const TCorrection& c, TRangeFlags& flags)
{
    const std::int64_t g = 65536 + static_cast<std::int64_t>(c.Gain);
    // Beyond +-limit the product no longer fits 32 bits; such samples clip.
    const std::int32_t limit = static_cast<std::int32_t>(2147483647 / g);
    const std::int32_t top = FullScaleValue(c.ResolutionBits);
    const std::uint16_t mask = ResolutionMask(c.ResolutionBits);
    bool overload = flags.Overload;
    bool underRange = flags.UnderRange;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t s = static_cast<std::int32_t>(words[i]) - 32768;
        std::uint16_t w;
        if (s > limit)
            w = static_cast<std::uint16_t>(top + 32768);
        else if (s < -limit)
            w = 0;
        else {
            // The high half of the product, an arithmetic shift.
            const std::int32_t scaled = static_cast<std::int32_t>((static_cast<std::int64_t>(s) * g) >> 16);
            w = static_cast<std::uint16_t>((static_cast<std::uint16_t>(scaled) & mask) ^ 0x8000u);
        }
        words[i] = w;
        if (w > c.OverloadUpper || w < c.OverloadLower) {
            overload = true;
            underRange = false;
        } else if (w > c.SmallerRangeUpper || w < c.SmallerRangeLower) {
            underRange = false;
        }
    }
    flags.Overload = overload;
    flags.UnderRange = underRange;
}

void WordsToVolts(const std::uint16_t* words, double* volts, std::size_t count, double voltsPerStep)
{
    for (std::size_t i = 0; i < count; ++i)
        volts[i] = (static_cast<int>(words[i]) - 32768) * voltsPerStep;
}

}  // namespace qv7
