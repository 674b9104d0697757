#pragma once
// TQv7: the one object that stands for the attached oscilloscope.

#include "base/Global.h"
#include "base/PollTimer.h"
#include "base/UniqueFd.h"
#include "base/ZeroedBuffer.h"
#include "device/Channels.h"
#include "device/ClockDivider.h"
#include "device/InstrumentSettings.h"
#include "device/MeasureTransThread.h"
#include "device/Qv7Environment.h"
#include "device/SettingsBlock.h"
#include "eeprom/Eeprom.h"
#include "usb/EzUsb.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv7 {

class TI2CUSB;

// The interface class of the oscilloscope's driver.
extern const TGuid Qv7InterfaceGuid;

constexpr std::size_t MaxRecordLengthSamples = 131072;
constexpr std::size_t RawBufferExtraWords = 1024;
constexpr int Qv7ChannelCount = 4;
// Bytes of each channel's circular sample memory in the instrument.
constexpr std::uint32_t SampleMemoryBytes = 262144;
constexpr int PollIntervalMs = 6;
// The trigger time-out that means "wait for ever", and the longest other one.
constexpr double TrigTimeOutForever = -1.0;
constexpr double MaxTrigTimeOutSeconds = 2000000.0;
// OR and AND source masks: bits 0-3 channels 1-4, bit 63 the external input.
constexpr std::uint64_t ExternalSourceBit = 1ull << 63;
// Pauses of the front-end programming.
constexpr int RangeSettleMs = 5;
constexpr int FrontEndsSettleMs = 10;
// Bulk reads of sample data come in pieces of at most this many bytes.
constexpr std::uint32_t SamplePieceBytes = 32768;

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

// The data-ready callback of streaming: no arguments, no result.
using TDataReadyCallback = void (*)();

// Reads the state only tests look at and runs the steps they check one at a
// time; defined by the tests.
struct TQv7TestAccess;

class TQv7 : private IStreamOwner {
    friend struct TQv7TestAccess;

public:
    // Library mode without owner: searches (empty path) or opens the path,
    // identifies the device and loads its firmware. Raises what the
    // identification raises.
    static std::unique_ptr<TQv7> CreateLibrary(const TQv7Environment& env, const std::string& devicePath);
    static std::unique_ptr<TQv7> CreateForPath(const TQv7Environment& env, const std::string& devicePath);
    // What the device search learns of a device: opens and identifies it as
    // CreateForPath does, reading its firmware file but not downloading it,
    // so that InitInstrument loads the firmware once, into the object it keeps.
    static std::unique_ptr<TQv7> CreateProbe(const TQv7Environment& env, const std::string& devicePath);
    // The EEPROM image the identification read (empty when it read none),
    // for the device search to hand to the object that opens the device.
    std::vector<std::uint8_t> TakeEepromImage();
    ~TQv7() override;
    TQv7(const TQv7&) = delete;
    TQv7& operator=(const TQv7&) = delete;

    // Device search and identification.
    bool IdentifyInstrument();
    TCalendarDate GetCalibrationDateTime();

    // State the exports read.
    bool IsOpen() const { return open_; }
    // Why the device the object opened was not taken as the instrument
    // (empty when it was, or when no device was opened).
    const std::string& NotUsableBecause() const { return notUsable_; }
    bool DeviceRemoved() const { return removed_; }
    // False as soon as the device has gone or stopped answering, before the
    // removal notice has closed the channel.
    bool DeviceAnswers() const { return usb_ && usb_->Alive(); }
    std::uint8_t KindCode() const { return kindCode_; }
    const std::string& ModelName() const { return modelName_; }
    const std::string& ShortName() const { return shortName_; }
    std::uint16_t Variant() const { return variant_; }
    std::uint32_t SerialNumber() const { return serialNumber_; }
    float ModelMaxSampleFrequency() const { return maxSampleFrequency_; }
    // For the current transfer mode and resolution.
    double MaxFrequency() const { return maxFrequency_; }
    const std::vector<std::uint16_t>& Resolutions() const { return resolutions_; }
    int Resolution() const { return resolution_; }
    std::uint32_t MaxRecordLength() const { return maxRecordLength_; }
    int ChannelCount() const { return channelCount_; }
    int RangeCount() const { return rangeCount_; }
    double GetRangeValue(int index) const;
    std::uint8_t TransferMode() const { return transferMode_; }
    // 0 block, 1 streaming. Leaving streaming ends a stream that runs; entering
    // it disables measurements. Rebuilds the frequency limits.
    void SetTransferMode(std::uint8_t mode);
    std::uint8_t GetInstrumentConfig() const { return instrumentConfig_; }

