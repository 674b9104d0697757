#pragma once
// The 40-byte payload of the acquisition settings command (0x0D) that arms a
// block measurement.

#include <array>
#include <cstdint>

namespace qv7 {

// The trigger part, from offset 8 to offset 30 of the block.
struct TTriggerFields {
    // Word 1 and word 2 of channels 1-4, in that order.
    std::array<std::uint16_t, 8> Words{};
    std::uint8_t AndSource = 0;
    std::uint8_t OrSource = 0;
    std::array<std::uint8_t, 4> Kinds{};
    std::uint8_t External = 2;
};

struct TBlockSettings {
    std::uint32_t PostSamples = 0;
    std::uint8_t ClockCode = 0;  // bit 0: external clock
    std::uint16_t ClockCount = 0;
    TTriggerFields Trigger;
    std::uint8_t ResolutionIndex = 0;
    int ResolutionBits = 12;
};

constexpr std::size_t SettingsBlockSize = 40;

// The trigger part at offsets 8 to 30, the same in the block and the streaming settings.
void PutTriggerFields(std::uint8_t* record, const TTriggerFields& t);

std::array<std::uint8_t, SettingsBlockSize> EncodeSettingsBlock(const TBlockSettings& s);

}  // namespace qv7
