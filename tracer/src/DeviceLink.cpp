#include "DeviceLink.h"

#include "ZVInit.h"
#include "ZVLIB_STR.h"
#include "ZVLib_Translator.h"

#include "Wait.h"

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
    port_.OnRxChar = [this](int count) {
        if (zv::ProgramTerminating)
            return;
        ReceiveCharacters(port_.Read(count));
    };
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
    const QString refused = ApplyPortSettings(port_, portSettings_);
    if (!refused.isEmpty()) {
        Debug(zv::Translate(QStringLiteral("Open Error")) + QStringLiteral(": ") + refused);
        if (hooks_.ShowError)
            hooks_.ShowError(refused);
        return false;
    }
    if (!port_.Open()) {
        Debug(zv::Translate(QStringLiteral("Open Error")) + QStringLiteral(": ") + port_.ErrorText());
        return false;
    }
    Debug(zv::Translate(QStringLiteral("Open ")) + portSettings_.Port);
    zv::WaitMs(PortSettleMs);
    SendDeviceCommand(QLatin1String(CmdVersion));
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
        // Shutdown closes the port after the program started ending, so this
        // wait must not end early on that.
        platform::WaitMs(PortSettleMs);
    }
    return !port_.Connected();
}

void TDeviceLink::SendDeviceCommand(const QString& command)
{
    if (State.ShotBeingRead || zv::ProgramTerminating)
        return;
    const int shape = hooks_.PulseShape ? hooks_.PulseShape() : PulseShapeTrapez;
    const QByteArray frame = FrameCommand(shape, command);
    OpenDevicePort();
    if (!port_.Connected())
        return;
    Debug(QStringLiteral("-> ") + zv::EscapeNonPrintable(QString::fromLatin1(frame)));
    port_.Write(frame);
    // Handed to the port before the caller goes on (a shot follows its "S").
    port_.Flush(WriteTimeoutMs);
}

void TDeviceLink::SendPulseParameters(TOperatingMode mode, const TPulseEdits& edits)
{
    EnsurePortOpen();
    SendDeviceCommand(PreparePulseParameters(mode, edits, State.Pulse));
}

void TDeviceLink::ReceiveCharacters(const QByteArray& received)
{
    if (zv::ProgramTerminating)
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
    switch (reply.Kind) {
    case TReplyKind::Ignored: return;
    case TReplyKind::Error:
        if (hooks_.ShowError)
            hooks_.ShowError(reply.ErrorCode >= 0 ? State.ErrorTexts[std::size_t(reply.ErrorCode)]
                                                  : zv::Translate(QStringLiteral("Unbekannter Fehler")));
        return;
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
            TScopedFlag updating(State.UpdatingFromDevice);
            if (hooks_.ApplyParameters)
                hooks_.ApplyParameters(PlanParameterUpdate(p, State.Pulse.LoadCurrentTenths, mode));
            if (p.CurrentRange != State.CurrentRangeIndex) {
                State.CurrentRangeIndex = p.CurrentRange;
                State.AxesRescalePending = true;
            }
        }
        State.ParametersReceived = true;
        return;
    }
    case TReplyKind::IncompleteCalibration:
        if (hooks_.ShowInfo)
            hooks_.ShowInfo(zv::Translate(QStringLiteral("Kalibrierwerte unvollständig")));
        return;
    case TReplyKind::Calibration:
        State.Calibration.ApplyDeviceValues(reply.CalibrationValues);
        for (const QString& line : State.Calibration.DebugLines())
            Debug(line);
        State.CalibrationReceived = true;
        return;
    }
}

}  // namespace gx514
