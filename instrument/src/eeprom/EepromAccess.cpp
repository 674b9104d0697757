#include "base/ByteOrder.h"
#include "base/Qv7Errors.h"
#include "eeprom/Crc.h"
#include "eeprom/Eeprom.h"
#include "eeprom/EepromCipher.h"

#include <algorithm>
#include <array>

namespace qv7 {

// ---------------------------------------------------------------------------------------
// Device reads

std::size_t TEepromAccess::ReadEepromBlock(IEepromChannel* channel, std::uint16_t address, std::uint8_t* destination,
                                           std::uint16_t length)
{
    if (channel == nullptr || !channel->IsOpen() || length == 0)
        return 0;
    std::array<std::uint8_t, 8> packet{};
    packet[0] = kEepromReadCommand;
    auto sendRequest = [&](std::size_t piece) {
        PutLe16(packet.data() + 1, address);
        packet[3] = static_cast<std::uint8_t>(piece);
        channel->WritePipe(kCommandPipe, packet.data(), packet.size());
    };

    std::size_t done = 0;
    std::size_t remaining = length;
    while (remaining > kEepromPieceSize) {
        sendRequest(kEepromPieceSize);
        const std::size_t got =
            std::min(channel->ReadPipe(kAnswerPipe, destination + done, kEepromPieceSize), kEepromPieceSize);
        if (got == 0)
            return done;  // a silent device would otherwise be asked for the same piece for ever
        done += got;
        remaining -= got;
        address = static_cast<std::uint16_t>(address + got);
    }
    sendRequest(remaining);
    channel->SleepMs(kEepromLastPieceSleepMs);
    done += std::min(channel->ReadPipe(kAnswerPipe, destination + done, remaining), remaining);
    return done;
}

void TEepromAccess::ReadEepromImage(IEepromChannel* channel, TEeprom& eeprom)
{
    ReadEepromImage(channel, eeprom, EepromPassword());
}

void TEepromAccess::ReadEepromImage(IEepromChannel* channel, TEeprom& eeprom, std::string_view password)
{
    std::array<std::uint8_t, kEepromSize> buffer{};
    for (const std::uint16_t offset : EepromCopyOffsets) {
        if (ReadEepromBlock(channel, offset, buffer.data(), kFieldHeaderSize) != kFieldHeaderSize)
            continue;
        const std::uint32_t size = GetLe32(buffer.data());
        const std::uint8_t version = buffer[8];
        const std::size_t childCount = buffer[9];
        const std::size_t regionStart = kFieldHeaderSize + 4 * childCount + 8;  // after the CRC and size words
        if (size < kFieldHeaderSize || size >= kEepromSize - offset || version != 0 || size < regionStart)
            continue;
        if (ReadEepromBlock(channel, offset, buffer.data(), static_cast<std::uint16_t>(size)) != size)
            continue;
        // The header came in twice; trust the image only when both reads agree.
        if (GetLe32(buffer.data()) != size || buffer[8] != 0 || buffer[9] != childCount)
            continue;
        const std::uint32_t storedCrc = GetLe32(buffer.data() + regionStart - 8);
        if (Crc32Update(kCrc32Init, buffer.data() + regionStart, size - regionStart) != storedCrc)
            continue;
        DecipherRegion(buffer.data() + regionStart, size - regionStart, password);

        // A copy whose fields do not nest inside each other is as unusable as one with a bad CRC.
        TEeprom trial;
        trial.GetImage().assign(buffer.begin(), buffer.begin() + size);
        if (!trial.Parse())
            continue;
        auto& image = eeprom.GetImage();
        image.insert(image.end(), buffer.begin(), buffer.begin() + size);
        return;
    }
    throw EBadEpromCRC(kBadEpromCrcMessage);
}

// ---------------------------------------------------------------------------------------
// Lookups

TFieldNode* TEepromAccess::GetInfoField()
{
    return eeprom_.FindEepromField(nullptr, kFieldInfo);
}

TFieldNode* TEepromAccess::GetFrequencyField()
{
    TFieldNode* info = GetInfoField();
    return info == nullptr ? nullptr : eeprom_.FindEepromField(info, kFieldFrequency);
}

TFieldNode* TEepromAccess::GetChannelField(unsigned channel)
{
    TFieldNode* frequency = GetFrequencyField();
    if (frequency == nullptr)
        return nullptr;
    for (std::uint32_t index = 0;; ++index) {
        TFieldNode* node = eeprom_.FindEepromField(frequency, kFieldChannel, index);
        if (node == nullptr)
            return nullptr;
        if (eeprom_.GetFieldDataSize(node) >= 1 && eeprom_.GetFieldData(node)[0] == channel)
            return node;
    }
}

TFieldNode* TEepromAccess::GetCalibrationField(unsigned channel)
{
    TFieldNode* node = GetChannelField(channel);
    return node == nullptr ? nullptr : eeprom_.FindEepromField(node, kFieldCalibration);
}

TFieldNode* TEepromAccess::GetNetworkField(unsigned channel)
{
    TFieldNode* node = GetChannelField(channel);
    return node == nullptr ? nullptr : eeprom_.FindEepromField(node, kFieldNetwork);
}

TFieldNode* TEepromAccess::GetIoField()
{
    TFieldNode* info = GetInfoField();
    return info == nullptr ? nullptr : eeprom_.FindEepromField(info, kFieldIo);
}

// ---------------------------------------------------------------------------------------
// Readers

namespace {

void CheckVersion(const TEeprom& eeprom, const TFieldNode* node)
{
    if (eeprom.GetFieldVersion(node) != 0)
        throw EUnknownFieldVersion(kUnknownFieldVersionMessage);
}

}  // namespace

void TEepromAccess::ReadInfoField(TInfoData& info)
{
    info = TInfoData{};
    TFieldNode* node = GetInfoField();
    if (node == nullptr)
        return;
    CheckVersion(eeprom_, node);
    if (eeprom_.GetFieldDataSize(node) < TInfoData::kSize)
        return;
    info = TInfoData::FromBytes(eeprom_.GetFieldData(node));
}

bool TEepromAccess::ReadFrequencyField(TFrequencyData& frequency, TResolutions& resolutions)
{
    TFieldNode* node = GetFrequencyField();
    if (node == nullptr)
        return false;
    CheckVersion(eeprom_, node);
    const std::uint8_t* data = eeprom_.GetFieldData(node);
    const std::size_t size = eeprom_.GetFieldDataSize(node);
    if (size < TFrequencyData::kSize)
        return false;
    const TFrequencyData record = TFrequencyData::FromBytes(data);
    // The list has room for three: a longer one is cut, so that the field's
    // maximum frequency is not lost with it; an empty one is taken as empty.
    const std::size_t count = std::min<std::size_t>(record.ResolutionCount, TResolutions::kCapacity);
    if (size < TFrequencyData::kSize + count)
        return false;
    frequency = record;
    resolutions = TResolutions{};
    for (std::size_t i = 0; i < count; ++i)
        resolutions.Bits[i] = data[TFrequencyData::kSize + i];
    resolutions.Count = static_cast<std::uint16_t>(count);
    return true;
}

void TEepromAccess::ReadCalibrationFields(TCalibrationTables& tables)
{
    for (unsigned channel = 0;; ++channel) {
        const std::size_t needed = channel + 1;
        if (tables.ByteDac.size() < needed)
            tables.ByteDac.resize(needed);
        if (tables.WordDac.size() < needed)
            tables.WordDac.resize(needed);
        if (tables.GainCorrection.size() < needed)
            tables.GainCorrection.resize(needed);

        TFieldNode* node = GetCalibrationField(channel);
        if (node == nullptr)
            return;
        CheckVersion(eeprom_, node);
        const std::uint8_t* data = eeprom_.GetFieldData(node);
        const std::size_t size = eeprom_.GetFieldDataSize(node);
        if (size < 6)
            return;
        const std::size_t dacCount = GetLe16(data);
        const std::size_t gainCount = GetLe16(data + 2);
        const std::uint8_t width = data[4] == 1 ? 1 : 2;
        // Gain-correction entries are 16-bit words whatever the DAC width is.
        const std::size_t gainStart = 6 + dacCount * width;
        if (gainStart + gainCount * 2 > size)
            return;  // counts beyond the field: taken as a missing field

        tables.DacWidth = width;
        if (width == 1) {
            tables.ByteDac[channel].assign(data + 6, data + 6 + dacCount);
        } else {
            auto& dac = tables.WordDac[channel];
            dac.resize(dacCount);
            for (std::size_t i = 0; i < dacCount; ++i)
                dac[i] = GetLe16(data + 6 + 2 * i);
        }
        auto& gain = tables.GainCorrection[channel];
        gain.resize(gainCount);
        for (std::size_t i = 0; i < gainCount; ++i)
            gain[i] = GetLe16(data + gainStart + 2 * i);
    }
}

void TEepromAccess::ReadNetworkFields(TNetworkTables& tables)
{
    for (unsigned channel = 0;; ++channel) {
        TFieldNode* node = GetNetworkField(channel);
        if (node == nullptr)
            return;
        CheckVersion(eeprom_, node);
        if (eeprom_.GetFieldDataSize(node) < 16)
            return;
        const std::uint8_t* data = eeprom_.GetFieldData(node);
        if (tables.Channels.size() <= channel)
            tables.Channels.resize(channel + 1);
        TNetworkConstants& k = tables.Channels[channel];
        k.K0 = GetLe32(data + 12) / 65536.0;
        k.K1 = GetLe32(data) / 256.0;
        k.K2 = GetLe32(data + 4) / 256.0;
        k.K3 = GetLe32(data + 8) / 256.0;
        tables.NetworkFound = true;
    }
}

void TEepromAccess::ReadIoField(TIOData& io)
{
    TFieldNode* node = GetIoField();
    if (node == nullptr)
        return;
    CheckVersion(eeprom_, node);
    const std::uint8_t* data = eeprom_.GetFieldData(node);
    const std::size_t size = eeprom_.GetFieldDataSize(node);
    if (size < 3)
        return;
    const std::size_t count = GetLe16(data + 1);
    if (3 + count > size)
        return;
    io.assign(data + 3, data + 3 + count);
}

}  // namespace qv7
