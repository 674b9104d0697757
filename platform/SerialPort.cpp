#include "platform/SerialPort.h"

#include "platform/SystemErrorText.h"

#include <cerrno>

#include <algorithm>
#include <limits>

namespace platform {

TComPort::TComPort(QObject* parent) : QObject(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, &TComPort::DataArrived);
    connect(&port_, &QSerialPort::errorOccurred, this, &TComPort::PortFailed);
}

TComPort::~TComPort()
{
    Close();
}

void TComPort::SetPort(const QString& name)
{
    name_ = name;
}

void TComPort::SetBaudRate(qint32 baud)
{
    baud_ = baud;
    ApplyLineSettings();
}

void TComPort::SetDataBits(QSerialPort::DataBits bits)
{
    dataBits_ = bits;
    ApplyLineSettings();
}

void TComPort::SetParity(QSerialPort::Parity parity)
{
    parity_ = parity;
    ApplyLineSettings();
}

void TComPort::SetStopBits(QSerialPort::StopBits bits)
{
    stopBits_ = bits;
    ApplyLineSettings();
}

void TComPort::SetFlowControl(QSerialPort::FlowControl flow)
{
    flow_ = flow;
    ApplyLineSettings();
}

void TComPort::SetDtr(bool on)
{
    dtr_ = on;
    ApplyModemLines();
}

void TComPort::SetRts(bool on)
{
    rts_ = on;
    ApplyModemLines();
}

namespace {

// The port's reason in German, as the program's messages are: Qt's own text
// follows the system's locale and language.
QString PortErrorText(const QSerialPort& port)
{
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError: return SystemErrorText(ENOENT);
    case QSerialPort::PermissionError: return SystemErrorText(EACCES);
    case QSerialPort::OpenError: return QStringLiteral("Schnittstelle ist bereits geöffnet");
    case QSerialPort::ResourceError: return SystemErrorText(ENODEV);
    case QSerialPort::ReadError:
    case QSerialPort::WriteError: return SystemErrorText(EIO);
    case QSerialPort::UnsupportedOperationError: return QStringLiteral("Einstellung wird nicht unterstützt");
    case QSerialPort::TimeoutError: return QStringLiteral("Zeitüberschreitung");
    default: return QStringLiteral("Fehler der Schnittstelle (%1)").arg(port.errorString());
    }
}

}  // namespace

bool TComPort::Open()
{
    if (lost_)
        CloseLostLine();
    if (port_.isOpen())
        return true;
    error_.clear();
    if (name_.isEmpty()) {
        error_ = QStringLiteral("Kein Name der Schnittstelle");
        return false;
    }
    port_.setPortName(name_);
    if (!port_.open(QIODevice::ReadWrite)) {
        error_ = PortErrorText(port_);
        port_.clearError();
        return false;
    }
    ApplyLineSettings();
    if (!port_.isOpen())
        return false;
    ApplyModemLines();
    return true;
}

void TComPort::Close()
{
    lost_ = false;
    if (port_.isOpen())
        port_.close();
}

bool TComPort::Connected() const
{
    return port_.isOpen() && !lost_;
}

bool TComPort::SetConnected(bool connected)
{
    if (connected)
        return Open();
    Close();
    return false;
}

qint64 TComPort::InputCount() const
{
    return Connected() ? port_.bytesAvailable() : 0;
}

QByteArray TComPort::Read(qint64 maxCount)
{
    if (!Connected() || maxCount <= 0)
        return {};
    return port_.read(maxCount);
}

QByteArray TComPort::ReadAll()
{
    return Connected() ? port_.readAll() : QByteArray();
}

qint64 TComPort::Write(const QByteArray& data)
{
    if (!Connected())
        return -1;
    ++writes_;
    return port_.write(data);
}

bool TComPort::Flush(int timeoutMs)
{
    if (!Connected())
        return false;
    bool written = true;
    while (written && Connected() && port_.bytesToWrite() > 0)
        written = port_.waitForBytesWritten(timeoutMs);
    // A line that failed while the bytes went out is closed and told at once:
    // the port is done with the descriptor here, and the caller must know the
    // line is lost before it tells the operator anything of its own.
    if (lost_)
        CloseLostLine();
    return written && Connected();
}

void TComPort::ClearBuffers()
{
    if (port_.isOpen())
        port_.clear(QSerialPort::AllDirections);
}

void TComPort::ApplyLineSettings()
{
    if (!port_.isOpen())
        return;
    const bool ok = port_.setBaudRate(baud_) && port_.setDataBits(dataBits_) && port_.setParity(parity_) &&
                    port_.setStopBits(stopBits_) && port_.setFlowControl(flow_);
    if (!ok) {
        // A port that refuses its line settings would deliver garbage: treat it as not opened.
        error_ = PortErrorText(port_);
        port_.clearError();
        port_.close();
    }
}

void TComPort::ApplyModemLines()
{
    if (!port_.isOpen())
        return;
    port_.setDataTerminalReady(dtr_);
    if (flow_ != QSerialPort::HardwareControl)
        port_.setRequestToSend(rts_);
    port_.clearError();
}

void TComPort::PortFailed(QSerialPort::SerialPortError error)
{
    // Errors of opening and of the line settings are answered where they
    // happen; a timeout is no fault of the line.
    if (!port_.isOpen() ||
        (error != QSerialPort::ResourceError && error != QSerialPort::ReadError && error != QSerialPort::WriteError))
        return;
    if (lost_) {
        // A read that failed may carry an older error's text; the port's
        // verdict on the line that follows names the real reason.
        if (error == QSerialPort::ResourceError)
            error_ = PortErrorText(port_);
        port_.clearError();
        return;
    }
    ++failures_;
    lost_ = true;
    error_ = PortErrorText(port_);
    port_.clearError();
    // Closed once the port's own notification has returned: it still works
    // on the descriptor after telling of the error.
    QMetaObject::invokeMethod(
        this, [this] { CloseLostLine(); }, Qt::QueuedConnection);
}

void TComPort::CloseLostLine()
{
    if (!lost_)
        return;
    // Still marked lost while closing: discarding on the dead line fails again.
    if (port_.isOpen()) {
        // What is still queued can never go out.
        port_.clear(QSerialPort::AllDirections);
        port_.close();
    }
    port_.clearError();
    lost_ = false;
    if (const auto handler = OnLineLost)
        handler(error_);
}

void TComPort::DataArrived()
{
    if (lost_)
        return;
    const qint64 count = port_.bytesAvailable();
    if (count <= 0)
        return;
    const int n = int(std::min<qint64>(count, std::numeric_limits<int>::max()));
    emit RxChar(n);
    // A copy: the handler may replace or clear OnRxChar while it runs.
    if (const auto handler = OnRxChar)
        handler(n);
}

}  // namespace platform
