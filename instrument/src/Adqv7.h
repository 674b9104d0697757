#pragma once
// TQv7: the one object that stands for the attached oscilloscope.

#include "Channels.h"
#include "Eeprom.h"
#include "EzUsb.h"
#include "Global.h"
#include "Qv7Environment.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv7 {

class TI2CUSB;

// The interface class of the oscilloscope's driver.
extern const TGuid Qv7InterfaceGuid;

constexpr std::size_t MaxRecordLengthSamples = 131072;
constexpr std::size_t RawBufferExtraWords = 1024;
constexpr int Qv7ChannelCount = 4;

struct TModelNames {
    bool Known = false;
    std::uint8_t KindCode = 0;
    std::string ModelName;
    std::string ShortName;
};

// Kind code and names for a model byte and variant; names the table leaves
// unchanged come back as the given current ones.
TModelNames ModelNamesFor(std::uint8_t modelByte, std::uint16_t variant, float maxSampleFrequencyHz,
                          const TModelNames& current);
// The frequency in MHz, general format, up to 15 significant digits.
std::string FrequencyMHzText(float maxSampleFrequencyHz);

class TQv7 {
public:
    // Library mode without owner: searches (empty path) or opens the path,
    // identifies the device and loads its firmware. Raises what the
    // identification raises.
    static std::unique_ptr<TQv7> CreateLibrary(const TQv7Environment& env, const std::string& devicePath);
    static std::unique_ptr<TQv7> CreateForPath(const TQv7Environment& env, const std::string& devicePath);
    virtual ~TQv7();
    TQv7(const TQv7&) = delete;
    TQv7& operator=(const TQv7&) = delete;

    // Device search and identification.
    bool OpenDevice(const std::string& devicePath);
    bool IdentifyInstrument();
    bool Identify();
    void LoadCalibration();
    TCalendarDate GetCalibrationDateTime();

    // State the exports read.
    bool IsOpen() const { return open_; }
    bool DeviceRemoved() const { return removed_; }
    std::uint8_t KindCode() const { return kindCode_; }
    const std::string& ModelName() const { return modelName_; }
    const std::string& ShortName() const { return shortName_; }
    std::uint16_t Variant() const { return variant_; }
    std::uint32_t SerialNumber() const { return serialNumber_; }
    void SetSerialNumber(std::uint32_t value) { serialNumber_ = value; }
    std::uint8_t ModelByte() const { return modelByte_; }
    std::uint32_t Capabilities() const { return capabilities_; }
    float ModelMaxSampleFrequency() const { return maxSampleFrequency_; }
    // For the current transfer mode and resolution.
    double MaxFrequency() const { return maxFrequency_; }
    const std::vector<std::uint16_t>& Resolutions() const { return resolutions_; }
    int Resolution() const { return resolution_; }
    int ResolutionIndex() const { return resolutionIndex_; }
    int MemoryVariant() const { return memoryVariant_; }
    std::uint32_t MaxRecordLength() const { return maxRecordLength_; }
    int ChannelCount() const { return channelCount_; }
    int RangeCount() const { return rangeCount_; }
    double GetRangeValue(int index) const;
    std::uint8_t UsbSpeed() const { return usbSpeed_; }
    std::array<std::uint32_t, 2> Versions() const { return versions_; }
    std::uint8_t TransferMode() const { return transferMode_; }
    TAcquisitionMode AcquisitionMode() const { return acquisitionMode_; }
    void SetAcquisitionMode(TAcquisitionMode mode) { acquisitionMode_ = mode; }
    std::uint8_t GetInstrumentConfig() const { return instrumentConfig_; }
    void SetInstrumentConfig(std::uint8_t value) { instrumentConfig_ = value; }
    bool UsesPortAddress() const { return false; }
    int nHardwareAddress = 0;

    // Channels 1..4.
    TChannel& Channel(int ch) { return channels_.at(static_cast<std::size_t>(ch - 1)); }
    const TChannel& Channel(int ch) const { return channels_.at(static_cast<std::size_t>(ch - 1)); }
    double GetSensitivity(int ch) const;
    void SetAutoRanging(int ch, bool on);
    // Every channel back to 80 V and coupling code 2.
    void ResetFrontEnds();

