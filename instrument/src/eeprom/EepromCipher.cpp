/*
 * Derives a Blowfish key from the RIPEMD-256 digest of a password and runs an in-place chained
 * cipher over byte regions. TImpl holds both Blowfish directions, the initial vector and the
 * feedback register. Every Encrypt and Decrypt call on one TEepromCipher shares that feedback, and
 * Reset copies the initial vector back into it. Whole 8-byte blocks are chained through the
 * feedback, and leftover bytes go through Tail. EncipherRegion and DecipherRegion build a fresh
 * cipher, so each call starts from the initial vector.
 */
#include "eeprom/EepromCipher.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/ripemd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace qv7 {

std::string EepromPassword()
{
    const char* value = std::getenv(kEepromPasswordVariable);
    // An unset variable and an empty one both fall back to the compiled-in password.
    if (value != nullptr && *value != '\0')
        return value;
    return kDefaultEepromPassword;
}

namespace {
constexpr std::size_t kBlock = 8;
using TBlock = std::array<std::uint8_t, kBlock>;
}  // namespace

struct TEepromCipher::TImpl {
    CryptoPP::BlowfishEncryption encryption;
    CryptoPP::BlowfishDecryption decryption;
    TBlock initialVector{};
    TBlock feedback{};

    explicit TImpl(std::string_view password)
    {
        std::array<CryptoPP::byte, CryptoPP::RIPEMD256::DIGESTSIZE> key{};
        CryptoPP::RIPEMD256 hash;
        hash.CalculateDigest(key.data(), reinterpret_cast<const CryptoPP::byte*>(password.data()), password.size());
        // Blowfish takes up to 56 key bytes, so the whole 32-byte digest is the key.
        encryption.SetKey(key.data(), key.size());
        decryption.SetKey(key.data(), key.size());
        TBlock ones;
        ones.fill(0xFF);
        encryption.ProcessBlock(ones.data(), initialVector.data());
        // Feedback starts equal to the initial vector, so a new object behaves the same as one
        // that has just been Reset.
        feedback = initialVector;
    }

    // The last 1..7 bytes get a keystream derived from the feedback, the same in both directions.
    void Tail(std::uint8_t* data, std::size_t len)
    {
        TBlock keystream;
        encryption.ProcessBlock(feedback.data(), keystream.data());
        for (std::size_t i = 0; i < len; ++i)
            data[i] ^= keystream[i];
        for (std::size_t i = 0; i < kBlock; ++i)
            feedback[i] ^= keystream[i];
    }
};

TEepromCipher::TEepromCipher(std::string_view password) : impl_(std::make_unique<TImpl>(password)) {}
TEepromCipher::~TEepromCipher() = default;

void TEepromCipher::Reset()
{
    impl_->feedback = impl_->initialVector;
}

void TEepromCipher::Encrypt(std::uint8_t* data, std::size_t len)
{
    TImpl& c = *impl_;
    std::size_t pos = 0;
    // pos only advances while at least 8 bytes remain, so len - pos never wraps. For example, len
    // 13 runs one block at pos 0, leaves pos at 8 and sends the last 5 bytes to Tail, while len 0
    // changes neither the data nor the feedback.
    for (; len - pos >= kBlock; pos += kBlock) {
        TBlock block;
        for (std::size_t i = 0; i < kBlock; ++i)
            block[i] = data[pos + i] ^ c.feedback[i];
        c.encryption.ProcessBlock(block.data(), data + pos);
        // The feedback after a block is the cipher block XOR the previous feedback.
        for (std::size_t i = 0; i < kBlock; ++i)
            c.feedback[i] ^= data[pos + i];
    }
    if (pos < len)
        c.Tail(data + pos, len - pos);
}

void TEepromCipher::Decrypt(std::uint8_t* data, std::size_t len)
{
    TImpl& c = *impl_;
    std::size_t pos = 0;
    for (; len - pos >= kBlock; pos += kBlock) {
        TBlock cipherBlock;
        // The cipher block is copied first because decryption overwrites it in place, and the
        // feedback update below still needs it.
        std::copy(data + pos, data + pos + kBlock, cipherBlock.begin());
        c.decryption.ProcessBlock(cipherBlock.data(), data + pos);
        for (std::size_t i = 0; i < kBlock; ++i) {
            data[pos + i] ^= c.feedback[i];
            // This is the same update Encrypt makes after a block, so both directions stay in step
            // block for block.
            c.feedback[i] ^= cipherBlock[i];
        }
    }
    if (pos < len)
        c.Tail(data + pos, len - pos);
}

void EncipherRegion(std::uint8_t* data, std::size_t len, std::string_view password)
{
    TEepromCipher(password).Encrypt(data, len);
}

void DecipherRegion(std::uint8_t* data, std::size_t len, std::string_view password)
{
    TEepromCipher(password).Decrypt(data, len);
}

}  // namespace qv7
