#include "tracer/core/DeviceLink.h"
#include "tracer/core/MainSettings.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"

#include "platform/Wait.h"

#include <QTimer>

#include <utility>

namespace gx514 {

namespace {

// After opening, the device needs this long before it listens; closing waits
// as long for the line to settle.
constexpr quint16 PortSettleMs = 200;
// A frame is a few characters; even at 110 baud it is out within this.
constexpr int WriteTimeoutMs = 2000;

}  // namespace

TParameterUpdate PlanParameterUpdate(const TParameterReply& reply, int loadCurrentTenths, TOperatingMode mode)
{
    TParameterUpdate u;
    u.SwitchToManual = reply.LoadCurrentTenths != loadCurrentTenths && mode != TOperatingMode::Manual;
    u.LastStrom = reply.LoadCurrentTenths / 10.0;
    u.Lastdauer = reply.LoadDurationUs;
    u.GateStrom = reply.GateCurrentMa;
    u.GateSpannung = reply.GateVoltageHundredths / 100.0;
    return u;
}

TDeviceLink::TDeviceLink(TLinkHooks hooks) : hooks_(std::move(hooks))
{
    port_.OnRxChar = [this](int) { PortDataArrived(); };
    port_.OnLineLost = [this](const QString& reason) { LineFailed(reason); };
}

void TDeviceLink::Configure(const TMainSettings& settings)
{
    calibrationReceived_ = false;
    currentRangeIndex_ = 2;
    calibration_ = settings.Calibration;
    errorTexts_ = settings.ErrorTexts;
    portSettings_ = settings.Port;
}

void TDeviceLink::PortDataArrived()
{
    if (zv::ProgramTerminating)
        return;
    // A message shown here would pump events inside the port's own data
    // notice, and the port tells of no new characters until that returns:
    // a reply arriving meanwhile would never be read. So every frame is taken
    // first and the messages are shown after the notice has returned.
    TakeCharacters(port_.ReadAll());
    if (!pending_.empty())
        QTimer::singleShot(0, &port_, [this] { ShowPendingMessages(); });
}

void TDeviceLink::LineFailed(const QString& portReason)
{
    const QString reason = zv::Translate(portReason);
    lineLost_ = true;
    deviceAnswered_ = false;
    parametersUnanswered_ = false;
    askCalibrationAfterOpen_ = true;
    Debug(zv::Translate(QStringLiteral("Close ")) + portSettings_.Port + QStringLiteral(": ") + reason);
    if (zv::ProgramTerminating)
        return;
    ParametersNotTaken();
    Report(true, zv::Translate(QStringLiteral("Verbindung zum GX 514 unterbrochen")) + QStringLiteral("<BR>") +
                     portSettings_.Port + QStringLiteral(": ") + reason);
    QTimer::singleShot(0, &port_, [this] { ShowPendingMessages(); });
}

void TDeviceLink::Report(bool error, const QString& text)
{
    pending_.push_back({error, text});
}

bool TDeviceLink::ParametersNotTaken()
{
    return hooks_.ParametersNotTaken && hooks_.ParametersNotTaken();
}

void TDeviceLink::ShowPendingMessages()
{
    // Showing pumps events, and a reply arriving meanwhile may add to the list.
    while (!pending_.empty() && !zv::ProgramTerminating) {
        const TPendingMessage m = pending_.front();
        pending_.erase(pending_.begin());
        const auto& show = m.Error ? hooks_.ShowError : hooks_.ShowInfo;
        if (show)
            show(m.Text);
    }
    if (zv::ProgramTerminating)
        pending_.clear();
}

void TDeviceLink::Debug(const QString& text) const
{
    if (hooks_.DebugLog)
        hooks_.DebugLog(text);
}

bool TDeviceLink::OpenDevicePort()
{
    if (zv::ProgramTerminating || port_.Connected())
        return port_.Connected();
    refusal_ = ApplyPortSettings(port_, portSettings_);
    if (!refusal_.isEmpty()) {
        // The wait for the calibration opens again with every retry; it tells
        // the refusal itself, once in a row, as every reason it waits for.
        if (awaitingCalibration_)
            return false;
        Debug(zv::Translate(QStringLiteral("Open Error")) + QStringLiteral(": ") + refusal_);
        if (hooks_.ShowError)
            hooks_.ShowError(refusal_);
        return false;
    }
    if (!port_.Open()) {
        Debug(zv::Translate(QStringLiteral("Open Error")) + QStringLiteral(": ") + zv::Translate(port_.ErrorText()));
        return false;
    }
    Debug(zv::Translate(QStringLiteral("Open ")) + portSettings_.Port);
    lineLost_ = false;
    deviceAnswered_ = false;
    zv::WaitMs(PortSettleMs);
    SendDeviceCommand(QLatin1String(CmdVersion));
    if (askCalibrationAfterOpen_ && port_.Connected()) {
        askCalibrationAfterOpen_ = false;
        SendDeviceCommand(QLatin1String(CmdCalibration));
        if (!lastParameters_.isEmpty())
            SendDeviceCommand(lastParameters_);
    }
    return port_.Connected();
}

bool TDeviceLink::EnsurePortOpen()
{
    if (!port_.Connected())
        OpenDevicePort();
    return true;
}

bool TDeviceLink::CloseDevicePort()
{
    if (port_.Connected()) {
        Debug(zv::Translate(QStringLiteral("Close ")) + portSettings_.Port);
        port_.Close();
        if (port_.Connected())
            port_.ClearBuffers();
        deviceAnswered_ = false;
        // Shutdown closes the port after the program started ending, so this
        // wait must not end early on that.
        platform::WaitMs(PortSettleMs);
    }
    return !port_.Connected();
}

bool TDeviceLink::SendDeviceCommand(const QString& command)
{
    if (shotBeingRead_ || zv::ProgramTerminating)
        return false;
    const int shape = hooks_.PulseShape ? hooks_.PulseShape() : PulseShapeTrapez;
    const QByteArray frame = FrameCommand(shape, command);
    // After a lost line the opening sends the parameters held before first.
    OpenDevicePort();
    const bool parameters = command.startsWith(QLatin1String(CmdParameters));
    if (parameters) {
        // Also when the line is down: these go out once it is back.
        lastParameters_ = command;
        parametersRefused_ = false;
    }
    if (!port_.Connected())
        return false;
    Debug(QStringLiteral("-> ") + zv::EscapeNonPrintable(QString::fromLatin1(frame)));
    port_.Write(frame);
    if (parameters)
        parametersUnanswered_ = true;
    // Handed to the port before the caller goes on (a shot follows its "S").
    return port_.Flush(WriteTimeoutMs);
}

bool TDeviceLink::AwaitCalibration(int retryMs)
{
    TScopedFlag awaiting(awaitingCalibration_);
    const auto showReason = [this](const QString& reason) {
        if (hooks_.ShowWaitingReason)
            hooks_.ShowWaitingReason(reason);
    };
    struct TWaitOver {
        std::function<void()> done;
        ~TWaitOver() { done(); }
    } waitOver{[&] { showReason({}); }};
    QString told;
    while (!calibrationReceived_ && !zv::ProgramTerminating) {
        calibrationRefused_.clear();
        SendDeviceCommand(QLatin1String(CmdCalibration));
        if (platform::WaitUntil([this] { return calibrationReceived_; }, retryMs,
                                [] { return zv::ProgramTerminating.load(); }))
            break;
        if (zv::ProgramTerminating)
            break;
        const QString port = QStringLiteral(" (") + portSettings_.Port + QStringLiteral(")");
        QString reason;
        if (port_.Connected() && !calibrationRefused_.isEmpty()) {
            reason = zv::Translate(QStringLiteral("Kalibrieranforderung abgelehnt vom GX 514")) + port +
                     QStringLiteral(": ") + calibrationRefused_;
        } else {
            QString why = port_.Connected()     ? zv::Translate(QStringLiteral("keine Kalibrierwerte erhalten"))
                          : !refusal_.isEmpty() ? refusal_
                                                : zv::Translate(port_.ErrorText());
            if (why.isEmpty())
                why = zv::Translate(QStringLiteral("Schnittstelle nicht geöffnet"));
            reason = zv::Translate(QStringLiteral("Keine Antwort vom GX 514")) + port + QStringLiteral(": ") + why;
        }
        reason +=
            QStringLiteral("<BR>") + zv::Translate(QStringLiteral("Die Kalibrierwerte werden erneut angefordert"));
        // The device's own error takes the message window with every "K":
        // the reason stays where it stays in view until the wait ends.
        showReason(reason);
        if (reason == told)
            continue;
        told = reason;
        if (!refusal_.isEmpty() && !port_.Connected())
            Debug(zv::Translate(QStringLiteral("Open Error")) + QStringLiteral(": ") + refusal_);
        Report(true, reason);
        ShowPendingMessages();
    }
    return calibrationReceived_ && !zv::ProgramTerminating;
}

void TDeviceLink::SendPulseParameters(TOperatingMode mode, const TPulseEdits& edits)
{
    EnsurePortOpen();
    SendDeviceCommand(PreparePulseParameters(mode, edits, pulse_));
}

void TDeviceLink::ReceiveCharacters(const QByteArray& received)
{
    TakeCharacters(received);
    ShowPendingMessages();
}

void TDeviceLink::TakeCharacters(const QByteArray& received)
{
    if (zv::ProgramTerminating || received.isEmpty())
        return;
    Debug(QStringLiteral("<- ") + zv::EscapeNonPrintable(QString::fromLatin1(received)));
    const qint64 discardedBefore = buffer_.Discarded();
    const std::vector<QByteArray> frames = buffer_.Append(received);
    if (buffer_.Discarded() != discardedBefore)
        Debug(QStringLiteral("Empfangspuffer ohne # verworfen"));
    for (const QByteArray& frame : frames) {
        if (zv::ProgramTerminating)
            return;
        HandleFrame(frame);
    }
}

void TDeviceLink::HandleFrame(const QByteArray& frame)
{
    const TDeviceReply reply = ParseFrame(frame);
    if (reply.Kind == TReplyKind::Ignored)
        return;
    // Any reply settles the "P" before it: taken when it is no error.
    const bool answersParameters = std::exchange(parametersUnanswered_, false);
    switch (reply.Kind) {
    case TReplyKind::Ignored: return;
    case TReplyKind::Error: {
        const QString text = reply.ErrorCode >= 0 ? errorTexts_[std::size_t(reply.ErrorCode)]
                                                  : zv::Translate(QStringLiteral("Unbekannter Fehler"));
        if (answersParameters) {
            parametersRefused_ = true;
            // Settled before the device's error shows. The device's text
            // alone ("Laststrom außerhalb ...") reads as a wrong setting: the
            // message says what the refusal left undone.
            const bool seriesEnded = ParametersNotTaken();
            Report(true, zv::Translate(QStringLiteral("Parameter abgelehnt vom GX 514")) + QStringLiteral(": ") + text +
                             QStringLiteral("<BR>") +
                             zv::Translate(seriesEnded ? QStringLiteral("Kein Impuls ausgelöst, Messreihe abgebrochen")
                                                       : QStringLiteral("Kein Impuls ausgelöst")));
            return;
        }
        if (awaitingCalibration_) {
            // The wait asks again every few seconds and the device refuses
            // each time: its text is told once per cause, in the wait's
            // reason, which stays in view while the requests go on.
            calibrationRefused_ = text;
            return;
        }
        Report(true, text);
        return;
    }
    case TReplyKind::MalformedParameters:
        Debug(QStringLiteral("G-Antwort fehlerhaft: ") + zv::EscapeNonPrintable(QString::fromLatin1(frame)));
        return;
    case TReplyKind::Parameters: {
        const TParameterReply& p = reply.Parameters;
        // The range indexes the current calibration table: one the table
        // does not have makes the whole reply unusable.
        if (p.CurrentRange != ClampRange(p.CurrentRange)) {
            Debug(QStringLiteral("G-Antwort fehlerhaft: ") + zv::EscapeNonPrintable(QString::fromLatin1(frame)));
            return;
        }
        const TOperatingMode mode = hooks_.OperatingMode ? hooks_.OperatingMode() : TOperatingMode::Manual;
        {
            TScopedFlag updating(updatingFromDevice_);
            // After a refused "P" the device's values are not the operator's:
            // they would replace what was entered and switch a series to manual.
            if (parametersRefused_)
                Debug(QStringLiteral("G-Antwort nicht übernommen, Parameter abgelehnt"));
            else if (hooks_.ApplyParameters)
                hooks_.ApplyParameters(PlanParameterUpdate(p, pulse_.LoadCurrentTenths, mode));
            if (p.CurrentRange != currentRangeIndex_) {
                currentRangeIndex_ = p.CurrentRange;
                if (hooks_.CurrentRangeChanged)
                    hooks_.CurrentRangeChanged(p.CurrentRange);
            }
        }
        parametersReceived_ = true;
        return;
    }
    case TReplyKind::IncompleteCalibration:
        Report(false, zv::Translate(QStringLiteral("Kalibrierwerte unvollständig")));
        return;
    case TReplyKind::Calibration:
        calibration_.ApplyDeviceValues(reply.CalibrationValues);
        for (const QString& line : calibration_.DebugLines())
            Debug(line);
        calibrationReceived_ = true;
        deviceAnswered_ = true;
        return;
    }
}

}  // namespace gx514
