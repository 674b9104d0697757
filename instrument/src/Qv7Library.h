#pragma once
// The library as its exports see it: the globals (the one instrument object,
// the initialisation flag, the volt factors, the registered message ids) and
// one member per export. The C exports of libqv7.so forward to one process-wide
// instance; tests make their own with their own surroundings.

#include "Adqv7.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace qv7 {

enum : std::uint16_t {
    resOk = 0,
    resNoInstrument = 1,
    resNotInitialised = 2,
    resNotAvailable = 4,
    resNoGenerator = 8,
    resInvalidChannel = 16,
    resInvalidValue = 32,
    resIdentificationError = 1024,
};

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

    // The globals.
    TQv7* Instrument() const { return instrument_.get(); }
    bool InitCompleted() const { return initCompleted_; }
    bool DataRead() const { return dataRead_; }
    double VoltFactor(int ch) const { return voltFactor_.at(static_cast<std::size_t>(ch - 1)); }
    std::int32_t SquareWaveFrequency() const { return squareWaveFrequency_; }
    const std::array<std::uint32_t, 4>& MessageIds() const { return messageIds_; }
    TMessageQueue& Queue() { return *queue_; }

    // Runs the notices posted to the instrument's thread when called on it.
    void ProcessMessages();

private:
    // Common test 1: the instrument exists and is open.
    TQv7* OpenInstrument();
    void FreeInstrument();

    TEnvironmentFactory environment_;
    std::shared_ptr<TMessageQueue> queue_;
    std::thread::id owner_;
    std::unique_ptr<TQv7> instrument_;
    bool initCompleted_ = false;
    bool dataRead_ = false;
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

} // namespace qv7
