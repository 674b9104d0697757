/*
 * Turns the operating mode and the main window's edits into the framed "P" command the device link
 * sends. PreparePulseParameters first resets the shared TPulseState as the mode asks, then
 * PulseCommandFor formats it. Load current and gate voltage come from the state as rounded tenths
 * and hundredths. Duration and gate current are cut from the edits. Every double passes through
 * ToIntField before it becomes an int field.
 */
#include "tracer/core/DeviceProtocol.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gx514 {

QByteArray FrameCommand(int pulseShape, const QString& command)
{
    QByteArray frame;
    frame.reserve(command.size() + 2);
    // Any pulse shape other than PulseShapeTrapez, including an unset 0, gives the 'b' prefix.
    frame.append(pulseShape == PulseShapeTrapez ? 'd' : 'b');
    frame.append(command.toLatin1());
    frame.append(';');
    return frame;
}

int ToIntField(double whole)
{
    constexpr double lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    // A NaN would come out of std::clamp unchanged and make the int conversion undefined, so it is
    // turned into 0 first; 3e9 becomes 2147483647.
    return std::isnan(whole) ? 0 : int(std::clamp(whole, lowest, highest));
}

namespace {

// std::nearbyint rounds halves to even in the default rounding mode.
int RoundScaled(double value, double factor)
{
    // Multiplying before rounding means RoundHundredths(1.0) gives 100, and RoundTenths(-0.05)
    // gives -0 as 0.
    return ToIntField(std::nearbyint(value * factor));
}

// The integer part, as the edits' values are cut for the command.
int IntegerPart(double value)
{
    return ToIntField(std::trunc(value));
}

}  // namespace

int RoundTenths(double value)
{
    return RoundScaled(value, 10.0);
}

int RoundHundredths(double value)
{
    return RoundScaled(value, 100.0);
}

QString PulseCommand(int loadCurrentTenths, int loadDurationUs, int gateCurrentMa, int gateVoltageHundredths)
{
    return QStringLiteral("%1%2,%3,%4,%5")
        .arg(QLatin1String(CmdParameters))
        .arg(loadCurrentTenths)
        .arg(loadDurationUs)
        .arg(gateCurrentMa)
        .arg(gateVoltageHundredths);
}

QString PulseCommandFor(const TPulseState& state, const TPulseEdits& edits)
{
    return PulseCommand(state.LoadCurrentTenths, IntegerPart(edits.Lastdauer), IntegerPart(edits.GateStrom),
                        state.GateVoltageHundredths);
}

QString PreparePulseParameters(TOperatingMode mode, const TPulseEdits& edits, TPulseState& state)
{
    switch (mode) {
    case TOperatingMode::Output:
        // An output series starts over at its first step from the start current.
        state.StepIndex = 0;
        state.LoadCurrentTenths = RoundTenths(edits.StartwertA);
        state.GateVoltageHundredths = RoundHundredths(edits.GateSpannung);
        break;
    case TOperatingMode::Transfer:
        state.StepIndex = 0;
        // The transfer gate bisection starts over on 0..20 V, so its first midpoint of 10 V goes
        // out as 1000 hundredths.
        state.GateLow = 0;
        state.GateHigh = 20;
        state.GateMid = (state.GateLow + state.GateHigh) / 2;
        state.GateVoltageHundredths = RoundHundredths(state.GateMid);
        state.LoadCurrentTenths = RoundTenths(edits.StartwertT);
        break;
    // Manual mode leaves the step index and the gate bisection as they stood.
    case TOperatingMode::Manual:
        state.LoadCurrentTenths = RoundTenths(edits.LastStrom);
        state.GateVoltageHundredths = RoundHundredths(edits.GateSpannung);
        break;
    }
    // Duration and gate current are truncated, not rounded: an edit of 500.9 us goes out as 500.
    return PulseCommandFor(state, edits);
}

}  // namespace gx514
