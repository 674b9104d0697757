#pragma once
// The firmware the emulated oscilloscope accepts: a small image that names the
// resolution it runs at and carries a CRC, shipped as Intel HEX files (one per
// resolution) beside the library.
//
//   0  "QV7EMUFW"
//   8  format (1)
//   9  resolution in bits
//   10 two zero bytes
//   12 length L of the body (u32 LE)
//   16 L body bytes
//   16+L CRC-32/MPEG-2 of everything before it (u32 LE)

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv7emu {

std::vector<std::uint8_t> BuildEmulatorFirmware(int resolutionBits, std::size_t bodyBytes = 960);

// The resolution the image runs at, or nothing when it is not a whole, intact image.
std::optional<int> EmulatorFirmwareResolution(const std::vector<std::uint8_t>& image);

// Intel HEX text of an image: data records of 16 bytes, an extended linear
// address record every 64 KiB, the end-of-file record.
std::string ToIntelHex(const std::vector<std::uint8_t>& image);

}  // namespace qv7emu
