#pragma once
// The cipher of the EEPROM image: Blowfish keyed with the RIPEMD-256 digest of a short
// password, with a feedback chaining of its own and a keystream rule for a short tail.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv7 {

// Compiled-in password (capital letter, small letter, digit); the setting below overrides it.
inline constexpr const char* kDefaultEepromPassword = "Qv7";
// Environment variable that holds the password when set and not empty.
inline constexpr const char* kEepromPasswordVariable = "QV7_EEPROM_PASSWORD";

// The password in effect: the environment setting when present, else the compiled-in default.
std::string EepromPassword();

// One cipher run over one image region. The feedback register starts at the initial vector
// (the encryption of eight 0xFF bytes) when the object is created and again after Reset;
// successive Encrypt/Decrypt calls continue the chain, so use one object per region.
class TEepromCipher {
public:
    explicit TEepromCipher(std::string_view password);
    ~TEepromCipher();
    TEepromCipher(const TEepromCipher&) = delete;
    TEepromCipher& operator=(const TEepromCipher&) = delete;

    // Both work in place. A length that is not a multiple of 8 ends with the tail rule,
    // after which the chain should not be continued.
    void Encrypt(std::uint8_t* data, std::size_t len);
    void Decrypt(std::uint8_t* data, std::size_t len);
    void Reset();

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// Convenience: a fresh cipher over one whole region.
void EncipherRegion(std::uint8_t* data, std::size_t len, std::string_view password);
void DecipherRegion(std::uint8_t* data, std::size_t len, std::string_view password);

}  // namespace qv7
