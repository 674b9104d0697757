/*
 * Builds the bytes of an emulated oscilloscope EEPROM in three stages. BuildFieldTree turns the
 * options into a tree of fields. EncodeField flattens it depth-first, writing each field's header,
 * child offset table and data, then its children. SealImage writes the size word, enciphers the
 * tail and stores the CRC. BuildEepromContent places the sealed image at each chosen copy offset
 * in erased memory, and CorruptCopy can then damage one placed copy for tests.
 */
#include "emulator/EepromImageBuilder.h"

#include "emulator/EmulatorByteOrder.h"
#include "instrument/src/eeprom/Crc.h"
#include "instrument/src/eeprom/EepromCipher.h"

#include <cmath>
#include <stdexcept>

namespace qv7emu {

namespace {

// The encoded size is the header, one 4-byte offset per child, the data, and each child's encoded
// size, recursively. EncodeInto depends on this matching exactly what it writes, for both the size
// word and the child offsets.
std::size_t EncodedSize(const TEepromField& field)
{
    std::size_t size = qv7::kFieldHeaderSize + 4 * field.Children.size() + field.Data.size();
    for (const auto& child : field.Children)
        size += EncodedSize(child);
    return size;
}

// Child offsets count from the start of this field, not of the image. For example, with header
// size H, 3 data bytes and two children, the first child sits at H + 8 + 3, and the second follows
// after the first child's encoded size.
void EncodeInto(const TEepromField& field, std::vector<std::uint8_t>& out)
{
    if (field.Children.size() > 255)
        throw std::invalid_argument("an EEPROM field holds at most 255 children");
    const std::size_t start = out.size();
    const std::size_t size = EncodedSize(field);
    // The header and offset table are sized in place first, so they can be filled before the data
    // and children are appended. The header pointer is not used after those appends, which may
    // move the buffer.
    out.resize(start + qv7::kFieldHeaderSize + 4 * field.Children.size());
    std::uint8_t* header = out.data() + start;
    PutLe32(header, static_cast<std::uint32_t>(size));
    PutLe32(header + 4, field.Id);
    header[8] = field.Version;
    header[9] = static_cast<std::uint8_t>(field.Children.size());
    std::size_t childOffset = qv7::kFieldHeaderSize + 4 * field.Children.size() + field.Data.size();
    for (std::size_t i = 0; i < field.Children.size(); ++i) {
        PutLe32(out.data() + start + qv7::kFieldHeaderSize + 4 * i, static_cast<std::uint32_t>(childOffset));
        childOffset += EncodedSize(field.Children[i]);
    }
    out.insert(out.end(), field.Data.begin(), field.Data.end());
    for (const auto& child : field.Children)
        EncodeInto(child, out);
}

// Words are little-endian. Width 2 stores both bytes, and any other width keeps only the low byte,
// so 0x1234 becomes 34 at width 1 and 34 12 at width 2.
std::vector<std::uint8_t> Words(const std::vector<std::uint16_t>& values, std::uint8_t width)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        if (width == 2)
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return bytes;
}

// This rounds to the nearest step of 1/scale: 3.454 at scale 256 gives llround(884.224) = 884.
std::uint32_t Fixed(double value, double scale)
{
    return static_cast<std::uint32_t>(std::llround(value * scale));
}

}  // namespace

std::vector<std::uint8_t> EncodeField(const TEepromField& field)
{
    std::vector<std::uint8_t> out;
    out.reserve(EncodedSize(field));
    EncodeInto(field, out);
    return out;
}

// The CRC word starts the root's data, right after its header and child table, so its place
// follows the child count in byte 9. The size word comes next, and everything after these 8 bytes
// is enciphered. With the one-child root from BuildFieldTree, the CRC lies at header size + 4.
std::vector<std::uint8_t> SealImage(std::vector<std::uint8_t> image, std::string_view password)
{
    if (image.size() < qv7::kFieldHeaderSize)
        throw std::invalid_argument("EEPROM image shorter than its header");
    const std::size_t crcAt = qv7::kFieldHeaderSize + 4 * image[9];
    const std::size_t regionStart = crcAt + 8;
    if (image.size() < regionStart)
        throw std::invalid_argument("EEPROM image without room for its CRC and size words");
    PutLe32(image.data() + crcAt + 4, static_cast<std::uint32_t>(qv7::kEepromSize));
    // The size word lies outside the region and stays plain. The CRC is taken after enciphering,
    // so it covers the bytes as stored.
    qv7::EncipherRegion(image.data() + regionStart, image.size() - regionStart, password);
    PutLe32(image.data() + crcAt,
            qv7::Crc32Update(qv7::kCrc32Init, image.data() + regionStart, image.size() - regionStart));
    return image;
}

