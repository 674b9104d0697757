/*
 * Emulates the GX 514 serial protocol and its measuring outputs. Receive splits characters into
 * ";"-ended frames, Execute runs each command, and Deliver cuts the reply into pieces with the
 * configured faults. "P" stores parameters that a later "S" uses to build an immutable
 * TPulseOutputs with a trigger time on the clock; it goes out through the wire callback, and the
 * oscilloscope samples volts from it. CalibrationValues derives "K" from the same wiring constants
 * that the outputs use.
 */
#include "emulator/Gx514Device.h"

#include "instrument/src/device/Channels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace qv7emu {

namespace {

// Characters without ";" beyond this are line noise, not a frame.
constexpr std::size_t MaxFrameChars = 256;

// The oscilloscope range that a sensitivity selects: the nearest one.
double ScopeRangeFor(double sensitivity)
{
    // On a tie min_element keeps the first of the equally near ranges.
    return *std::min_element(qv7::VoltageRanges.begin(), qv7::VoltageRanges.end(), [&](double a, double b) {
        return std::fabs(a - sensitivity) < std::fabs(b - sensitivity);
    });
}

bool ParseInt(std::string_view text, int& value)
{
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    // The whole text must be a number: "12a", " 12" and "+12" all fail.
    return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

std::string ErrorFrame(int code)
{
    return "E" + std::to_string(code) + "#";
}

}  // namespace

TPulseOutputs::TPulseOutputs(const TIgbtModel& model) : model_(model) {}

// The range is clamped to 0..3 so the CurrentFullRange index stays in bounds.
TPulseOutputs::TPulseOutputs(const TIgbtModel& model, const TPulseParameters& p, TPulseShape shape, int currentRange,
                             double triggerSeconds)
    : model_(model), p_(p), shape_(shape),
      fullRange_(TBenchWiring::CurrentFullRange[static_cast<std::size_t>(std::clamp(currentRange, 0, 3))]),
      trigger_(triggerSeconds)
{
}

double TPulseOutputs::LoadCurrent(double seconds) const
{
    if (!trigger_)
        return 0;
    // Trapezoid, 1000 tenths and 500 us: 2.5 us after the trigger gives 50 A, 500 us gives 100 A,
    // 502.5 us gives 50 A, 505 us gives 0. A sine peaks at duration / 2.
    const double us = (seconds - *trigger_) * 1e6;
    const double duration = p_.DurationUs;
    const double amps = p_.CurrentTenths / 10.0;
    if (us < 0)
        return 0;
    if (shape_ == TPulseShape::Sine)
        return us < duration ? amps * std::sin(std::numbers::pi * us / duration) : 0.0;
    constexpr double edge = TPulseTiming::EdgeUs;
    if (us < edge)
        return amps * us / edge;
    if (us <= duration)
        return amps;
    if (us < duration + edge)
        return amps * (duration + edge - us) / edge;
    return 0;
}

double TPulseOutputs::GateVolts(double seconds) const
{
    if (!trigger_)
        return 0;
    const double us = (seconds - *trigger_) * 1e6;
    const double on = -TPulseTiming::GateLeadUs;
    // The gate leads the current by GateLeadUs and stays on until after the trapezoid's falling
    // edge; with 500 us it rises over -20..-19 us, holds until 525 us and reaches 0 at 526 us.
    // GateHundredths 1500 holds 15 V.
    const double off =
        p_.DurationUs + (shape_ == TPulseShape::Trapezoid ? TPulseTiming::EdgeUs : 0.0) + TPulseTiming::GateLeadUs;
    constexpr double edge = TPulseTiming::GateEdgeUs;
    const double level = p_.GateHundredths / 100.0;
    if (us < on || us >= off + edge)
        return 0;
    if (us < on + edge)
        return level * (us - on) / edge;
    if (us < off)
        return level;
    return level * (off + edge - us) / edge;
}

double TPulseOutputs::Volts(int ch, double seconds) const
{
    switch (ch) {
    case 1: {
        const double ic = LoadCurrent(seconds);
        // Vce and its noise are modelled only while current flows; otherwise channel 1 carries the
        // offset alone.
        const double vce = ic > 0 ? model_.Vce(GateVolts(seconds), ic) + model_.Noise(1, seconds) : 0.0;
        return TBenchWiring::VoltageGain * vce + TBenchWiring::VoltageOffsetVolts;
    }
    case 2:
        // 50 A in range 0 (100 A full): 50 * 8 / 100 - 0.008 = 3.992 V.
        return LoadCurrent(seconds) * TBenchWiring::ScopeCurrentVolts / fullRange_ + TBenchWiring::CurrentOffsetVolts;
    case 3: return TBenchWiring::GateGain * GateVolts(seconds) + TBenchWiring::GateOffsetVolts;
    default: return 0;
    }
}

std::optional<double> TPulseOutputs::NextTrigger(double seconds) const
{
    // A trigger already in the past is not reported again; outputs at rest have none.
    if (trigger_ && *trigger_ >= seconds)
        return trigger_;
    return std::nullopt;
}

TGx514Device::TGx514Device(const TIgbtParameters& model, TGx514Faults faults, std::shared_ptr<qv7::IClock> clock,
                           std::function<void(std::shared_ptr<const IWiredInputs>)> wire)
    : model_(model), faults_(std::move(faults)), clock_(clock ? std::move(clock) : qv7::SystemClock()),
      wire_(std::move(wire))
{
    // At least one piece, so that Deliver never divides by zero.
    faults_.Pieces = std::max(faults_.Pieces, 1);
    if (wire_)
        wire_(std::make_shared<const TPulseOutputs>(model_));
}

int TGx514Device::CurrentRangeFor(int currentTenths)
{
    // 1000 tenths = 100 A: not <= 90 (range 0) but <= 180, so range 1; 7200 tenths = 720 A exceeds
    // 360 and gives 3.
    for (int r = 0; r < 3; ++r)
        if (currentTenths / 10.0 <= 0.9 * TBenchWiring::CurrentFullRange[static_cast<std::size_t>(r)])
            return r;
    return 3;
}

// Layout: v[0..7] gain and offset for each voltage row, v[8..15] for each current range, v[16..17]
// for the gate. Offsets: voltage -0.002 / 0.4 * 10000 = -50, gate -25, current range 0 0.008 *
// 12.5 * 10 = 1, range 3 8.
std::array<long, 18> TGx514Device::CalibrationValues()
{
    std::array<long, 18> v{};
    // Voltage rows and gate: value / 10000 V; current rows: value / 10 A.
    for (std::size_t r = 0; r < 4; ++r) {
        const double range = ScopeRangeFor(TBenchWiring::VoltageRowSensitivity[r]);
        v[2 * r] = std::lround(range / TBenchWiring::VoltageGain * 10000);
        v[2 * r + 1] = std::lround(-TBenchWiring::VoltageOffsetVolts / TBenchWiring::VoltageGain * 10000);
    }
    const double currentRange = ScopeRangeFor(TBenchWiring::CurrentSensitivity);
    for (std::size_t r = 0; r < 4; ++r) {
        const double ampsPerScopeVolt = TBenchWiring::CurrentFullRange[r] / TBenchWiring::ScopeCurrentVolts;
        v[8 + 2 * r] = std::lround(currentRange * ampsPerScopeVolt * 10);
        v[8 + 2 * r + 1] = std::lround(-TBenchWiring::CurrentOffsetVolts * ampsPerScopeVolt * 10);
    }
    const double gateRange = ScopeRangeFor(TBenchWiring::GateSensitivity);
    v[16] = std::lround(gateRange / TBenchWiring::GateGain * 10000);
    v[17] = std::lround(-TBenchWiring::GateOffsetVolts / TBenchWiring::GateGain * 10000);
    return v;
}

std::vector<TReplyPiece> TGx514Device::Receive(std::string_view bytes)
{
    std::vector<TReplyPiece> out;
    for (const char c : bytes) {
        // CR and LF are dropped wherever they come, so they never split or join frames.
        if (c == '\r' || c == '\n')
            continue;
        if (c != ';') {
            // Once 256 characters have gathered without ";" they are thrown away, and the frame
            // keeps only what follows.
            if (pending_.size() >= MaxFrameChars)
                pending_.clear();
            pending_.push_back(c);
            continue;
        }
        std::string frame;
        frame.swap(pending_);
        // ";;" is an empty frame and gets no reply.
        if (frame.empty())
            continue;
        std::string reply;
        const char prefix = frame[0];
        const std::string_view command = std::string_view(frame).substr(1);
        const char letter = command.empty() ? '\0' : command[0];
        const auto error = std::find_if(faults_.ErrorReplies.begin(), faults_.ErrorReplies.end(),
                                        [&](const auto& e) { return e.first == letter; });
        // A bad prefix wins over an injected error, and an injected error keeps Execute from
        // running, so "S" fires nothing and "P" stores nothing.
        if (prefix != 'd' && prefix != 'b')
            reply = ErrorFrame(ErrMalformed);
        else if (error != faults_.ErrorReplies.end())
            reply = ErrorFrame(error->second);
        else
            reply = Execute(prefix == 'd' ? TPulseShape::Trapezoid : TPulseShape::Sine, command);
        // Counts only accepted "P" frames (empty reply). At the set count the device restarts and
        // the rest of this read is discarded; a count of 0 is never reached since the counter
        // starts at 1.
        if (letter == 'P' && reply.empty() && ++parametersTaken_ == faults_.RestartAfterParameters) {
            Restart();
            return out;
        }
        // "V", "S" and accepted "P" give empty replies; a letter in NoReply silences its error
        // frames too.
        if (reply.empty() || (letter != '\0' && faults_.NoReply.find(letter) != std::string::npos))
            continue;
        auto pieces = Deliver(std::move(reply));
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    return out;
}

std::string TGx514Device::Execute(TPulseShape shape, std::string_view command)
{
    if (command.empty())
        return ErrorFrame(ErrUnknownCommand);
    const char letter = command[0];
    if (letter == 'P')
        return CheckParameters(command.substr(1));
    // Any other command is one letter alone: "SS" is malformed.
    if (command.size() != 1)
        return ErrorFrame(ErrMalformed);
    switch (letter) {
    case 'V': return {};
    case 'S': Fire(shape); return {};
    // With power-on values this gives "G:0,500,100,1000,0,#".
    case 'G':
        return "G:" + std::to_string(params_.CurrentTenths) + "," + std::to_string(params_.DurationUs) + "," +
               std::to_string(params_.GateCurrentMa) + "," + std::to_string(params_.GateHundredths) + "," +
               std::to_string(CurrentRange()) + ",#";
    case 'K': {
        std::string k = "K:";
        for (const long v : CalibrationValues())
            k += std::to_string(v) + ",";
        return k + "#";
    }
    default: return ErrorFrame(ErrUnknownCommand);
    }
}

std::string TGx514Device::CheckParameters(std::string_view values)
{
    std::array<int, 4> v{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The last value runs to the end of the text; with fewer than four values find gives npos,
        // and a stray comma in the last makes ParseInt fail. "1000,500,100,1500" gives {1000, 500,
        // 100, 1500}.
        const std::size_t comma = i + 1 < v.size() ? values.find(',', start) : values.size();
        if (comma == std::string_view::npos || !ParseInt(values.substr(start, comma - start), v[i]))
            return ErrorFrame(ErrMalformed);
        start = comma + 1;
    }
    using L = TGx514Limits;
    // The first failing check sets the code; params_ changes only when all four pass.
    if (v[0] < 0 || v[0] > L::MaxCurrentTenths)
        return ErrorFrame(ErrCurrent);
    if (v[1] < L::MinDurationUs || v[1] > L::MaxDurationUs)
        return ErrorFrame(ErrDuration);
    if (v[2] < L::MinGateCurrentMa || v[2] > L::MaxGateCurrentMa)
        return ErrorFrame(ErrGateCurrent);
    if (v[3] < L::MinGateHundredths || v[3] > L::MaxGateHundredths)
        return ErrorFrame(ErrGateVoltage);
    params_ = {v[0], v[1], v[2], v[3]};
    return {};
}

void TGx514Device::Restart()
{
    params_ = {};
    pending_.clear();
    restarted_ = true;
    if (wire_)
        wire_(std::make_shared<const TPulseOutputs>(model_));
}

void TGx514Device::Fire(TPulseShape shape)
{
    ++pulses_;
    if (!wire_)
        return;
    // NowMs 2000 puts the trigger at 2.001 s, FireDelayUs later.
    const double trigger = static_cast<double>(clock_->NowMs()) / 1000.0 + TPulseTiming::FireDelayUs / 1e6;
    wire_(std::make_shared<const TPulseOutputs>(model_, params_, shape, CurrentRange(), trigger));
}

std::vector<TReplyPiece> TGx514Device::Deliver(std::string reply)
{
    // "G:0,#" becomes "G:\r\n0,\r\n#": everything between the first two characters and the final
    // "#" is set off by CR LF.
    if (faults_.CrLf && reply.size() > 2)
        reply = reply.substr(0, 2) + "\r\n" + reply.substr(2, reply.size() - 3) + "\r\n#";
    if (faults_.GarbageBytes > 0) {
        // Noise without the letters and the end mark that the host looks for.
        static constexpr std::string_view noise = "\x01\x02\x7f\x80\xff~?!@$%&*()xyzXYZ";
        std::string garbage;
        for (int i = 0; i < faults_.GarbageBytes; ++i) {
            // xorshift step; the state runs on from one reply to the next.
            noise_ ^= noise_ << 13;
            noise_ ^= noise_ >> 7;
            noise_ ^= noise_ << 17;
            garbage.push_back(noise[noise_ % noise.size()]);
        }
        reply = garbage + reply;
    }
    std::vector<TReplyPiece> pieces;
    // Pieces end at size * (i + 1) / n: 10 bytes in 3 pieces end at 3, 6 and 10. Every piece but
    // the last is followed by PauseMs.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(faults_.Pieces), reply.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t end = reply.size() * (i + 1) / n;
        pieces.push_back({reply.substr(at, end - at), i + 1 < n ? faults_.PauseMs : 0});
        at = end;
    }
    return pieces;
}

}  // namespace qv7emu
