#pragma once
// Commands to the GX 514 pulse test device: framing, the values of the "P"
// command and how the operating mode chooses them.

#include <QByteArray>
#include <QString>

namespace gx514 {

enum class TOperatingMode { Manual = 0, Output = 1, Transfer = 2 };

// The pulse shape is the radio group's item + 1.
constexpr int PulseShapeTrapez = 1;
constexpr int PulseShapeSinus = 2;

// The commands the program sends (the "P" command carries its values).
inline constexpr char CmdVersion[] = "V";
inline constexpr char CmdCalibration[] = "K";
inline constexpr char CmdGetParameters[] = "G";
inline constexpr char CmdShot[] = "S";
inline constexpr char CmdParameters[] = "P";

// One frame on the line: "d" for the trapezoid, "b" otherwise, the command, ";".
// Nothing else goes out, no line end.
QByteArray FrameCommand(int pulseShape, const QString& command);

// value x 10 (x 100) to the nearest integer, halves to even; the product is
// taken as the double it is, so 12.25 A gives 122 but 0.15 A (just above a
// half in binary) gives 2.
int RoundTenths(double value);
int RoundHundredths(double value);

// "P" + current + "," + duration + "," + gate current + "," + gate voltage.
QString PulseCommand(int loadCurrentTenths, int loadDurationUs, int gateCurrentMa, int gateVoltageHundredths);

// The parameter edits of the main window, as numbers.
struct TPulseEdits {
    double LastStrom = 100;     // load current, A (editlaststrom)
    double Lastdauer = 500;     // load duration, us (editLastdauer)
    double GateStrom = 100;     // gate current, mA (EditGateStrom)
    double GateSpannung = 1.0;  // gate voltage, V (EditGateSpannung)
    double Messrate = 100;      // measuring rate, ms, only stored (EditMessrate)
    double StartwertA = 10;     // output series start current, A (EditStartwert_A)
    double StartwertT = 100;    // transfer series start current, A (EditStartwert_T)
};

// The pulse state the "P" command and the measurement cycle share.
struct TPulseState {
    int LoadCurrentTenths = 0;
    int MaxCurrentTenths = 0;
    int GateVoltageHundredths = 0;
    int StepIndex = 0;
    double GateLow = 0;
    double GateHigh = 20;
    double GateMid = 10;
};

// A whole number into a 32-bit integer field: the edits' ranges come from the
// settings and may reach beyond it, so a number outside goes in as the
// field's nearest bound instead of wrapping.
int ToIntField(double whole);

// Sets the state for the mode as a parameter send does (output and transfer
// series start over) and answers the "P" command to send.
QString PreparePulseParameters(TOperatingMode mode, const TPulseEdits& edits, TPulseState& state);

// The "P" command of the state as it stands (the series steps use it).
QString PulseCommandFor(const TPulseState& state, const TPulseEdits& edits);

}  // namespace gx514