    // The settings of channels 1..4. Outside 1..4 the setters do nothing and
    // the getters answer a default.
    double GetSensitivity(int ch) const;
    // Selects the range nearest to volts (ties keep the smaller range).
    void SetSensitivity(int ch, double volts);
    std::uint32_t GetCouplingCode(int ch) const;
    void SetCouplingCode(int ch, std::uint32_t code);
    bool GetAutoRanging(int ch) const;
    void SetAutoRanging(int ch, bool on);
    std::uint32_t GetTriggerLevelWord(int ch) const;
    void SetTriggerLevelWord(int ch, std::uint32_t word);
    std::uint32_t GetTriggerHysteresisWord(int ch) const;
    void SetTriggerHysteresisWord(int ch, std::uint32_t word);
    // Channel 0 is the external trigger input (modes 0 and 1 only).
    std::uint8_t GetTriggerMode(int ch) const;
    void SetTriggerMode(int ch, std::uint8_t mode);
    // Every channel back to 80 V and coupling code 2, programmed.
    void ResetFrontEnds();

    // Instrument-wide settings.
    // The trigger: read it here, change it through the setters.
    const TTriggerSettings& Trigger() const { return trigger_; }
    void SettsTriggerSource(TTrigSource source);
    void SetrTrigTimeOut(double seconds);
    TMeasureMode MeasureMode() const { return measureMode_; }
    void SetmMeasureMode(TMeasureMode mode);
    void SetamAcquisitionMode(TAcquisitionMode mode);
    void SetbExternalClock(bool on);
    // Chooses from the resolution list (0: the first; above the last: the
    // last; else the first at least bits) and loads its firmware. A failed
    // load puts the previous resolution and its firmware back and answers
    // false; it raises nothing.
    bool SelectResolution(int bits);

    // Timebase and record: read them here, change them through the setters.
    const TTimebaseSettings& Timebase() const { return timebase_; }
    void SetrSampleFreq(double hz);
    void SetlRecordLength(std::uint32_t samples);
    void SetlPostSamples(std::uint32_t samples);

    // Block acquisition.
    void StartBlock();
    bool IsRunning() const { return running_; }
    void AbortBlock();
    void ForceTrigger();
    std::uint16_t GetTriggeredSource();
    std::uint16_t IsDataReady() { return ReadDataReady() ? 1 : 0; }
    // Reads the record of every enabled channel; false when a channel could
    // not be read (that channel and the later ones then hold 32768).
    bool FetchData();
    // One record through poll steps. False when the instrument closed or no
    // record completed within the time limit (the trigger time-out, the
    // record's duration and a margin; a fixed limit when the time-out is
    // "for ever").
    bool MeasureBlocking();
    void SetbEnableMeasurements(bool on);

    // Streaming (started and ended with the measurements in transfer mode 1).
    // The callback runs on the thread that owns the queue, once per completed
    // record, while streaming runs; the event (an eventfd, of which the object
    // keeps its own duplicate) is signalled by the streaming thread per record.
    // None switches either off.
    void SetDataReadyCallback(TDataReadyCallback callback) { dataReadyCallback_ = callback; }
    // False, and nothing changes, when fd is neither -1 (none) nor an eventfd.
    bool SetDataReadyEvent(int fd);

    // The streaming thread replaces records while the exports copy them: the
    // sample and volts buffers are read and written whole under this lock.
    [[nodiscard]] std::unique_lock<std::mutex> LockRecords() const { return std::unique_lock<std::mutex>(recordLock_); }

