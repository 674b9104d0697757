#include "instrument/src/eeprom/Crc.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string_view>
#include <vector>

namespace qv7 {
namespace {

std::uint32_t CrcOf(std::string_view text, std::uint32_t init = kCrc32Init)
{
    return Crc32Update(init, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Expected values from a bit-at-a-time CRC-32/MPEG-2 written separately (shift left, XOR
// 0x04C11DB7 when the top bit falls out), not from the table this unit builds.
TEST(Crc32, KnownAnswers)
{
    std::vector<std::uint8_t> ramp(256);
    std::iota(ramp.begin(), ramp.end(), 0);
    EXPECT_EQ(CrcOf("123456789"), 0x0376E6E7u);
    EXPECT_EQ(CrcOf("123456789", 0), 0x89A1897Fu);
    EXPECT_EQ(CrcOf(""), 0xFFFFFFFFu);
    EXPECT_EQ(CrcOf(std::string_view("\0", 1)), 0x4E08BFB4u);
    EXPECT_EQ(Crc32Update(kCrc32Init, ramp.data(), ramp.size()), 0x494A116Au);
    EXPECT_EQ(Crc32Update(kCrc32Init, nullptr, 0), kCrc32Init);
}

TEST(Crc32, ContinuesAcrossPieces)
{
    const std::string_view text = "123456789";
    for (std::size_t split = 0; split <= text.size(); ++split) {
        const std::uint32_t first = CrcOf(text.substr(0, split));
        EXPECT_EQ(CrcOf(text.substr(split), first), 0x0376E6E7u) << "split at " << split;
    }
}

}  // namespace
}  // namespace qv7
