#include "eeprom/Crc.h"

#include <array>

namespace qv7 {
namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7u;

std::array<std::uint32_t, 256> BuildTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ kPolynomial : value << 1;
        table[i] = value;
    }
    return table;
}

const std::array<std::uint32_t, 256>& Table()
{
    static const std::array<std::uint32_t, 256> table = BuildTable();  // built on first use
    return table;
}

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t len)
{
    const auto& table = Table();
    for (std::size_t i = 0; i < len; ++i)
        crc = table[((crc >> 24) ^ data[i]) & 0xFFu] ^ (crc << 8);
    return crc;
}

}  // namespace qv7
