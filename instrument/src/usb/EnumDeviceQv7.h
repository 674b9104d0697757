#pragma once
// The oscilloscope's own enumerator: one 676-byte record per device that its
// temporary instrument object could open and identify.

#include "device/Qv7Environment.h"
#include "usb/Enumerators.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv7 {

#pragma pack(push, 1)
struct TInstrumentDeviceRecord {
    std::uint32_t RecordSize;  // 676
    std::uint32_t Reserved0;   // 0
    std::uint32_t Reserved1;   // 1
    std::uint8_t InterfaceClass[16];
    std::uint32_t Reserved15;  // 15
    std::uint32_t Variant;
    std::uint32_t SerialNumber;
    std::uint32_t Reserved6;  // 6
    char ModelName[64];
    char ShortName[8];
    char16_t DevicePath[256];
    std::uint8_t Reserved2[12];
    std::uint32_t ChannelCount;
    std::uint8_t Reserved3[32];
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "the record is read as little-endian");
static_assert(sizeof(TInstrumentDeviceRecord) == 676);
static_assert(offsetof(TInstrumentDeviceRecord, ModelName) == 44);
static_assert(offsetof(TInstrumentDeviceRecord, DevicePath) == 116);
static_assert(offsetof(TInstrumentDeviceRecord, ChannelCount) == 640);

constexpr std::uint32_t InstrumentDeviceRecordBytes = sizeof(TInstrumentDeviceRecord);

class TEnumDeviceQv7 final : public TCustomHWEnumDevice {
public:
    explicit TEnumDeviceQv7(const TQv7Environment& env);
    HRESULT Next(std::uint32_t count, std::vector<std::uint8_t>& records, std::uint32_t* fetched) override;
    // The EEPROM image the last Next read from the device at the path, for
    // the object that opens that device next; empty when it read none there.
    std::vector<std::uint8_t> TakeEepromImage(const std::string& devicePath);

protected:
    std::shared_ptr<TCustomEnumDevice> CreateSame() const override;

private:
    TQv7Environment env_;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> images_;
};

// An enumerator of the present oscilloscopes that has already walked them.
std::shared_ptr<TEnumDeviceQv7> CreateDeviceEnumerator(const TQv7Environment& env);

// Record i of an array that Next handed out.
TInstrumentDeviceRecord RecordAt(const std::vector<std::uint8_t>& records, std::size_t i);
// The UTF-16 device path up to its terminator, as an 8-bit (UTF-8) path.
std::string RecordDevicePath(const TInstrumentDeviceRecord& record);

std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace qv7
