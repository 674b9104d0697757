#include "instrument/src/eeprom/EepromCipher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <vector>

namespace qv7 {
namespace {

std::vector<std::uint8_t> Ramp(std::size_t n, std::uint8_t start = 0)
{
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

// Expected bytes computed by a separate Python program written for this purpose: Blowfish with its
// P-array and S-boxes generated from the hexadecimal digits of pi (checked against the published
// vectors 0000000000000000/0000000000000000 -> 4EF997456198DD78 and "abcdefghijklmnopqrstuvwxyz"/
// "BLOWFISH" -> 324ED0FEF413A203), RIPEMD-256 (checked against the published digests of "" and
// "abc"), key = RIPEMD-256("Qv7"), vector = E(FF x 8), then per full block X = E(P ^ F), F ^= X,
// and for the tail K = E(F), bytes ^= K. Plain text: bytes 00..14 (two blocks and a 5-byte tail).
TEST(EepromCipher, KnownAnswer)
{
    const std::vector<std::uint8_t> expected = {0xf2, 0xee, 0xf3, 0x18, 0xdd, 0x63, 0x58, 0x49, 0xf0, 0xeb, 0x86,
                                                0xf6, 0xcf, 0x37, 0xab, 0x82, 0xf6, 0x7e, 0xfc, 0xd4, 0xaf};
    auto data = Ramp(21);
    EncipherRegion(data.data(), data.size(), "Qv7");
    EXPECT_EQ(data, expected);
    DecipherRegion(data.data(), data.size(), "Qv7");
    EXPECT_EQ(data, Ramp(21));
}

TEST(EepromCipher, RoundTripForEveryTailLength)
{
    for (std::size_t len = 0; len <= 17; ++len) {
        const auto plain = Ramp(len, 0x40);
        auto data = plain;
        EncipherRegion(data.data(), data.size(), kDefaultEepromPassword);
        if (len > 0) {
            EXPECT_NE(data, plain) << len;
        }
        DecipherRegion(data.data(), data.size(), kDefaultEepromPassword);
        EXPECT_EQ(data, plain) << len;
    }
}

TEST(EepromCipher, TailIsAKeystreamOverTheFeedback)
{
    // 13 bytes: one block, then 5 tail bytes that are XOR-ed with E(F). Flipping a tail bit
    // therefore flips exactly that cipher bit, and leaves the full block alone.
    auto a = Ramp(13);
    auto b = Ramp(13);
    b[10] ^= 0x04;
    EncipherRegion(a.data(), a.size(), "Qv7");
    EncipherRegion(b.data(), b.size(), "Qv7");
    for (std::size_t i = 0; i < 13; ++i)
        EXPECT_EQ(a[i] ^ b[i], i == 10 ? 0x04 : 0x00) << i;
}

TEST(EepromCipher, ChainCarriesIntoLaterBlocksAndResetRestartsIt)
{
    TEepromCipher cipher("Qv7");
    auto whole = Ramp(24);
    cipher.Encrypt(whole.data(), whole.size());

    // Encrypting piecewise continues the chain; after Reset it starts from the vector again.
    cipher.Reset();
    auto pieces = Ramp(24);
    cipher.Encrypt(pieces.data(), 8);
    cipher.Encrypt(pieces.data() + 8, 16);
    EXPECT_EQ(pieces, whole);

    // Equal plain blocks give different cipher blocks: the feedback moves on.
    std::vector<std::uint8_t> same(16, 0x5A);
    cipher.Reset();
    cipher.Encrypt(same.data(), same.size());
    EXPECT_FALSE(std::equal(same.begin(), same.begin() + 8, same.begin() + 8));
}

TEST(EepromCipher, PasswordChangesTheCipherAndComesFromTheSetting)
{
    auto a = Ramp(16);
    auto b = Ramp(16);
    EncipherRegion(a.data(), a.size(), "Qv7");
    EncipherRegion(b.data(), b.size(), "Qv8");
    EXPECT_NE(a, b);

    ::unsetenv(kEepromPasswordVariable);
    EXPECT_EQ(EepromPassword(), kDefaultEepromPassword);
    ::setenv(kEepromPasswordVariable, "Xy3", 1);
    EXPECT_EQ(EepromPassword(), "Xy3");
    ::setenv(kEepromPasswordVariable, "", 1);
    EXPECT_EQ(EepromPassword(), kDefaultEepromPassword);
    ::unsetenv(kEepromPasswordVariable);
}

}  // namespace
}  // namespace qv7
