#pragma once
// Line settings of the device port (section COMPort) and the device's error
// texts (section Fehlercodes).

#include <QSerialPort>
#include <QString>

#include <array>

namespace platform {
class TComPort;
}

namespace gx514 {

struct TPortSettings {
    QString Port = QStringLiteral("COM1");
    qint32 BaudRate = 57600;
    QSerialPort::DataBits DataBits = QSerialPort::Data8;
    QSerialPort::StopBits StopBits = QSerialPort::OneStop;
    QSerialPort::Parity Parity = QSerialPort::NoParity;
    QString MGAdresse = QStringLiteral("a");  // kept, no other use
};

// The mapping of the stored values; anything not listed gives the default.
qint32 MapBaudRate(int stored);
QSerialPort::DataBits MapDataBits(int stored);
QSerialPort::StopBits MapStopBits(const QString& stored);
QSerialPort::Parity MapParity(const QString& stored);

TPortSettings ReadPortSettings();

// Sets the line settings, no flow control, DTR and RTS off (lines a
// pseudo-terminal lacks are passed over). Answers an empty text, or why the
// port cannot run with them on this system: Linux has no 1.5 stop bits.
QString ApplyPortSettings(platform::TComPort& port, const TPortSettings& settings);

// Text d is shown for device error code d.
using TErrorTexts = std::array<QString, 10>;
TErrorTexts ReadErrorTexts();

}  // namespace gx514
