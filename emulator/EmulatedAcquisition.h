#pragma once
// The acquisition side of the emulated oscilloscope: four analogue front ends
// (range/coupling switch and offset DAC, programmed with the front-end
// command), the settings block that arms a measurement, the trigger, four
// circular sample memories of 262144 bytes, and their read-out.
//
// Sampling is computed, not simulated step by step: sample n of a
// measurement is taken at arming time + n / sample rate from the signal
// sources, converted through the selected range, the resolution of the
// running firmware and the inverse of the channel's gain correction, so that
// the host's corrected words give the input back. Memory address a holds the
// latest sample n of the measurement with 2n = a modulo the memory size.
//
// Trigger: a channel in the OR or AND source byte fires on its comparator:
// kind bit 0 a rising edge (below the lower trigger word, then at or above
// the upper one), kind bit 1 a falling edge (above the upper word, then at or
// below the lower one), kind bit 2 either edge. OR fires on the first source,
// AND once every source has fired. The external input fires on each of its
// pulses. Without any source, or with bit 7 of the OR byte (no time-out), the
// measurement triggers at once. A force (register 7 := 128) triggers at the
// current sample. Level triggers are looked for over two periods of the
// slowest sine (at most 2^24 samples): a periodic input that has not crossed
// by then never will.
//
// Streaming: after the streaming settings command every read of the streaming
// pipe brings the next points (four words, channels 1 to 4), until the stop
// command; the device paces the reads (StreamDueMs) or serves them as fast as
// they are asked for. Point n is sampled at n / sample rate
// after the start, through the same front ends, resolution and inverse gain
// correction as a block; or, as a test pattern, it carries its own number
// (channel 1 the low 16 bits, channel 2 the high 16 bits, channels 3 and 4
// their complements).

#include "emulator/EepromImageBuilder.h"
#include "emulator/SignalSources.h"
#include "instrument/src/base/Clock.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qv7emu {

inline constexpr std::uint32_t kSampleMemoryBytes = 262144;

struct TFrontEndState {
    int RangeIndex = 8;
    bool CouplingOne = false;
    std::optional<std::uint16_t> Dac;  // none until programmed
};

// The decoded streaming settings record.
struct TStreamSettingsSeen {
    std::uint32_t RecordLength = 0;
    std::uint8_t ClockByte = 0;
    std::uint16_t ClockCount = 0;
    std::uint16_t BlockBytes = 0;
    std::uint16_t BlockCode = 0;
    std::uint8_t ResolutionCode = 0;
};

// The decoded settings block.
struct TArmedSettings {
    std::uint32_t PostSamples = 0;
    std::uint8_t ClockCode = 0;
    std::uint16_t ClockCount = 0;
    std::array<std::uint16_t, 8> TriggerWords{};
    std::uint8_t AndSource = 0;
    std::uint8_t OrSource = 0;
    std::array<std::uint8_t, 4> Kinds{};
    std::uint8_t External = 0;
    std::uint8_t ResolutionIndex = 0;
};

class TEmulatedAcquisition {
public:
    TEmulatedAcquisition(std::shared_ptr<qv7::IClock> clock, TSignalSources signals,
                         std::vector<TChannelCalibration> calibration, std::uint8_t dacWidth);

    // Front-end command: device address and data bytes.
    void FrontEnd(std::uint8_t device, std::span<const std::uint8_t> data);
    // The 40-byte settings block; resolutionBits is that of the running firmware.
    void Arm(std::span<const std::uint8_t> block, int resolutionBits);
    void Force();
    void Stop();  // stop and abort alike end the measurement
    std::uint8_t Status();
    // Trigger position in bytes and the status byte (bit 6: memory wrapped).
    void Position(std::uint32_t& position, std::uint8_t& status);
    void SetReadPointer(std::uint32_t address) { readPointer_ = address % kSampleMemoryBytes; }
    void StartRead(int channel, std::uint32_t bytes);
    // Up to maxBytes of the pending read; none when no read is pending. reuse:
    // a buffer whose storage the answer may take over.
    std::optional<std::vector<std::uint8_t>> ReadData(std::uint32_t maxBytes, std::vector<std::uint8_t> reuse = {});

