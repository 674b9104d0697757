#pragma once
// The library as its exports see it: the globals (the one instrument object,
// the initialisation flag, the volt factors, the registered message ids) and
// one member per export. The C exports of libqv7.so forward to one process-wide
// instance; tests make their own with their own surroundings.

#include "device/Adqv7.h"

#include "qv7.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace qv7 {

// The result codes are those of the C interface (qv7.h), declared there only.

constexpr std::size_t ListEntries = 20;

// Process-wide ids of named window messages, 0xC000 upwards.
std::uint32_t RegisterWindowMessage(const std::string& name);

class TQv7Library {
public:
    using TEnvironmentFactory = std::function<TQv7Environment(std::shared_ptr<TMessageQueue>)>;

    explicit TQv7Library(TEnvironmentFactory environment = TQv7Environment::FromProcess);
    // Unloading the library ends the instrument.
    ~TQv7Library();
    TQv7Library(const TQv7Library&) = delete;
    TQv7Library& operator=(const TQv7Library&) = delete;

    std::uint16_t InitInstrument(std::uint16_t portAddress);
    std::int32_t ExitInstrument();

    std::uint16_t GetCalibrationDate(std::uint32_t* date);
    std::uint16_t GetSerialNumber(std::uint32_t* serial);
    std::int32_t GetMaxSampleFrequency();
    double GetMaxSampleFrequencyF();
    std::int32_t GetMaxRecordLength();
    std::uint16_t GetNrChannels(std::uint16_t* count);
    std::uint16_t GetAvailableSensitivities(double* list);
    std::uint16_t GetAvailableResolutions(double* list);
    std::uint16_t GetSquareWaveGenStatus();
    std::uint16_t GetFunctionGenStatus();
    std::uint16_t GetFuncGenMaxAmplitude(double* amplitude);
    std::int32_t GetDCLevelStatus();

    // Settings.
    std::uint16_t GetResolution(std::uint8_t* bits);
    std::uint16_t SetResolution(std::uint8_t bits);
    std::uint16_t SetInstrumentConfig(std::uint16_t config);
    std::uint16_t GetInstrumentConfig(std::uint16_t* config);
    std::uint16_t GetMeasureMode(std::uint8_t* mode);
    std::uint16_t SetMeasureMode(std::uint8_t mode);
    std::int32_t GetRecordLength();
    std::uint16_t SetRecordLength(std::uint32_t samples);
    std::int32_t GetPostSamples();
    std::uint16_t SetPostSamples(std::uint32_t samples);
    double GetSampleFrequencyF();
    std::uint16_t SetSampleFrequencyF(double* hz);
    std::int32_t GetSampleFrequency();
    std::uint16_t SetSampleFrequency(std::uint32_t* hz);
    std::uint16_t GetExternalClock(std::uint16_t* on);
    std::uint16_t SetExternalClock(std::uint16_t on);
    std::uint16_t GetSensitivity(std::uint8_t ch, double* range);
    std::uint16_t SetSensitivity(std::uint8_t ch, double* range);
    std::uint16_t GetAutoRanging(std::uint8_t ch, std::uint8_t* on);
    std::uint16_t SetAutoRanging(std::uint8_t ch, std::uint8_t on);
    std::uint16_t GetCoupling(std::uint8_t ch, std::uint8_t* coupling);
    std::uint16_t SetCoupling(std::uint8_t ch, std::uint8_t coupling);
    std::uint16_t GetDcLevel(std::uint8_t ch, double* level);
    std::uint16_t SetDcLevel(std::uint8_t ch, double level);

    // Trigger.
    std::uint16_t GetTriggerSource(std::uint8_t* source);
    std::uint16_t SetTriggerSource(std::uint8_t source);
    std::uint16_t GetTriggerMode(std::uint8_t* mode);
    std::uint16_t SetTriggerMode(std::uint8_t mode);
    std::uint16_t GetTriggerModeCh(std::uint8_t ch, std::uint8_t* mode);
    std::uint16_t SetTriggerModeCh(std::uint8_t ch, std::uint8_t mode);
    std::uint16_t GetTriggerLevel(std::uint8_t ch, double* level);
    std::uint16_t SetTriggerLevel(std::uint8_t ch, double level);
    std::uint16_t GetTriggerHys(std::uint8_t ch, double* hysteresis);
    std::uint16_t SetTriggerHys(std::uint8_t ch, double hysteresis);
    std::int32_t GetTriggerTimeOut();
    std::uint16_t SetTriggerTimeOut(std::uint32_t milliseconds);

