/*
 * Writes the settings records little-endian at fixed offsets. PutTriggerFields serves both this
 * block and the streaming record, so its layout must match both.
 */
#include "device/SettingsBlock.h"

#include "base/ByteOrder.h"

namespace qv7 {

void PutTriggerFields(std::uint8_t* record, const TTriggerFields& t)
{
    for (std::size_t i = 0; i < t.Words.size(); ++i)
        PutLe16(&record[8 + 2 * i], t.Words[i]);
    record[24] = t.AndSource;
    record[25] = t.OrSource;
    for (std::size_t i = 0; i < t.Kinds.size(); ++i)
        record[26 + i] = t.Kinds[i];
    record[30] = t.External;
}

std::array<std::uint8_t, SettingsBlockSize> EncodeSettingsBlock(const TBlockSettings& s)
{
    // Bytes that are never written, such as 4 and 34 to 38, stay zero.
    std::array<std::uint8_t, SettingsBlockSize> b{};
    PutLe32(&b[0], s.PostSamples);
    b[5] = s.ClockCode;
    PutLe16(&b[6], s.ClockCount);
    PutTriggerFields(b.data(), s.Trigger);
    b[31] = 2;
    b[32] = 0x0F;
    b[33] = s.ResolutionIndex;
    // Only 8 bits gives 2; any other resolution gives 4.
    b[39] = s.ResolutionBits == 8 ? 2 : 4;
    return b;
}

}  // namespace qv7
