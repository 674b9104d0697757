#pragma once
// The highest sample frequency for a transfer mode and resolution.

#include <cstdint>

namespace qv7 {

constexpr std::uint8_t TransferBlock = 0;
constexpr std::uint8_t TransferStreaming = 1;

// The first entry of the frequency table: 50 MHz, 3.125 MHz and 195.3125 kHz
// for 12, 14 and 16 bits in block transfer, 10 kHz in streaming transfer. The
// table is looked up by the resolution's bits, so an instrument whose
// resolution list differs from 12, 14, 16 still gets the entry of its bits.
double MaxFrequencyFor(std::uint8_t transferMode, int resolutionBits);

}  // namespace qv7
