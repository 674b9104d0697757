/*
 * Packs block acquisition settings into a fixed-size byte record. Multi-byte fields are stored low
 * byte first, and unset bytes stay zero.
 */
#include "SettingsBlock.h"

namespace qv7 {

void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    // 0x1234 is stored as 0x34 then 0x12.
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutTriggerFields(std::uint8_t* record, const TTriggerFields& t)
{
    for (std::size_t i = 0; i < t.Words.size(); ++i)
        Put16(&record[8 + 2 * i], t.Words[i]);
    record[24] = t.AndSource;
    record[25] = t.OrSource;
    for (std::size_t i = 0; i < t.Kinds.size(); ++i)
        record[26 + i] = t.Kinds[i];
    record[30] = t.External;
}

std::array<std::uint8_t, SettingsBlockSize> EncodeSettingsBlock(const TBlockSettings& s)
{
    std::array<std::uint8_t, SettingsBlockSize> b{};
    // PostSamples fills bytes 0 to 3, low byte first. Byte 4 stays zero.
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(s.PostSamples >> (8 * i));
    b[5] = s.ClockCode;
    Put16(&b[6], s.ClockCount);
    PutTriggerFields(b.data(), s.Trigger);
    b[31] = 2;
    b[32] = 0x0F;
    b[33] = s.ResolutionIndex;
    // Any resolution other than 8 bits writes 4.
    b[39] = s.ResolutionBits == 8 ? 2 : 4;
    return b;
}

} // namespace qv7
