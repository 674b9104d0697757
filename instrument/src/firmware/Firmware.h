#pragma once
// Firmware files and their download: every resolution has its own image, an
// Intel HEX file beside the library, sent after command 0x05 on pipe 1.

#include "base/Clock.h"
#include "usb/EzUsb.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv7 {

constexpr std::size_t FirmwarePieceBytes = 32768;
constexpr int FirmwareStartPauseMs = 100;

// The file for a memory variant (0, 1, 2) and a resolution in bits (12, 14,
// 16); empty when there is none.
std::string FirmwareFileName(int memoryVariant, int resolutionBits);

// Reads and joins the data records of a HEX file. Raises EMissingHexFile
// ("Missing file: " and the path) when it does not exist or cannot be read,
// and EConvertError for a malformed number.
std::vector<std::uint8_t> ReadFirmwareFile(const std::string& path, bool& hasRecords);

// Command 0x05, then the image on pipe 1 in pieces of at most 32768 bytes.
// Answers whether every transfer succeeded (true for an empty image, false on a
// closed channel).
bool DownloadFirmware(TUsbIo& usb, const std::uint8_t* image, std::size_t size);

// The whole load: file from the folder, download, 100 ms pause, register 4 := 1.
// Answers false when the download failed; raises as ReadFirmwareFile, before
// anything is sent.
bool LoadFirmware(TUsbIo& usb, IClock& clock, const std::string& folder, const std::string& fileName);

}  // namespace qv7
