#pragma once
// The sample correction as one sample at a time with a branch per case: what
// the record's correction must give, word for word and flag for flag. The
// tests compare the library's correction with it, and the acquisition
// benchmark measures it beside the library's as the former fetch did it.

#include "instrument/src/device/SampleCorrection.h"

#include <cstddef>
#include <cstdint>

namespace qv7 {

inline void CorrectSamplesOneByOne(std::uint16_t* words, std::size_t count, const TCorrection& c, TRangeFlags& flags)
{
    const std::int64_t g = 65536 + static_cast<std::int64_t>(c.Gain);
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
        else
            w = static_cast<std::uint16_t>(
                (static_cast<std::uint16_t>((static_cast<std::int64_t>(s) * g) >> 16) & mask) ^ 0x8000u);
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

}  // namespace qv7