    // EEPROM data taken by the identification.
    const TInfoData& Info() const { return info_; }
    const TCalibrationTables& CalibrationTables() const { return calibration_; }
    const TNetworkTables& NetworkTables() const { return network_; }
    const TIOData& IoData() const { return io_; }

    // USB command layer.
    TUsbIo& Usb() { return *usb_; }
    void WriteRegister(std::uint16_t reg, std::uint16_t value);
    std::uint8_t ReadRegister(std::uint16_t reg);
    void ReadPositionRegister(std::uint32_t& position, std::uint8_t& status);
    std::uint8_t GetUsbSpeed();
    void ReadVersion(std::uint32_t& first, std::uint32_t& second);
    void WriteFrontEnd(std::uint8_t address, std::uint8_t length, const std::uint8_t* data);

    // EEPROM access.
    std::size_t ReadEepromBlock(std::uint16_t address, std::uint8_t* destination, std::uint16_t length);
    void ReadEepromImage();
    TEeprom& Eeprom() { return *eeprom_; }

    // Firmware of a resolution in bits. Raises EMissingHexFile; false when the
    // download failed.
    bool LoadFirmwareFor(int resolutionBits);

    // Message ids kinds 4 and 5, kept for the library as a whole.
    static bool SetMessageId(int kind, std::uint32_t id);
    static std::uint32_t MessageId(int kind);

    std::function<void(TQv7& sender)> OnDeviceRemoved;

protected:
    explicit TQv7(const TQv7Environment& env);
    virtual void DoDeviceRemoved();
    virtual void DoSettingsChanged() {}

private:
    void InitInstrumentObject(const std::string& devicePath);
    void UsbRemoved();
    void BuildFrequencyTable();
    void SelectFirmwareResolution();

    TQv7Environment env_;
    std::unique_ptr<TUsbIo> usb_;
    std::unique_ptr<IEepromChannel> eepromChannel_;
    std::unique_ptr<TEeprom> eeprom_;

    bool open_ = false;
    bool removed_ = false;
    std::uint8_t kindCode_ = KindSingleEnded;
    std::string modelName_ = "Quintavox QV7";
    std::string shortName_ = "QV7";
    std::uint16_t variant_ = 2;
    std::uint32_t serialNumber_ = 0;
    std::uint8_t modelByte_ = 0;
    std::uint32_t capabilities_ = 0;
    TInfoData info_;
    float maxSampleFrequency_ = 5000000.0f;
    double maxFrequency_ = 50000000.0;
    std::vector<std::uint16_t> resolutions_ = {12, 14, 16};
    int resolution_ = 12;
    int resolutionIndex_ = 0;
    int memoryVariant_ = 0;
    std::uint32_t maxRecordLength_ = MaxRecordLengthSamples;
    int channelCount_ = Qv7ChannelCount;
    int rangeCount_ = VoltageRangeCount;
    std::uint8_t usbSpeed_ = 0;
    std::array<std::uint32_t, 2> versions_{};
    std::uint8_t instrumentConfig_ = 3;
    std::uint8_t transferMode_ = 0;
    TAcquisitionMode acquisitionMode_ = TAcquisitionMode::amHold;
    std::array<TChannel, Qv7ChannelCount> channels_{};
    TCalibrationTables calibration_;
    TNetworkTables network_;
    TIOData io_;
    // Sample buffers of channels 1-4, filled by the acquisition.
    std::array<std::vector<std::uint16_t>, Qv7ChannelCount> rawBuffers_;
    std::array<std::vector<double>, Qv7ChannelCount> voltBuffers_;

public:
    // The bus object; none unless the instrument reported 1 as its second
    // version value.
    TI2CUSB* I2C() const { return i2c_.get(); }

private:
    void CreateI2C();
    std::unique_ptr<TI2CUSB> i2c_;
};

} // namespace qv7
