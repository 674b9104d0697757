#include "device/SampleCorrection.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if !defined(__SSE2__)
namespace {

// Eight samples at a time, in the vector registers every ARM64 host has; GCC
// and Clang both build these.
using TWords8 = std::uint16_t __attribute__((vector_size(16)));
using TSigned8 = std::int16_t __attribute__((vector_size(16)));
using TWide8 = std::int32_t __attribute__((vector_size(32)));

}  // namespace
#endif

// The high half of s * (65536 + gain) is s + s * gain / 65536 rounded down;
// with the gain taken as a signed 16-bit value gs (gain - 65536 from 0x8000
// on) it is s + (s when gain >= 0x8000) + the high half of s * gs, a 16-bit
// product. For a sample within +-limit the sum fits 16 bits; beyond it the
// sample clips, whatever the sum. So every sample takes the same steps, with
// selects instead of branches, and eight go through at once.
void CorrectSamples(std::uint16_t* words, std::size_t count, const TCorrection& c, TRangeFlags& flags)
{
    const std::int32_t g = 65536 + static_cast<std::int32_t>(c.Gain);
    // Beyond +-limit the product no longer fits 32 bits; such samples clip.
    const auto limit = static_cast<std::int16_t>(2147483647 / g);
    const auto lowest = static_cast<std::int16_t>(-limit);
    const std::int32_t gs = static_cast<std::int16_t>(c.Gain);
    const std::uint16_t twice = c.Gain >= 0x8000 ? 0xFFFF : 0;
    const auto top = static_cast<std::uint16_t>(FullScaleValue(c.ResolutionBits));
    const std::uint16_t mask = ResolutionMask(c.ResolutionBits);
    const std::uint16_t overloadUpper = c.OverloadUpper;
    const std::uint16_t overloadLower = c.OverloadLower;
    const std::uint16_t smallerUpper = c.SmallerRangeUpper;
    const std::uint16_t smallerLower = c.SmallerRangeLower;

    std::uint16_t beyondOverload = 0;
    std::uint16_t beyondSmaller = 0;
    const std::size_t whole = count / 8 * 8;
#if defined(__SSE2__)
    // The same sum in saturating 16-bit steps: s plus the high half of s * gs
    // never overflows when the gain doubles (the two have opposite signs), and
    // a sum beyond 16 bits is one beyond +-limit, which saturates to the word
    // the clipping gives once the resolution's mask is applied. The flags need
    // only the smallest and the largest corrected word.
    if (whole > 0) {
        const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i gain16 = _mm_set1_epi16(static_cast<short>(gs));
        const __m128i doubling = _mm_set1_epi16(static_cast<short>(twice));
        const __m128i keep = _mm_set1_epi16(static_cast<short>(mask));
        __m128i least = _mm_set1_epi16(32767);
        __m128i most = _mm_set1_epi16(-32768);
        for (std::size_t i = 0; i < whole; i += 8) {
            auto* at = reinterpret_cast<__m128i*>(words + i);
            const __m128i s = _mm_xor_si128(_mm_loadu_si128(at), flip);
            __m128i v = _mm_adds_epi16(s, _mm_mulhi_epi16(s, gain16));
            v = _mm_and_si128(_mm_adds_epi16(v, _mm_and_si128(s, doubling)), keep);
            least = _mm_min_epi16(least, v);
            most = _mm_max_epi16(most, v);
            _mm_storeu_si128(at, _mm_xor_si128(v, flip));
        }
        alignas(16) std::int16_t lows[8];
        alignas(16) std::int16_t highs[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), least);
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), most);
        const auto low = static_cast<std::uint16_t>(*std::min_element(lows, lows + 8) ^ 0x8000);
        const auto high = static_cast<std::uint16_t>(*std::max_element(highs, highs + 8) ^ 0x8000);
        beyondOverload = (high > overloadUpper) | (low < overloadLower);
        beyondSmaller = beyondOverload | (high > smallerUpper) | (low < smallerLower);
    }
#else
    TWords8 beyondOverload8 = {};
    TWords8 beyondSmaller8 = {};
    for (std::size_t i = 0; i < whole; i += 8) {
        TWords8 word;
        std::memcpy(&word, words + i, sizeof word);
        const auto s = reinterpret_cast<TSigned8>(word ^ 0x8000);
        const auto high = __builtin_convertvector((__builtin_convertvector(s, TWide8) * gs) >> 16, TSigned8);
        const auto u = reinterpret_cast<TWords8>(s);
        TWords8 v = (u + (u & twice) + reinterpret_cast<TWords8>(high)) & mask;
        const auto above = reinterpret_cast<TWords8>(s > limit);
        const auto below = reinterpret_cast<TWords8>(s < lowest);
        v = (v & ~above) | (above & top);
        v = (v & ~below) | (below & std::uint16_t{0x8000});
        const TWords8 w = v ^ 0x8000;
        std::memcpy(words + i, &w, sizeof w);
        const auto over = reinterpret_cast<TWords8>(w > overloadUpper) | reinterpret_cast<TWords8>(w < overloadLower);
        beyondOverload8 |= over;
        beyondSmaller8 |=
            over | reinterpret_cast<TWords8>(w > smallerUpper) | reinterpret_cast<TWords8>(w < smallerLower);
    }
    for (int k = 0; k < 8; ++k) {
        beyondOverload |= beyondOverload8[k];
        beyondSmaller |= beyondSmaller8[k];
    }
#endif
    // The same steps one sample at a time for the rest.
    for (std::size_t i = whole; i < count; ++i) {
        const auto s = static_cast<std::int16_t>(words[i] ^ 0x8000u);
        const auto high = static_cast<std::uint16_t>((s * gs) >> 16);
        const auto u = static_cast<std::uint16_t>(s);
        auto v = static_cast<std::uint16_t>((u + (u & twice) + high) & mask);
        v = s > limit ? top : v;
        v = s < lowest ? std::uint16_t{0x8000} : v;
        const auto w = static_cast<std::uint16_t>(v ^ 0x8000u);
        words[i] = w;
        const bool over = (w > overloadUpper) | (w < overloadLower);
        beyondOverload |= over;
        beyondSmaller |= over | (w > smallerUpper) | (w < smallerLower);
    }
    flags.Overload = flags.Overload || beyondOverload != 0;
    flags.UnderRange = flags.UnderRange && beyondSmaller == 0;
}

void WordsToVolts(const std::uint16_t* words, double* volts, std::size_t count, double voltsPerStep)
{
    // Blocks of a fixed eight, which the compiler turns into vector steps at
    // -O2 (a loop of unknown length it leaves one value at a time).
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (std::size_t k = 0; k < 8; ++k)
            volts[i + k] = (static_cast<int>(words[i + k]) - 32768) * voltsPerStep;
    for (; i < count; ++i)
        volts[i] = (static_cast<int>(words[i]) - 32768) * voltsPerStep;
}

}  // namespace qv7
