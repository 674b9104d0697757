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
#include <utility>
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
    std::function<int()> PulseShape;  // the pulse shape picked: PulseShapeTrapez or PulseShapeSinus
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
    // Called before the link's message about it shows; answers whether a
    // running series ended there, which the message of a refusal tells.
    std::function<bool()> ParametersNotTaken;
    // Why the wait for the calibration goes on ("<BR>" between lines); shown
    // until the wait ends, which passes an empty text.
    std::function<void(const QString&)> ShowWaitingReason;
};

// What the measurement cycle asks of the link: what the device's replies
// told, and the pulse values a series steps through.
class TCycleLink {
public:
    virtual bool CalibrationReceived() const = 0;
    // The open line failed (the device switched off, its cable pulled) and
    // has not been opened again since.
    virtual bool LineLost() const = 0;
    // A "G" reply came since the last ExpectParameterReply.
    virtual bool ParametersReceived() const = 0;
    // A "G" is about to go out: only a reply after this counts.
    virtual void ExpectParameterReply() = 0;
    // The values of the "P" last prepared: what a "G" reply is weighed
    // against, and where a series stands (step, gate bisection).
    virtual const TPulseState& Pulse() const = 0;
    virtual void SetPulse(const TPulseState& pulse) = 0;

protected:
    ~TCycleLink() = default;
};

class TDeviceLink final : public TCycleLink {
public:
    explicit TDeviceLink(TLinkHooks hooks = {});
    // The main window's, once it is made; none again when it ends.
    void SetHooks(TLinkHooks hooks) { hooks_ = std::move(hooks); }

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
    bool Online() const { return port_.Connected() && deviceAnswered_; }

    bool CalibrationReceived() const override { return calibrationReceived_; }
    // The tables of the settings, with the device's values once it sent them.
    const TCalibrationTables& Calibration() const { return calibration_; }
    bool LineLost() const override { return lineLost_; }
    bool ParametersReceived() const override { return parametersReceived_; }
    void ExpectParameterReply() override { parametersReceived_ = false; }
    const TPulseState& Pulse() const override { return pulse_; }
    void SetPulse(const TPulseState& pulse) override { pulse_ = pulse; }
    // The current range the device named last; 2 until it names one.
    int CurrentRangeIndex() const { return currentRangeIndex_; }
    // The device answered the last "P" with an error and holds other values
    // than the ones sent; until the next "P" its "G" replies are not put into
    // the edits, which keep what the operator entered.
    bool ParametersRefused() const { return parametersRefused_; }
    // A reply's values are going into the edits: their changes schedule no
    // parameter send.
    bool UpdatingFromDevice() const { return updatingFromDevice_; }
    const TErrorTexts& ErrorTexts() const { return errorTexts_; }

    // While the answer lives, edits set by the program count as set by a
    // reply (UpdatingFromDevice).
    [[nodiscard]] TScopedFlag UpdateAsFromDevice() { return TScopedFlag(updatingFromDevice_); }
    // While the answer lives a shot's record is being read, and no command
    // goes out.
    [[nodiscard]] TScopedFlag ReadingShot() { return TScopedFlag(shotBeingRead_); }

    platform::TComPort& Port() { return port_; }

private:
    // Every frame the characters complete is acted on; what is to be shown
    // waits in pending_.
    void TakeCharacters(const QByteArray& received);
    void PortDataArrived();
    void LineFailed(const QString& reason);
    void HandleFrame(const QByteArray& frame);
    void Debug(const QString& text) const;
    void Report(bool error, const QString& text);
    bool ParametersNotTaken();

    struct TPendingMessage {
        bool Error = false;
        QString Text;
    };

    TLinkHooks hooks_;
    TPortSettings portSettings_;
    // What the device's replies and the line left; the measurement cycle and
    // the window read it through the functions above.
    bool parametersReceived_ = false;
    bool calibrationReceived_ = false;
    bool shotBeingRead_ = false;
    bool updatingFromDevice_ = false;
    int currentRangeIndex_ = 2;
    bool lineLost_ = false;
    bool parametersRefused_ = false;
    // The device has answered "K" since its line was opened last.
    bool deviceAnswered_ = false;
    TPulseState pulse_;
    TCalibrationTables calibration_;
    TErrorTexts errorTexts_;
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