    // Sample buffers of channels 1..4 (maximum record length + 1024 words);
    // a record occupies the first record-length words.
    std::uint16_t* RawBuffer(int ch) { return rawBuffers_.at(static_cast<std::size_t>(ch - 1)).data(); }
    const std::uint16_t* RawBuffer(int ch) const { return rawBuffers_.at(static_cast<std::size_t>(ch - 1)).data(); }
    // The full-scale range the channel's buffer was recorded in: the range in
    // force during the measurement, not one the auto ranging chose since.
    double RecordFullScale(int ch) const;

    // Message ids kinds 4 and 5, kept for the library as a whole.
    static bool SetMessageId(int kind, std::uint32_t id);

    std::function<void(TQv7& sender)> OnDeviceRemoved;

protected:
    explicit TQv7(const TQv7Environment& env);
    virtual void DoDeviceRemoved();
    // While a measurement is armed, it is re-armed with the new settings.
    void DoSettingsChanged();
    void DoMeasurementReady();
    void DoTriggered();

private:
    void StreamStarted(const TStreamRun& run) override;
    void RecordComplete(const TTransBuf& record, const TStreamRun& run) override;
    void StreamFailed(const TStreamRun& run) override;
    TStreamRun MakeStreamRun();

    void InitInstrumentObject(const std::string& devicePath);
    void UsbRemoved();
    void BuildFrequencyTable();
    void SelectFirmwareResolution();
    void InitChannelTables(int channelCount);
    void LoadChannelRangeData(int ch, bool withGains);
    void LoadGainCorrections();
    double OversamplingFactor() const;
    void RefreshSettleCounts();
    void AutoRangeStep();
    void FillRecord(int ch, std::uint16_t value);

    // Device search and identification.
    bool OpenDevice(const std::string& devicePath);
    void LoadCalibration();
    // Why IdentifyInstrument does not take the open device; empty when it does.
    std::string NotUsableReason(bool knownModel, bool firmware) const;
    void SetSerialNumber(std::uint32_t value) { serialNumber_ = value; }
    // Firmware of a resolution in bits. Raises EMissingHexFile; false when the
    // download failed.
    bool LoadFirmwareFor(int resolutionBits);

    static bool ValidChannel(int ch) { return ch >= 1 && ch <= Qv7ChannelCount; }
    TChannel& Channel(int ch) { return channels_.at(static_cast<std::size_t>(ch - 1)); }
    const TChannel& Channel(int ch) const { return channels_.at(static_cast<std::size_t>(ch - 1)); }
    // Front ends.
    void ProgramChannelRange(int ch);
    void ProgramChannelDac(int ch);
    void ProgramFrontEnds();
    void WriteDacWord(int ch, std::uint16_t value);
    void WriteDacWords(int ch, std::uint16_t value);
    void WriteFrontEnd(std::uint8_t address, std::uint8_t length, const std::uint8_t* data);
    void WriteRegister(std::uint16_t reg, std::uint16_t value);
    std::uint8_t ReadRegister(std::uint16_t reg);

    // Trigger fields of the settings block, recomputed from the settings.
    void ComputeTriggerWords(int ch);
    std::uint8_t BuildTriggerSettings();
    bool IsTriggered();
    void ReadTriggerPosition(std::uint32_t& position, bool& wrapped);
    // Neither is reached from the exports.
    void SetOrSourceMask(std::uint64_t mask);
    void SetlPreSamples(std::uint32_t samples);
    int GetResolutionValue(int index) const;

