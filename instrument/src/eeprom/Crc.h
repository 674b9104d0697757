#pragma once
// CRC-32/MPEG-2 (polynomial 0x04C11DB7, MSB first, no reflection, no final XOR),
// the checksum the EEPROM image carries.
#include <cstddef>
#include <cstdint>

namespace qv7 {

// The initial value every caller passes.
inline constexpr std::uint32_t kCrc32Init = 0xFFFFFFFFu;

// Continues crc over len bytes at data and answers the new value. data may be null when len is 0.
std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t len);

}  // namespace qv7
