#pragma once
// Enumerations shared by the parts of the instrument library.

#include <cstdint>

namespace qv7 {

enum class TTrigSource : std::uint8_t {
    tsCh1,
    tsCh2,
    tsCh3,
    tsCh4,
    tsExternal,
    tsAnaExt,
    tsAnd,
    tsOr,
    tsXor,
    tsNoTrig,
    tsNeverTrig,
    tsPxiExt,
    tsGenStart,
    tsGenStop,
    tsGenNew,
    tsUnknown
};

// Ordinals 0-15 are the bit set of channels 1-4; mXY uses channels 1 and 2.
enum class TMeasureMode : std::uint8_t {
    mNone,
    mCh1,
    mCh2,
    mCh12,
    mCh3,
    mCh13,
    mCh23,
    mCh123,
    mCh4,
    mCh14,
    mCh24,
    mCh124,
    mCh34,
    mCh134,
    mCh234,
    mCh1234,
    mXY
};

enum class TAcquisitionMode : std::uint8_t { amContinuous, amHold, amOneShot };

// Kind codes of the two models.
constexpr std::uint8_t KindSingleEnded = 22;
constexpr std::uint8_t KindDifferential = 23;

}  // namespace qv7