    // The measurement cycle of block transfer, and the stream of transfer mode 1.
    void StartMeasurements();
    void StopMeasurements();
    void TimerTick();
    void PollMeasurement();
    void SendMeasurementSettings();
    bool ReadTriggerStatus(std::uint16_t& source, bool& external);
    bool ReadDataReady();
    void ReadPositionRegister(std::uint32_t& position, std::uint8_t& status);
    int ReadAllChannels();
    int ReadChannel(int ch, std::uint32_t startAddress, std::uint16_t* buffer, std::uint32_t gap);
    // Sets the read pointer to startAddress and reads byteCount bytes of the
    // channel's samples from there.
    int ReadMeasurementData(int ch, std::uint32_t startAddress, std::uint16_t* buffer, std::int64_t byteCount);
    std::size_t RawBufferWords() const { return rawBuffers_[0].size(); }
    void StartStreaming();
    // Ends the stream, if any, and waits for its thread. A read in progress
    // ends within the transfer time limit.
    void StopStreaming();
    // The messages of the streaming thread.
    void DeviceWindowProc(std::uint32_t message, std::uintptr_t param);
    // The time limit of MeasureBlocking, in milliseconds.
    std::uint64_t MeasureBlockingLimitMs() const;
    bool Streaming() const { return streamThread_ != nullptr; }
    // The stream ended on a failed read and its thread waits to be ended.
    bool StreamParked() const { return streamThread_ && streamThread_->Parked(); }
    bool HasDataReadyEvent() const;
    static std::uint32_t MessageId(int kind);

    TQv7Environment env_;
    std::unique_ptr<TUsbIo> usb_;
    std::unique_ptr<IEepromChannel> eepromChannel_;
    std::unique_ptr<TEeprom> eeprom_;

    bool open_ = false;
    std::string notUsable_;
    bool removed_ = false;
    bool probe_ = false;  // made by the device search: downloads no firmware
    std::uint8_t kindCode_ = KindSingleEnded;
    std::string modelName_ = "Quintavox QV7";
    std::string shortName_ = "QV7";
    std::uint16_t variant_ = 2;
    std::uint32_t serialNumber_ = 0;
    std::uint8_t modelByte_ = 0;
    std::uint32_t capabilities_ = 0;
    float maxSampleFrequency_ = 5000000.0f;
    double maxFrequency_ = 50000000.0;
    std::vector<std::uint16_t> resolutions_ = {12, 14, 16};
    int resolution_ = 12;
    int resolutionIndex_ = 0;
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
    // Sample buffers of channels 1-4, filled by the acquisition.
    std::array<TZeroedBuffer<std::uint16_t>, Qv7ChannelCount> rawBuffers_;
    std::array<TZeroedBuffer<double>, Qv7ChannelCount> voltBuffers_;
    std::array<double, Qv7ChannelCount> recordFullScale_{80, 80, 80, 80};
    // Receive area of the bulk reads.
    std::vector<std::uint8_t> receiveArea_;

    // Trigger and channel settings.
    TTriggerSettings trigger_;
    TMeasureMode measureMode_ = TMeasureMode::mNone;
    std::uint8_t channelMask_ = 0;
    bool frontEndsPending_ = false;
    TTriggerFields triggerFields_;

    // Timebase and record, and what the sample frequency gives on the wire.
    TTimebaseSettings timebase_;
    TClockSetting clock_;
    std::uint32_t streamBlockBytes_ = 512;

    // Block machinery.
    std::unique_ptr<TPollTimer> pollTimer_;
    bool enableMeasurements_ = false;
    bool running_ = false;
    bool measuring_ = false;
    bool reading_ = false;
    bool settingsChangedWhileMeasuring_ = false;
    bool measurementComplete_ = false;
    bool forcedTriggerPending_ = false;
    bool triggeredLatch_ = false;
    std::uint64_t lastSettingsSentMs_ = 0;

    // Streaming.
    mutable std::mutex recordLock_;
    std::unique_ptr<TMessageWindow> window_;
    std::unique_ptr<TMeasureTransThreadM> streamThread_;
    std::atomic<bool> streamStop_{true};
    std::uint64_t streamRuns_ = 0;
    std::uint64_t activeRun_ = 0;  // 0: none
    TDataReadyCallback dataReadyCallback_ = nullptr;
    mutable std::mutex eventLock_;
    TUniqueFd dataReadyEvent_;

public:
    // The bus object; none unless the instrument reported 1 as its second
    // version value.
    TI2CUSB* I2C() const { return i2c_.get(); }

private:
    void CreateI2C();
    std::unique_ptr<TI2CUSB> i2c_;
};

}  // namespace qv7
