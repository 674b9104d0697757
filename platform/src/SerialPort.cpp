#include "SerialPort.h"

#include <algorithm>
#include <limits>

namespace platform {

TComPort::TComPort(QObject* parent) : QObject(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, &TComPort::DataArrived);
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

bool TComPort::Open()
{
    if (port_.isOpen())
        return true;
    error_.clear();
    if (name_.isEmpty()) {
        error_ = QStringLiteral("no port name");
        return false;
    }
    port_.setPortName(name_);
    if (!port_.open(QIODevice::ReadWrite)) {
        error_ = port_.errorString();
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
    if (port_.isOpen())
        port_.close();
}

bool TComPort::Connected() const
{
    return port_.isOpen();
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
    return port_.isOpen() ? port_.bytesAvailable() : 0;
}

QByteArray TComPort::Read(qint64 maxCount)
{
    if (!port_.isOpen() || maxCount <= 0)
        return {};
    return port_.read(maxCount);
}

QByteArray TComPort::ReadAll()
{
    return port_.isOpen() ? port_.readAll() : QByteArray();
}

qint64 TComPort::Write(const QByteArray& data)
{
    return port_.isOpen() ? port_.write(data) : -1;
}

bool TComPort::Flush(int timeoutMs)
{
    if (!port_.isOpen())
        return false;
    while (port_.bytesToWrite() > 0) {
        if (!port_.waitForBytesWritten(timeoutMs))
            return false;
    }
    return true;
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
        error_ = port_.errorString();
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

void TComPort::DataArrived()
{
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
