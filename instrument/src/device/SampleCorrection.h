#pragma once
// The per-sample work of a block read: gain correction, quantisation to the
// resolution, clipping, the range flags of the auto ranging, and the
// conversion of sample words to volts.

#include <cstddef>
#include <cstdint>

namespace qv7 {

// Sample words are offset binary: 32768 is 0 V.
constexpr std::uint16_t ZeroVoltWord = 32768;

struct TCorrection {
    std::uint16_t Gain = 0;  // scales by (65536 + Gain) / 65536
    std::uint16_t OverloadUpper = 0xFFFF;
    std::uint16_t OverloadLower = 0;
    std::uint16_t SmallerRangeUpper = 0xFFFF;
    std::uint16_t SmallerRangeLower = 0;
    int ResolutionBits = 12;
};

// Overload: a sample beyond an overload limit. UnderRange: every sample within
// the limits of the next smaller range. Start a record with {false, true}.
struct TRangeFlags {
    bool Overload = false;
    bool UnderRange = true;
};

// The mask that clears the bits below the resolution (0xFFF0 at 12 bits).
std::uint16_t ResolutionMask(int bits);
// The largest positive corrected value, already masked (32752 at 12 bits).
std::int32_t FullScaleValue(int bits);

// Corrects count words in place and updates the flags.
void CorrectSamples(std::uint16_t* words, std::size_t count, const TCorrection& c, TRangeFlags& flags);

// volts[i] = (words[i] - 32768) * voltsPerStep.
void WordsToVolts(const std::uint16_t* words, double* volts, std::size_t count, double voltsPerStep);

}  // namespace qv7
