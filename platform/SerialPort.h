#pragma once
// Serial port as the program's serial devices use it: a port name, line
// settings, open and close, and a notice whenever characters have arrived.
// A thin layer over QSerialPort, so it works on real ttys and on
// pseudo-terminals alike. A name without a '/' is looked up under /dev.
//
// Opening never throws: a port that does not exist or is in use answers
// false and leaves the reason in ErrorText(); the port then stays closed.
// Line settings changed while the port is open apply at once.
//
// A line that fails while open (the device switched off, its adapter pulled)
// counts as closed at once, its reason kept in ErrorText(), and OnLineLost is
// told once when it has been closed (before Flush returns when the failure
// came while flushing):
// a dead descriptor left open would wake the program for ever with errors
// and count as connected, so the device could never be opened again.

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>

namespace platform {

class TComPort : public QObject {
    Q_OBJECT
public:
    explicit TComPort(QObject* parent = nullptr);
    ~TComPort() override;

    // Takes effect at the next opening.
    void SetPort(const QString& name);
    QString Port() const { return name_; }

    void SetBaudRate(qint32 baud);
    qint32 BaudRate() const { return baud_; }
    void SetDataBits(QSerialPort::DataBits bits);
    QSerialPort::DataBits DataBits() const { return dataBits_; }
    void SetParity(QSerialPort::Parity parity);
    QSerialPort::Parity Parity() const { return parity_; }
    void SetStopBits(QSerialPort::StopBits bits);
    QSerialPort::StopBits StopBits() const { return stopBits_; }
    void SetFlowControl(QSerialPort::FlowControl flow);
    QSerialPort::FlowControl FlowControl() const { return flow_; }

    // Level of the DTR and RTS lines while the port is open. Lines a device
    // does not have (a pseudo-terminal has none) are passed over silently.
    void SetDtr(bool on);
    bool Dtr() const { return dtr_; }
    void SetRts(bool on);
    bool Rts() const { return rts_; }

    bool Open();
    void Close();
    bool Connected() const;
    // Open(true) or Close(); the answer is Connected() afterwards.
    bool SetConnected(bool connected);
    QString ErrorText() const { return error_; }

    // Characters received and not yet read.
    qint64 InputCount() const;
    QByteArray Read(qint64 maxCount);
    QByteArray ReadAll();
    // Queues the bytes for sending; the answer is the number queued, -1 when closed.
    qint64 Write(const QByteArray& data);
    // Waits until the queued bytes have gone out or the time is up.
    bool Flush(int timeoutMs);
    // Discards what is queued in either direction.
    void ClearBuffers();

    // Called on the port's thread with the number of characters waiting
    // whenever new ones have arrived; read them with Read or ReadAll.
    std::function<void(int count)> OnRxChar;
    // Called once, after the port has closed itself, with the reason.
    std::function<void(const QString& reason)> OnLineLost;

    // Writes attempted while open, and failures the port reported, over its life.
    qint64 WriteCount() const { return writes_; }
    qint64 FailureCount() const { return failures_; }

signals:
    void RxChar(int count);

private:
    void ApplyLineSettings();
    void ApplyModemLines();
    void DataArrived();
    void PortFailed(QSerialPort::SerialPortError error);
    void CloseLostLine();

    QSerialPort port_;
    QString name_;
    qint32 baud_ = 9600;
    QSerialPort::DataBits dataBits_ = QSerialPort::Data8;
    QSerialPort::Parity parity_ = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits_ = QSerialPort::OneStop;
    QSerialPort::FlowControl flow_ = QSerialPort::NoFlowControl;
    bool dtr_ = false;
    bool rts_ = false;
    QString error_;
    bool lost_ = false;  // failed, closing once the port's notification has returned
    qint64 writes_ = 0;
    qint64 failures_ = 0;
};

}  // namespace platform
