#pragma once
// Builds the EEPROM content of an emulated oscilloscope: the field tree with information,
// frequency, calibration, network and I/O fields, sealed (enciphered, CRC) and stored at the
// copy offsets. Also spoils copies on purpose, for tests of the copy selection.
#include "instrument/src/eeprom/Eeprom.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv7emu {

// A field as it goes into an image; children follow the data in the order given.
struct TEepromField {
    std::uint32_t Id = 0;
    std::uint8_t Version = 0;
    std::vector<std::uint8_t> Data;
    std::vector<TEepromField> Children;
};

// The plain bytes of a field and all its children.
std::vector<std::uint8_t> EncodeField(const TEepromField& field);

// Turns a plain root field (whose data starts with 8 bytes for the CRC and size words) into a
// stored image: writes the EEPROM size word, enciphers everything after it and stores the CRC.
std::vector<std::uint8_t> SealImage(std::vector<std::uint8_t> plain, std::string_view password);

enum class TModel { SingleEnded, Differential };

struct TChannelCalibration {
    std::vector<std::uint16_t> Dac;             // stored with the image's DAC width
    std::vector<std::uint16_t> GainCorrection;  // 0 is unit gain
};

// Number of range slots the tables cover: nine ranges at calibration index + 3.
inline constexpr std::size_t kCalibrationSlots = 12;

// The resolutions of a standard instrument. (A function, not a braced list in the member
// initialiser: GCC 12 raises a false uninitialised-use alarm on the latter.)
inline std::vector<std::uint8_t> DefaultResolutions()
{
    static const std::uint8_t bits[] = {12, 14, 16};
    return std::vector<std::uint8_t>(std::begin(bits), std::end(bits));
}

struct TEepromOptions {
    std::uint32_t SerialNumber = 10001;
    TModel Model = TModel::SingleEnded;
    std::uint16_t Variant = 2;
    std::vector<std::uint8_t> Resolutions = DefaultResolutions();
    double MaxSampleFrequencyHz = 50e6;
    qv7::TDateRecord CalibrationDate{2011, 3, 24, 12, 0};
    // Unset: stored equal to the serial number, which stands for all capabilities.
    std::optional<std::uint32_t> Capabilities;
    unsigned Channels = 4;
    std::uint8_t DacWidth = 1;  // 1: byte-wide DAC tables, 2: word-wide
    // Per channel; channels beyond the list get mid-scale DAC entries and unit gain.
    std::vector<TChannelCalibration> Calibration;
    // Unset: the differential model gets the front ends' nominal constants, the single-ended
    // model none. An empty list stores no network fields.
    std::optional<std::vector<qv7::TNetworkConstants>> Network;
    std::vector<std::uint8_t> IoData;
    std::string Password;  // empty: qv7::EepromPassword()
    // Empty: every copy offset the image fits into without overlapping the next copy.
    std::vector<std::uint16_t> CopyOffsets;
};

using TEepromContent = std::array<std::uint8_t, qv7::kEepromSize>;

TChannelCalibration DefaultChannelCalibration(std::uint8_t dacWidth);
qv7::TNetworkConstants NominalNetworkConstants();

TEepromField BuildFieldTree(const TEepromOptions& options);
std::vector<std::uint8_t> BuildEepromImage(const TEepromOptions& options);  // sealed
TEepromContent BuildEepromContent(const TEepromOptions& options);

// The copy offsets, in reading order, that an image of this size occupies without two copies
// overlapping: eight, four, two or one. Empty when it does not fit at all.
std::vector<std::uint16_t> DefaultCopyOffsets(std::size_t imageSize);
// Erased memory (0xFF) with the image at each offset. Throws std::invalid_argument when a copy
// would not fit in the memory.
TEepromContent PlaceCopies(const std::vector<std::uint8_t>& image, std::span<const std::uint16_t> offsets);

enum class TCopyFault {
    Crc,           // stored CRC no longer matches
    Version,       // root version 1
    SizeTooSmall,  // size word 9
    SizeTooLarge,  // size word reaching to the end of the memory
    Erased,        // header bytes 0xFF
};
void CorruptCopy(TEepromContent& content, std::uint16_t offset, TCopyFault fault);

}  // namespace qv7emu
