#pragma once
// The GX 514 pulse test device as its serial line sees it, and its measuring
// outputs as the emulated oscilloscope sees them.
//
// The host sends frames of a pulse-shape prefix ("d" trapezoid, "b" sine), a
// command and ";". The device answers "K" with its calibration ("K:" and 18
// values, each followed by ","), "G" with the stored parameters and the
// current range it chose ("G:" and five values, each followed by ","), and a
// "P" whose values it cannot take with an error frame ("E" and a digit); every
// reply ends with "#". "S" fires one pulse, "V" announces the host; neither
// is answered.
//
// Outputs, as wired to the oscilloscope (scope volts for device values):
//   channel 1: VoltageGain * Vce + VoltageOffsetVolts
//   channel 2: Ic * ScopeCurrentVolts / full range of the current range + CurrentOffsetVolts
//   channel 3: GateGain * Vge + GateOffsetVolts
// and the trigger at the start of the load current on the external input.
// The "K" values are these gains, per measuring row, for the oscilloscope
// range that the row's sensitivity selects, so a host that converts with them
// reads the model's values.

#include "emulator/IgbtModel.h"
#include "emulator/SignalSources.h"
#include "instrument/src/base/Clock.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv7emu {

struct TPulseParameters {
    int CurrentTenths = 0;  // load current, tenths of an ampere
    int DurationUs = 500;   // load duration
    int GateCurrentMa = 100;
    int GateHundredths = 1000;  // gate voltage, hundredths of a volt
};

enum class TPulseShape { Trapezoid, Sine };

// The fixed wiring of the outputs; chosen so that every "K" value is exact.
struct TBenchWiring {
    static constexpr double VoltageGain = 0.4;
    static constexpr double VoltageOffsetVolts = 0.002;
    static constexpr std::array<double, 4> CurrentFullRange = {100, 200, 400, 800};  // A
    static constexpr double ScopeCurrentVolts = 8;
    static constexpr double CurrentOffsetVolts = -0.008;
    static constexpr double GateGain = 0.4;
    static constexpr double GateOffsetVolts = 0.001;
    // The oscilloscope sensitivities the host sets per voltage row, current row and gate.
    static constexpr std::array<double, 4> VoltageRowSensitivity = {1, 2, 4, 8};
    static constexpr double CurrentSensitivity = 8;
    static constexpr double GateSensitivity = 8;
};

// Pulse timing: the load current starts this long after the "S" frame (the
// trigger), the gate is driven GateLeadUs before it and released after the
// current has fallen; trapezoid edges take EdgeUs.
struct TPulseTiming {
    static constexpr double FireDelayUs = 1000;
    static constexpr double GateLeadUs = 20;
    static constexpr double GateEdgeUs = 1;
    static constexpr double EdgeUs = 5;
};

// The device's limits for "P" and the error codes it answers.
struct TGx514Limits {
    static constexpr int MaxCurrentTenths = 7200;
    static constexpr int MinDurationUs = 50, MaxDurationUs = 4000;
    static constexpr int MinGateCurrentMa = 10, MaxGateCurrentMa = 5000;
    static constexpr int MinGateHundredths = -2000, MaxGateHundredths = 2000;
};
enum TGx514Error {
    ErrCurrent = 1,
    ErrDuration = 2,
    ErrGateCurrent = 3,
    ErrGateVoltage = 4,
    ErrMalformed = 5,
    ErrUnknownCommand = 6,
};

// Faults the device can be told to show on its replies.
struct TGx514Faults {
    int Pieces = 1;       // each reply written in this many pieces
    int PauseMs = 0;      // pause between the pieces
    bool CrLf = false;    // CR LF inside every reply
    std::string NoReply;  // commands (letters) left unanswered
    // Commands answered with the error frame of a code instead of their reply
    // ("S" then fires nothing).
    std::vector<std::pair<char, int>> ErrorReplies;
    int GarbageBytes = 0;  // line noise before every reply
    // The device switched off and on right after it took this many "P"
    // frames (0: never): it holds its power-on values again, and what else
    // came with that "P" is lost.
    int RestartAfterParameters = 0;
};

// One piece of a reply on the line and the pause after it.
struct TReplyPiece {
    std::string Bytes;
    int PauseAfterMs = 0;
};

// The outputs of the device with one pulse (or none) in them. Immutable.
class TPulseOutputs final : public IWiredInputs {
public:
    TPulseOutputs(const TIgbtModel& model, const TPulseParameters& p, TPulseShape shape, int currentRange,
                  double triggerSeconds);
    // The outputs at rest.
    explicit TPulseOutputs(const TIgbtModel& model);

    double Volts(int ch, double seconds) const override;
    std::optional<double> NextTrigger(double seconds) const override;

    double GateVolts(double seconds) const;
    double LoadCurrent(double seconds) const;

private:
    TIgbtModel model_;
    TPulseParameters p_;
    TPulseShape shape_ = TPulseShape::Trapezoid;
    double fullRange_ = TBenchWiring::CurrentFullRange[0];
    std::optional<double> trigger_;
};

class TGx514Device {
public:
    // wire receives the device's outputs whenever they change (at start and
    // with every pulse); clock is the oscilloscope's.
    TGx514Device(const TIgbtParameters& model, TGx514Faults faults, std::shared_ptr<qv7::IClock> clock,
                 std::function<void(std::shared_ptr<const IWiredInputs>)> wire);

    // Characters from the line; the replies to write, in order.
    std::vector<TReplyPiece> Receive(std::string_view bytes);

    // True once after the device restarted; its line is then to drop and come back.
    bool TakeRestart() { return std::exchange(restarted_, false); }

    const TPulseParameters& Parameters() const { return params_; }
    int CurrentRange() const { return CurrentRangeFor(params_.CurrentTenths); }
    int PulsesFired() const { return pulses_; }
    const TIgbtModel& Model() const { return model_; }

    // The smallest range that holds the current with a tenth to spare, else the largest.
    static int CurrentRangeFor(int currentTenths);
    // The 18 "K" values as sent.
    static std::array<long, 18> CalibrationValues();

private:
    std::string Execute(TPulseShape shape, std::string_view command);
    std::string CheckParameters(std::string_view values);
    void Fire(TPulseShape shape);
    // Power-on values, nothing pending, the outputs at rest.
    void Restart();
    std::vector<TReplyPiece> Deliver(std::string reply);

    TIgbtModel model_;
    TGx514Faults faults_;
    std::shared_ptr<qv7::IClock> clock_;
    std::function<void(std::shared_ptr<const IWiredInputs>)> wire_;
    TPulseParameters params_;
    std::string pending_;
    int pulses_ = 0;
    int parametersTaken_ = 0;
    bool restarted_ = false;
    std::uint64_t noise_ = 0x2545F4914F6CDD1Dull;
};

}  // namespace qv7emu
