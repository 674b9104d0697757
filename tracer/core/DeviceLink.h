#pragma once
// The serial link to the GX 514: opening the port with its settings,
// sending framed commands, assembling the replies from the received
// characters and acting on them. The main window owns one and wires its
// edits and messages through the hooks; everything runs on the GUI thread.

#include "tracer/core/Calibration.h"
#include "tracer/core/DeviceProtocol.h"
#include "tracer/core/PortSettings.h"
#include "tracer/core/ReplyParser.h"
#include "tracer/core/ScopedFlag.h"

#include "platform/SerialPort.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace gx514 {

struct TMainSettings;

// What a "G" reply does to the main window's edits and mode.
struct TParameterUpdate {
    bool SwitchToManual = false;  // the device runs another load current than the one last sent
    double LastStrom = 0;         // A
    double Lastdauer = 0;         // us
    double GateStrom = 0;         // mA
    double GateSpannung = 0;      // V
    bool operator==(const TParameterUpdate&) const = default;
};

// Only output and transfer series switch to manual; manual mode only takes the values.
TParameterUpdate PlanParameterUpdate(const TParameterReply& reply, int loadCurrentTenths, TOperatingMode mode);

struct TLinkHooks {
    std::function<int()> PulseShape;  // GetPulseShape
    std::function<TOperatingMode()> OperatingMode;
    std::function<void(const QString&)> DebugLog;
    std::function<void(const QString&)> ShowError;
    std::function<void(const QString&)> ShowInfo;
    // Puts a "G" reply into the edits (and the mode); runs with UpdatingFromDevice set.
    std::function<void(const TParameterUpdate&)> ApplyParameters;
    // A "G" reply names another current range than CurrentRangeIndex held;
    // called after it is stored, with UpdatingFromDevice set.
    std::function<void(int range)> CurrentRangeChanged;
    // The device does not hold the parameters last sent: it refused them, or
    // its line was lost (switched off and on, it holds its power-on values).
    // Called before the link's message about it shows.
    std::function<void()> ParametersNotTaken;
    // Why the wait for the calibration goes on ("<BR>" between lines); shown
    // until the wait ends, which passes an empty text.
    std::function<void(const QString&)> ShowWaitingReason;
};

// Flags and values the link shares with the measurement cycle.
struct TLinkState {
    bool ParametersReceived = false;
    bool CalibrationReceived = false;
    bool ShotBeingRead = false;       // no command goes out while it is set
    bool UpdatingFromDevice = false;  // edits changed by a reply schedule no parameter send
    int CurrentRangeIndex = 2;
    // The open line failed (the device switched off, its cable pulled) and
    // has not been opened again since.
    bool LineLost = false;
    // The device answered the last "P" with an error and holds other values
    // than the ones sent; until the next "P" its "G" replies are not put into
    // the edits, which keep what the operator entered.
    bool ParametersRefused = false;
    // The device has answered "K" since its line was opened last.
    bool DeviceAnswered = false;
    TPulseState Pulse;
    TCalibrationTables Calibration;
    TErrorTexts ErrorTexts;
};

class TDeviceLink {
public:
    explicit TDeviceLink(TLinkHooks hooks);

    // The link as the settings give it: its port, the device's error texts
    // and the calibration rows; the device's state as at start (no
    // calibration received yet, current range 2).
    void Configure(const TMainSettings& settings);
    void SetPortSettings(const TPortSettings& settings) { portSettings_ = settings; }

    bool OpenDevicePort();
    bool EnsurePortOpen();
    bool CloseDevicePort();

    // Frames and sends "V", "K", "G", "S" or a complete "P..." command;
    // true when it was handed to the open port.
    bool SendDeviceCommand(const QString& command);
    // The "P" command for the mode, after the state is set as the mode asks.
    void SendPulseParameters(TOperatingMode mode, const TPulseEdits& edits);

    // The start-up's wait for the calibration: sends "K" and waits, pumping
    // events, until the reply came (true) or the program ends (false). Every
    // `retryMs` without it the operator is told which line is silent and why
    // (each reason once in a row as a message; the reason in force stays on
    // ShowWaitingReason until the wait ends), and "K" goes out again, the port
    // opened again first where it failed.
    bool AwaitCalibration(int retryMs);

    // Characters as they arrived from the port (dmportRxChar after its read),
    // with the messages they give shown before it returns.
    void ReceiveCharacters(const QByteArray& received);
    // The messages of replies taken from the port, shown once its handler has
    // returned.
    void ShowPendingMessages();

    // The line is open and the device on it has answered the calibration request.
    bool Online() const { return port_.Connected() && State.DeviceAnswered; }

    TLinkState State;
    platform::TComPort& Port() { return port_; }

private:
    // Every frame the characters complete is acted on; what is to be shown
    // waits in pending_.
    void TakeCharacters(const QByteArray& received);
    void PortDataArrived();
    void LineLost(const QString& reason);
    void HandleFrame(const QByteArray& frame);
    void Debug(const QString& text) const;
    void Report(bool error, const QString& text);
    void ParametersNotTaken();

    struct TPendingMessage {
        bool Error = false;
        QString Text;
    };

    TLinkHooks hooks_;
    TPortSettings portSettings_;
    TReceiveBuffer buffer_;
    std::vector<TPendingMessage> pending_;
    // Set after a lost line: the next opening asks again for the calibration,
    // as the device may have been replaced or recalibrated meanwhile.
    bool askCalibrationAfterOpen_ = false;
    // The last "P" sent, also one the closed line kept back: after a lost
    // line it goes out again, as a device switched off and on holds its
    // power-on values instead.
    QString lastParameters_;
    // A "P" went out and nothing has answered since: an error frame now is
    // the device refusing it (it answers in the order it is sent to).
    bool parametersUnanswered_ = false;
    // The port settings this system refused at the last opening, empty when
    // they were taken.
    QString refusal_;
    // Set while AwaitCalibration runs: it tells why the port is closed.
    bool awaitingCalibration_ = false;
    // The device's error answer to the last "K" of the wait, empty without one.
    QString calibrationRefused_;
    platform::TComPort port_;
};

}  // namespace gx514
