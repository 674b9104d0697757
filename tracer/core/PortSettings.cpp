/*
 * Reads the COMPort section into TPortSettings, mapping each stored value to a serial setting with
 * a fallback for anything not listed. It applies those settings to a port and reads the ten device
 * error texts.
 */
#include "tracer/core/PortSettings.h"

#include "applib/ZVLIB_INI.h"
#include "applib/ZVLib_Translator.h"
#include "platform/SerialPort.h"

#include <algorithm>

namespace gx514 {

qint32 MapBaudRate(int stored)
{
    static constexpr int offered[] = {110,   300,   600,   1200,  2400,   4800,   9600,
                                      14400, 19200, 38400, 56000, 115200, 128000, 256000};
    // The fallback is 57600, which is not in the list: a stored 57600 or 1000 both give 57600,
    // while 9600 is kept as stored.
    return std::find(std::begin(offered), std::end(offered), stored) != std::end(offered) ? stored : 57600;
}

QSerialPort::DataBits MapDataBits(int stored)
{
    switch (stored) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    // A stored 4 or 9 gives eight data bits.
    default: return QSerialPort::Data8;
    }
}

QSerialPort::StopBits MapStopBits(const QString& stored)
{
    // Only an exact "1.5" in any case matches, so "1,5" falls through to one stop bit.
    if (stored.compare(QLatin1String("1.5"), Qt::CaseInsensitive) == 0)
        return QSerialPort::OneAndHalfStop;
    if (stored.compare(QLatin1String("2"), Qt::CaseInsensitive) == 0)
        return QSerialPort::TwoStop;
    return QSerialPort::OneStop;
}

QSerialPort::Parity MapParity(const QString& stored)
{
    // Only the first character counts, in any case, so "even" and "e" both give even parity; an
    // empty or unlisted text gives no parity.
    switch (stored.isEmpty() ? 0 : stored.at(0).toUpper().unicode()) {
    case 'E': return QSerialPort::EvenParity;
    case 'O': return QSerialPort::OddParity;
    case 'M': return QSerialPort::MarkParity;
    case 'S': return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

TPortSettings ReadPortSettings()
{
    const QString s = QStringLiteral("COMPort");
    TPortSettings p;
    p.Port = zv::ReadSettingString(s, QStringLiteral("Port"), p.Port);
    p.BaudRate = MapBaudRate(zv::ReadSettingInt(s, QStringLiteral("Baudrate"), 57600));
    p.DataBits = MapDataBits(zv::ReadSettingInt(s, QStringLiteral("Datenbits"), 8));
    p.StopBits = MapStopBits(zv::ReadSettingString(s, QStringLiteral("Stopbits"), QStringLiteral("1")));
    p.Parity = MapParity(zv::ReadSettingString(s, QStringLiteral("Parity"), QStringLiteral("n")));
    p.MGAdresse = zv::ReadSettingString(s, QStringLiteral("MGAdresse"), p.MGAdresse);
    return p;
}

QString ApplyPortSettings(platform::TComPort& port, const TPortSettings& settings)
{
    port.SetPort(settings.Port);
    port.SetBaudRate(settings.BaudRate);
    port.SetDataBits(settings.DataBits);
    port.SetParity(settings.Parity);
    port.SetFlowControl(QSerialPort::NoFlowControl);
    port.SetDtr(false);
    port.SetRts(false);
    // The check comes after the other settings are applied, so with 1.5 stop bits the port keeps
    // those settings and only its stop bits are left unchanged.
    if (settings.StopBits == QSerialPort::OneAndHalfStop)
        return zv::Translate(QStringLiteral("1,5 Stoppbits sind auf diesem System nicht möglich (COMPort/Stopbits)"));
    port.SetStopBits(settings.StopBits);
    return {};
}

TErrorTexts ReadErrorTexts()
{
    TErrorTexts texts;
    // Code d reads key "E<d>" of Fehlercodes, for d from 0 to 9, and falls back to
    // "Fehlertext_<d>".
    for (int d = 0; d < int(texts.size()); ++d)
        texts[d] = zv::ReadSettingString(QStringLiteral("Fehlercodes"), QStringLiteral("E%1").arg(d),
                                         QStringLiteral("Fehlertext_%1").arg(d));
    return texts;
}

}  // namespace gx514
