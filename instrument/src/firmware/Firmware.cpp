#include "firmware/Firmware.h"

#include "base/Qv7Errors.h"
#include "firmware/IntelHexFile.h"
#include "usb/Qv7Commands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace qv7 {

std::string FirmwareFileName(int memoryVariant, int resolutionBits)
{
    // Rows by memory variant; this library always uses variant 0.
    static const char* const names[3][3] = {
        {"qv7.hex", "qv7r14.hex", "qv7r16.hex"},
        {"qv712256.hex", "qv714256.hex", "qv716256.hex"},
        {"qv712512.hex", "qv714512.hex", "qv716512.hex"},
    };
    if (memoryVariant < 0 || memoryVariant > 2)
        return {};
    switch (resolutionBits) {
    case 12: return names[memoryVariant][0];
    case 14: return names[memoryVariant][1];
    case 16: return names[memoryVariant][2];
    default: return {};
    }
}

std::vector<std::uint8_t> ReadFirmwareFile(const std::string& path, bool& hasRecords)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw EMissingHexFile("Missing file: " + path);
    std::ifstream text(path, std::ios::in | std::ios::binary);
    if (!text)
        throw EMissingHexFile("Missing file: " + path);
    std::vector<THexRecord> records;
    ReadIntelHexFile(text, records);
    hasRecords = !records.empty();
    return FirmwareImage(records);
}

bool DownloadFirmware(TUsbIo& usb, const std::uint8_t* image, std::size_t size)
{
    if (!usb.IsOpen())
        return false;
    if (size == 0)
        return true;
    const TShortPacket command = MakeShortPacket(CmdFirmwareDownload);
    bool ok = usb.WritePipe(PipeCommand, command.data(), static_cast<std::uint32_t>(command.size())) != 0;
    // Every piece goes out even after a failed one, as the device expects the
    // whole image after the command; the failure is reported at the end.
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = std::min(FirmwarePieceBytes, size - done);
        ok = usb.WritePipe(PipeFirmware, image + done, static_cast<std::uint32_t>(piece)) != 0 && ok;
        done += piece;
    }
    return ok;
}

bool LoadFirmware(TUsbIo& usb, IClock& clock, const std::string& folder, const std::string& fileName)
{
    bool hasRecords = false;
    const std::vector<std::uint8_t> image = ReadFirmwareFile(folder + fileName, hasRecords);
    // A file without data would leave a device that never runs: nothing to
    // download is a failed download.
    if (image.empty() || !DownloadFirmware(usb, image.data(), image.size()))
        return false;
    clock.SleepMs(FirmwareStartPauseMs);
    // The device may go away during the pause; until its removal notice has
    // run the channel still counts as open, so the start itself must have
    // gone through.
    return WriteRegister(usb, RegStatus, 1) && usb.IsOpen();
}

}  // namespace qv7
