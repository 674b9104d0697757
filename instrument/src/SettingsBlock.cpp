#include "SettingsBlock.h"

namespace qv7 {

namespace {

void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

} // namespace

std::array<std::uint8_t, SettingsBlockSize> EncodeSettingsBlock(const TBlockSettings& s)
{
    std::array<std::uint8_t, SettingsBlockSize> b{};
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(s.PostSamples >> (8 * i));
    b[5] = s.ClockCode;
    Put16(&b[6], s.ClockCount);
    for (std::size_t i = 0; i < s.Trigger.Words.size(); ++i)
        Put16(&b[8 + 2 * i], s.Trigger.Words[i]);
    b[24] = s.Trigger.AndSource;
    b[25] = s.Trigger.OrSource;
    for (std::size_t i = 0; i < 4; ++i)
        b[26 + i] = s.Trigger.Kinds[i];
    b[30] = s.Trigger.External;
    b[31] = 2;
    b[32] = 0x0F;
    b[33] = s.ResolutionIndex;
    b[39] = s.ResolutionBits == 8 ? 2 : 4;
    return b;
}

} // namespace qv7