    const TFrontEndState& FrontEndOf(int ch) const { return frontEnds_.at(static_cast<std::size_t>(ch - 1)); }
    const std::optional<TArmedSettings>& Settings() const { return settings_; }
    double SampleRate() const { return sampleRate_; }
    // The sample word of a channel at sample n of the current measurement.
    std::uint16_t SampleWord(int ch, std::uint64_t n) const;
    void SetSignals(const TSignalSources& signals);

    // The 37-byte streaming record; resolutionBits is that of the running firmware.
    void StartStream(std::span<const std::uint8_t> record, int resolutionBits);
    void StopStream() { streaming_ = false; }
    bool Streaming() const { return streaming_; }
    // The next whole points, at most maxBytes; none while not streaming.
    std::optional<std::vector<std::uint8_t>> ReadStream(std::uint32_t maxBytes, std::vector<std::uint8_t> reuse = {});
    // The word the stream carries for a channel at point n of the current run.
    std::uint16_t StreamWord(int ch, std::uint64_t n) const;
    std::uint64_t StreamPointsSent() const { return streamPoints_; }
    // The time on the device's clock when the next points have all been sampled.
    std::uint64_t StreamDueMs(std::uint32_t points) const;
    qv7::IClock& Clock() const { return *clock_; }
    const std::optional<TStreamSettingsSeen>& StreamSettings() const { return streamSettings_; }
    double StreamRate() const { return streamRate_; }
    void SetStreamCounter(bool on) { streamCounter_ = on; }

private:
    // The word of a channel for its input at a time, at a resolution.
    std::uint16_t WordAt(int ch, double seconds, int bits) const;
    // What turns a channel's volts into its word, for the current front end.
    struct TWordScale {
        double Range = 1;
        std::int64_t Step = 1;
        int DacOffset = 0;
        std::int64_t Gain = 65536;
    };
    TWordScale WordScale(int ch, int resolutionBits) const;
    static std::uint16_t Word(const TWordScale& scale, double volts);
    std::uint64_t SamplesNow() const;
    void Update();
    void Trigger(std::uint64_t n, std::uint8_t sources);
    std::uint64_t SamplesWritten() const;
    int GainCorrection(int ch) const;
    int DacOffsetWords(int ch) const;
    // Brings a channel's memory up to the samples written so far.
    const std::vector<std::uint8_t>& Memory(int ch, std::uint64_t written);
    void ForgetMemories() { computed_.fill(0); }

    std::shared_ptr<qv7::IClock> clock_;
    TSignalSources signals_;
    std::vector<TChannelCalibration> calibration_;
    std::uint8_t dacWidth_;
    std::array<TFrontEndState, 4> frontEnds_{};
    std::array<int, 4> pendingDacHigh_{};

    std::optional<TArmedSettings> settings_;
    int resolutionBits_ = 12;
    double sampleRate_ = 0;
    std::uint64_t armMs_ = 0;
    std::optional<std::uint64_t> triggerIndex_;
    std::uint8_t triggerSources_ = 0;
    bool stopped_ = false;
    // The level-trigger scan: samples looked at so far and the comparator states.
    std::uint64_t scanned_ = 0;
    std::array<bool, 4> below_{};
    std::array<bool, 4> above_{};
    std::array<bool, 4> fired_{};

    std::optional<TStreamSettingsSeen> streamSettings_;
    bool streaming_ = false;
    bool streamCounter_ = false;
    int streamBits_ = 12;
    double streamRate_ = 0;
    std::uint64_t streamStartMs_ = 0;
    std::uint64_t streamPoints_ = 0;

    // The sample memories as the read-out sees them, words little-endian at
    // their addresses. A sample once taken does not change, and computing one
    // is far dearer than sending it, so each is computed once, when a read
    // first reaches it: computed_ counts the samples of the measurement the
    // memory holds (the latest ones, once it has wrapped). A new arming, new
    // inputs or new front ends start them afresh.
    std::array<std::vector<std::uint8_t>, 4> memories_;
    std::array<std::uint64_t, 4> computed_{};

    std::uint32_t readPointer_ = 0;
    int readChannel_ = 0;
    std::uint32_t readRemaining_ = 0;
    bool readPending_ = false;
};

}  // namespace qv7emu
