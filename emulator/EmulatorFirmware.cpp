/*
 * Builds the emulator's firmware image, checks one, and turns an image into Intel HEX text. The
 * build writes the header, fills the body with bytes from a generator seeded by the resolution,
 * and appends a CRC over everything before it; the check reverses each step and refuses the image
 * on any mismatch.
 */
#include "emulator/EmulatorFirmware.h"

#include "emulator/EmulatorByteOrder.h"
#include "instrument/src/eeprom/Crc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv7emu {

namespace {

constexpr char Magic[8] = {'Q', 'V', '7', 'E', 'M', 'U', 'F', 'W'};
constexpr std::size_t HeaderBytes = 16;

}  // namespace

std::vector<std::uint8_t> BuildEmulatorFirmware(int resolutionBits, std::size_t bodyBytes)
{
    std::vector<std::uint8_t> image(HeaderBytes + bodyBytes + 4, 0);
    std::memcpy(image.data(), Magic, sizeof Magic);
    image[8] = 1;
    image[9] = static_cast<std::uint8_t>(resolutionBits);
    PutLe32(image.data() + 12, static_cast<std::uint32_t>(bodyBytes));
    // The seed mixes in the resolution, so the same resolution and body length always give the
    // same bytes.
    std::uint32_t x = 0x9E3779B9u ^ static_cast<std::uint32_t>(resolutionBits);
    for (std::size_t i = 0; i < bodyBytes; ++i) {
        x = x * 1664525u + 1013904223u;
        image[HeaderBytes + i] = static_cast<std::uint8_t>(x >> 24);
    }
    PutLe32(image.data() + HeaderBytes + bodyBytes,
            qv7::Crc32Update(qv7::kCrc32Init, image.data(), HeaderBytes + bodyBytes));
    return image;
}

std::optional<int> EmulatorFirmwareResolution(const std::vector<std::uint8_t>& image)
{
    // Only the format byte is checked beyond the magic; bytes 10 and 11 are not looked at.
    if (image.size() < HeaderBytes + 4 || std::memcmp(image.data(), Magic, sizeof Magic) != 0 || image[8] != 1)
        return std::nullopt;
    const std::size_t body = GetLe32(image.data() + 12);
    // The stored length must account for every byte between header and CRC, so an image with extra
    // or missing bytes is refused. The subtraction cannot wrap because the size check above runs
    // first.
    if (body != image.size() - HeaderBytes - 4)
        return std::nullopt;
    if (GetLe32(image.data() + HeaderBytes + body) !=
        qv7::Crc32Update(qv7::kCrc32Init, image.data(), HeaderBytes + body))
        return std::nullopt;
    return image[9];
}

std::string ToIntelHex(const std::vector<std::uint8_t>& image)
{
    std::string text;
    char line[80];
    for (std::size_t at = 0; at < image.size(); at += 16) {
        if (at % 0x10000 == 0 && at != 0) {
            const unsigned upper = static_cast<unsigned>(at >> 16);
            // Checksum of the record bytes 02, 00, 00, 04 and the two address bytes. For at =
            // 0x10000, upper is 1 and the sum is 0x100 - 7 = 0xF9, giving ":020000040001F9".
            const unsigned sum = (0x100 - ((2 + 4 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF;
            std::snprintf(line, sizeof line, ":02000004%04X%02X\n", upper, sum);
            text += line;
        }
        const std::size_t n = std::min<std::size_t>(16, image.size() - at);
        const unsigned address = static_cast<unsigned>(at & 0xFFFF);
        unsigned sum = static_cast<unsigned>(n) + (address >> 8) + (address & 0xFF);
        std::snprintf(line, sizeof line, ":%02X%04X00", static_cast<unsigned>(n), address);
        text += line;
        for (std::size_t i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "%02X", image[at + i]);
            text += line;
            sum += image[at + i];
        }
        // The record type 00 adds nothing, so the sum holds count, address and data only.
        std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    text += ":00000001FF\n";
    return text;
}

}  // namespace qv7emu