    // Acquisition control and the older measurement interface.
    std::uint16_t DoMeasure(std::int32_t mode);
    std::uint16_t ADC_Start();
    std::uint16_t ADC_Running();
    std::uint16_t ADC_Abort();
    std::uint16_t ADC_Triggered();
    std::uint16_t ADC_Ready();
    std::uint16_t ADC_ForceTrig();
    std::uint16_t ADC_GetDataCh(std::uint16_t ch, std::uint16_t* data);
    std::uint16_t ADC_GetDataVoltCh(std::uint16_t ch, double* data);
    std::uint16_t ADC_GetData(std::uint16_t* ch1, std::uint16_t* ch2);
    std::uint16_t ADC_GetDataVolt(double* ch1, double* ch2);
    std::uint16_t StartMeasurement();
    std::uint16_t GetMeasurement(double* ch1, double* ch2);
    std::uint16_t GetOneMeasurement(std::int32_t index, double* sample1, double* sample2);
    std::uint16_t GetMeasurementRaw(std::uint16_t* ch1, std::uint16_t* ch2);
    std::uint16_t GetOneMeasurementRaw(std::int32_t index, std::uint16_t* word1, std::uint16_t* word2);
    std::uint16_t GetOneMeasurementRawCh(std::uint16_t ch, std::int32_t index, std::uint16_t* word);

    // Streaming hooks. The event handle is an eventfd (0: none); another
    // descriptor is refused with resInvalidValue.
    std::uint16_t SetDataReadyCallback(TDataReadyCallback callback);
    std::uint16_t SetDataReadyEvent(std::uint32_t eventHandle);
    std::uint16_t SetTransferMode(std::uint8_t mode);
    std::uint16_t GetTransferMode(std::uint32_t* mode);

