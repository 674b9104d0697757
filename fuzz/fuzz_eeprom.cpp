// Feeds arbitrary bytes to the EEPROM image code: the parser and every reader, directly on an
// image, through the copy reader on a whole EEPROM, and through a copy sealed with a valid CRC so
// that mutated trees get past the checksum.
//
// Input: byte 0 selects the mode (low two bits), the rest is the payload.
//   0: payload is a deciphered image, parsed as it stands
//   1: payload is the EEPROM content (padded with 0xFF to 4096 bytes), read copy by copy
//   2: payload is a plain image, sealed (enciphered, CRC) and stored at the first copy offset
//   3: as 1, with a device whose reads return half of each piece
#include "instrument/src/base/Qv7Errors.h"
#include "instrument/src/eeprom/Crc.h"
#include "instrument/src/eeprom/Eeprom.h"
#include "instrument/src/eeprom/EepromCipher.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kPassword = "Qv7";

class ContentChannel : public qv7::IEepromChannel {
public:
    ContentChannel(const std::array<std::uint8_t, qv7::kEepromSize>& content, bool halves)
        : content_(content), halves_(halves)
    {
    }
    bool IsOpen() const override { return true; }
    void WritePipe(int, const std::uint8_t* data, std::size_t len) override
    {
        if (len >= 4) {
            address_ = static_cast<std::size_t>(data[1] | (data[2] << 8));
            length_ = data[3];
        }
    }
    std::size_t ReadPipe(int, std::uint8_t* data, std::size_t len) override
    {
        if (address_ >= content_.size())
            return 0;
        std::size_t n = std::min({len, length_, content_.size() - address_});
        if (halves_)
            n /= 2;
        std::memcpy(data, content_.data() + address_, n);
        return n;
    }
    void SleepMs(int) override {}

private:
    const std::array<std::uint8_t, qv7::kEepromSize>& content_;
    bool halves_;
    std::size_t address_ = 0;
    std::size_t length_ = 0;
};

void RunReaders(qv7::TEeprom& eeprom)
{
    qv7::TEepromAccess access(eeprom);
    try {
        qv7::TInfoData info;
        access.ReadInfoField(info);
        (void)qv7::DecodeCalibrationDate(info.CalibrationDate);
        (void)qv7::DecodeCalibrationDate(info.SecondDate);
        qv7::TFrequencyData frequency;
        qv7::TResolutions resolutions;
        access.ReadFrequencyField(frequency, resolutions);
        qv7::TCalibrationTables calibration;
        access.ReadCalibrationFields(calibration);
        qv7::TNetworkTables network;
        access.ReadNetworkFields(network);
        qv7::TIOData io;
        access.ReadIoField(io);
        for (unsigned channel = 0; channel < 5; ++channel)
            (void)access.GetChannelField(channel);
    } catch (const qv7::EBadEpromCRC&) {
    } catch (const qv7::EUnknownFieldVersion&) {
    }
}

std::vector<std::uint8_t> Seal(std::vector<std::uint8_t> image)
{
    if (image.size() < qv7::kFieldHeaderSize)
        return image;
    const std::size_t regionStart = qv7::kFieldHeaderSize + 4 * image[9] + 8;
    if (image.size() < regionStart)
        return image;
    qv7::EncipherRegion(image.data() + regionStart, image.size() - regionStart, kPassword);
    const std::uint32_t crc = qv7::Crc32Update(qv7::kCrc32Init, image.data() + regionStart, image.size() - regionStart);
    for (int i = 0; i < 4; ++i)
        image[regionStart - 8 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] & 3;
    const std::vector<std::uint8_t> payload(data + 1, data + size);

    qv7::TEeprom eeprom;
    if (mode == 0) {
        eeprom.SetReadHandler([&](qv7::TEeprom& e) { e.GetImage() = payload; });
        RunReaders(eeprom);
        return 0;
    }

    std::array<std::uint8_t, qv7::kEepromSize> content;
    content.fill(0xFF);
    if (mode == 2) {
        const auto sealed = Seal(payload);
        std::copy_n(sealed.begin(), std::min(sealed.size(), content.size() - qv7::EepromCopyOffsets[0]),
                    content.begin() + qv7::EepromCopyOffsets[0]);
    } else {
        std::copy_n(payload.begin(), std::min(payload.size(), content.size()), content.begin());
    }
    ContentChannel channel(content, mode == 3);
    eeprom.SetReadHandler([&](qv7::TEeprom& e) { qv7::TEepromAccess::ReadEepromImage(&channel, e, kPassword); });
    RunReaders(eeprom);
    return 0;
}