TChannelCalibration DefaultChannelCalibration(std::uint8_t dacWidth)
{
    // Mid-scale front-end offsets and no gain correction: an ideal, uncalibrated channel.
    const std::uint16_t midScale = dacWidth == 1 ? 0x80 : 0x8000;
    return TChannelCalibration{std::vector<std::uint16_t>(kCalibrationSlots, midScale),
                               std::vector<std::uint16_t>(kCalibrationSlots, 0)};
}

qv7::TNetworkConstants NominalNetworkConstants()
{
    return qv7::TNetworkConstants{3.454, 1000, 47000, 1026280};
}

// The root, with 8 bytes reserved for the CRC and size words, holds the info field. The info
// field's children are the frequency field and the I/O field. Each channel hangs under the
// frequency field with a calibration child and, when an entry exists, a network child. Counts and
// the DAC width end up in single bytes, hence the checks.
TEepromField BuildFieldTree(const TEepromOptions& o)
{
    if (o.DacWidth != 1 && o.DacWidth != 2)
        throw std::invalid_argument("DAC width must be 1 or 2");
    if (o.Resolutions.size() > 255 || o.Channels > 256)
        throw std::invalid_argument("too many resolutions or channels for the EEPROM layout");

    qv7::TInfoData info;
    info.Model = o.Model == TModel::Differential ? qv7::kModelDifferential : qv7::kModelSingleEnded;
    info.Variant = o.Variant;
    info.SerialNumber = o.SerialNumber;
    info.Capabilities = o.Capabilities.value_or(o.SerialNumber);
    info.CalibrationDate = o.CalibrationDate;
    info.SecondDate = o.CalibrationDate;
    TEepromField infoField{qv7::kFieldInfo, 0, std::vector<std::uint8_t>(qv7::TInfoData::kSize), {}};
    info.ToBytes(infoField.Data.data());

    qv7::TFrequencyData frequency;
    frequency.MaxFrequencyFixed = qv7::TFrequencyData::ToFixed(o.MaxSampleFrequencyHz);
    frequency.ResolutionCount = static_cast<std::uint8_t>(o.Resolutions.size());
    TEepromField frequencyField{qv7::kFieldFrequency, 0, std::vector<std::uint8_t>(qv7::TFrequencyData::kSize), {}};
    frequency.ToBytes(frequencyField.Data.data());
    frequencyField.Data.insert(frequencyField.Data.end(), o.Resolutions.begin(), o.Resolutions.end());

    // An explicit list wins even when it is empty or shorter than the channel count; channels past
    // its end get no network field.
    std::vector<qv7::TNetworkConstants> network;
    if (o.Network)
        network = *o.Network;
    else if (o.Model == TModel::Differential)
        network.assign(o.Channels, NominalNetworkConstants());

    for (unsigned c = 0; c < o.Channels; ++c) {
        TEepromField channel{qv7::kFieldChannel, 0, {static_cast<std::uint8_t>(c), 0}, {}};
        const TChannelCalibration cal =
            c < o.Calibration.size() ? o.Calibration[c] : DefaultChannelCalibration(o.DacWidth);
        // The calibration data holds the DAC count and the gain count as 16-bit words, then the
        // DAC width, the gain width 2, the DAC table and the gain table.
        TEepromField calField{qv7::kFieldCalibration, 0, std::vector<std::uint8_t>(6), {}};
        PutLe16(calField.Data.data(), static_cast<std::uint16_t>(cal.Dac.size()));
        PutLe16(calField.Data.data() + 2, static_cast<std::uint16_t>(cal.GainCorrection.size()));
        calField.Data[4] = o.DacWidth;
        calField.Data[5] = 2;
        for (const auto& bytes : {Words(cal.Dac, o.DacWidth), Words(cal.GainCorrection, 2)})
            calField.Data.insert(calField.Data.end(), bytes.begin(), bytes.end());
        channel.Children.push_back(std::move(calField));
        if (c < network.size()) {
            const auto& k = network[c];
            TEepromField netField{qv7::kFieldNetwork, 0, std::vector<std::uint8_t>(16), {}};
            // K1 to K3 keep 8 fraction bits and K0 keeps 16.
            PutLe32(netField.Data.data(), Fixed(k.K1, 256));
            PutLe32(netField.Data.data() + 4, Fixed(k.K2, 256));
            PutLe32(netField.Data.data() + 8, Fixed(k.K3, 256));
            PutLe32(netField.Data.data() + 12, Fixed(k.K0, 65536));
            channel.Children.push_back(std::move(netField));
        }
        frequencyField.Children.push_back(std::move(channel));
    }

    // The I/O data is a zero byte, the byte count as a 16-bit word at offset 1, then the bytes
    // themselves.
    TEepromField ioField{qv7::kFieldIo, 0, {0, 0, 0}, {}};
    PutLe16(ioField.Data.data() + 1, static_cast<std::uint16_t>(o.IoData.size()));
    ioField.Data.insert(ioField.Data.end(), o.IoData.begin(), o.IoData.end());

    infoField.Children.push_back(std::move(frequencyField));
    infoField.Children.push_back(std::move(ioField));
    return TEepromField{qv7::kFieldRoot, 0, std::vector<std::uint8_t>(8), {std::move(infoField)}};
}