    // Capabilities this instrument lacks: digital I/O, the generators, ohm
    // measurement, the PXI trigger bus and the exports of other models answer
    // fixed codes after their common tests.
    std::uint16_t GetDigitalInputValues(std::uint16_t* values);
    std::uint16_t GetOneDigitalValue(std::uint32_t bit, std::uint16_t* value);
    std::uint16_t SetDigitalOutputs(std::uint32_t value);
    std::uint16_t GetDigitalOutputs(std::uint32_t value);
    std::int32_t GetSquareWaveGenFrequency();
    std::uint16_t SetSquareWaveGenFrequency(std::uint32_t* frequency);
    std::uint16_t GetFuncGenFrequency(double* frequency);
    std::uint16_t SetFuncGenFrequency(double* frequency);
    std::uint16_t GetFuncGenAmplitude(double* amplitude);
    std::uint16_t SetFuncGenAmplitude(double amplitude);
    std::uint16_t GetFuncGenSignalType(std::uint16_t* type);
    std::uint16_t SetFuncGenSignalType(std::uint16_t type);
    std::uint16_t GetFuncGenDCOffset(double* offset);
    std::uint16_t SetFuncGenDCOffset(double offset);
    std::uint16_t GetFuncGenSymmetry(double* symmetry);
    std::uint16_t SetFuncGenSymmetry(double symmetry);
    std::uint16_t GetFuncGenOutputOn(std::uint16_t* on);
    std::uint16_t SetFuncGenOutputOn(std::uint16_t on);
    std::uint16_t FillFuncGenMemory(std::uint32_t count, const void* data);
    std::uint16_t SetFuncGenEnable(std::uint16_t enable);
    std::uint16_t GetFuncGenEnable(std::uint16_t* enable);
    std::uint16_t FuncGenBurst(std::uint16_t count);
    std::uint16_t SetFuncGenTrigSource(std::uint8_t source);
    std::uint16_t GetFuncGenTrigSource(std::uint8_t* source);
    std::uint16_t SetFuncGenMode(std::uint32_t mode);
    std::uint16_t GetFuncGenMode(std::uint32_t mode);
    std::uint16_t SetFuncGenAmplitudeRange(std::uint32_t range);
    std::uint16_t GetFuncGenAmplitudeRange(std::uint32_t range);
    std::uint16_t SetupOhmMeasurements(std::uint32_t setup);
    std::uint16_t GetOhmValues(std::uint32_t first, std::uint32_t second);
    std::uint16_t GetPXITriggerSlopes(std::uint8_t* slopes);
    std::uint16_t SetPXITriggerSlopes(std::uint8_t slopes);
    std::uint16_t GetPXITriggerEnables(std::uint8_t* enables);
    std::uint16_t SetPXITriggerEnables(std::uint8_t enables);
    std::uint16_t GetActiveQV3(std::uint32_t value);
    std::uint16_t SetActiveQV3(std::uint32_t value);
    std::uint16_t SetDAC1451(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
    std::uint16_t SetMotorOn(std::uint32_t a, std::uint32_t b);

    // The globals.
    TQv7* Instrument() const { return instrument_.get(); }
    bool InitCompleted() const { return initCompleted_; }
    bool DataRead() const { return dataRead_; }
    double VoltFactor(int ch) const { return voltFactor_.at(static_cast<std::size_t>(ch - 1)); }
    std::int32_t SquareWaveFrequency() const { return squareWaveFrequency_; }
    const std::array<std::uint32_t, 4>& MessageIds() const { return messageIds_; }
    TMessageQueue& Queue() { return *queue_; }

    // Runs the notices posted to the instrument's thread when called on it,
    // but not from inside a notice: an export that the data-ready callback
    // calls does not run the next notice underneath it.
    void ProcessMessages();

private:
    // Common test 1: the instrument exists and is open.
    TQv7* OpenInstrument();
    // Test 1 and the channel number (1 to 4); 0 when they pass.
    std::uint16_t ChannelTests(TQv7*& q, unsigned ch);
    // Tests 1 and 2 of the acquisition-control exports; 0 when they pass.
    std::uint16_t AcquisitionTests(TQv7*& q);
    void FreeInstrument();
    // Fetches the record when it has not been read since the last arming;
    // answers whether this call fetched, and in result 0 or resFetchFailed
    // when the fetch of this arming failed.
    bool FetchOnce(TQv7& q, std::uint16_t& result);
    void RefreshVoltFactorFromRecord(TQv7& q, int ch);
    void CopyVolts(TQv7& q, int ch, double* data);

    TEnvironmentFactory environment_;
    std::shared_ptr<TMessageQueue> queue_;
    std::thread::id owner_;
    bool processing_ = false;
    std::unique_ptr<TQv7> instrument_;
    bool initCompleted_ = false;
    bool dataRead_ = false;
    bool fetchFailed_ = false;  // the record of the last arming could not be read
    std::array<double, 4> voltFactor_{};
    std::int32_t squareWaveFrequency_ = 0;
    std::array<std::uint32_t, 4> messageIds_{};

public:
    // I2C exports. A null data pointer with a length, or a null speed for
    // I2CSetSpeed, is refused without bus traffic.
    std::uint16_t I2CWrite(std::uint32_t address, const std::uint8_t* data, std::uint32_t length);
    std::uint16_t I2CWriteNoStop(std::uint32_t address, const std::uint8_t* data, std::uint32_t length);
    std::uint16_t I2CRead(std::uint32_t address, std::uint8_t* data, std::uint32_t length);
    std::uint16_t I2CReadNoStop(std::uint32_t address, std::uint8_t* data, std::uint32_t length);
    std::uint16_t I2CGetSpeed(std::uint32_t* speed);
    std::uint16_t I2CSetSpeed(std::uint32_t* speed);

private:
    // Test 1, then the bus object; none with the code to answer.
    TI2CUSB* I2CBus(std::uint16_t& code);
};

}  // namespace qv7