std::vector<std::uint8_t> BuildEepromImage(const TEepromOptions& o)
{
    return SealImage(EncodeField(BuildFieldTree(o)), o.Password.empty() ? qv7::EepromPassword() : o.Password);
}

std::vector<std::uint16_t> DefaultCopyOffsets(std::size_t imageSize)
{
    // The reading order halves the spacing at each step: the first 1, 2, 4 or 8 offsets are
    // spread evenly, so an image occupies the longest prefix whose spacing it fits into.
    for (std::size_t copies = 8; copies >= 1; copies /= 2) {
        const std::size_t spacing = qv7::kEepromSize / copies;
        std::vector<std::uint16_t> offsets(qv7::EepromCopyOffsets.begin(), qv7::EepromCopyOffsets.begin() + copies);
        // The image must be no longer than the spacing minus the first offset, and must end
        // strictly before the memory's end at each offset. After one copy fails, copies / 2
        // becomes 0 and the loop ends.
        bool fits = true;
        for (std::uint16_t offset : offsets)  // the next copy, or the end of the memory, must stay clear
            fits = fits && imageSize <= spacing - qv7::EepromCopyOffsets[0] && imageSize < qv7::kEepromSize - offset;
        if (fits)
            return offsets;
    }
    return {};
}

// Copies are written in the order given, so an overlapping later copy overwrites an earlier one.
TEepromContent PlaceCopies(const std::vector<std::uint8_t>& image, std::span<const std::uint16_t> offsets)
{
    TEepromContent content;
    content.fill(0xFF);
    for (std::uint16_t offset : offsets) {
        if (offset >= qv7::kEepromSize || image.size() >= qv7::kEepromSize - offset)
            throw std::invalid_argument("EEPROM copy does not fit at offset " + std::to_string(offset));
        std::copy(image.begin(), image.end(), content.begin() + offset);
    }
    return content;
}

TEepromContent BuildEepromContent(const TEepromOptions& o)
{
    const auto image = BuildEepromImage(o);
    // Offsets given in the options are used as they are and are checked only by PlaceCopies.
    const auto offsets = o.CopyOffsets.empty() ? DefaultCopyOffsets(image.size()) : o.CopyOffsets;
    if (offsets.empty())
        throw std::invalid_argument("EEPROM image too large for the memory");
    return PlaceCopies(image, offsets);
}

// This damages the copy whose header starts at offset, in place. Crc flips the low bit of the
// stored CRC's first byte, located from header byte 9 as SealImage does. SizeTooLarge makes the
// size word reach exactly to the memory's end.
void CorruptCopy(TEepromContent& content, std::uint16_t offset, TCopyFault fault)
{
    if (offset + qv7::kFieldHeaderSize > content.size())
        throw std::invalid_argument("EEPROM copy offset out of range");
    std::uint8_t* header = content.data() + offset;
    switch (fault) {
    case TCopyFault::Crc: {
        const std::size_t crcAt = qv7::kFieldHeaderSize + 4 * header[9];
        if (offset + crcAt + 4 > content.size())
            throw std::invalid_argument("EEPROM copy has no CRC word in range");
        header[crcAt] ^= 0x01;
        break;
    }
    case TCopyFault::Version: header[8] = 1; break;
    case TCopyFault::SizeTooSmall: PutLe32(header, 9); break;
    case TCopyFault::SizeTooLarge: PutLe32(header, static_cast<std::uint32_t>(qv7::kEepromSize - offset)); break;
    case TCopyFault::Erased: std::fill(header, header + qv7::kFieldHeaderSize, 0xFF); break;
    }
}

}  // namespace qv7emu
