// libFuzzer target: the GX 514's replies as the program receives them. Byte 0
// sets how many characters arrive per read (1 to 256), the rest is the line.
// Every frame the receive buffer cuts out is parsed; the buffer must stay
// bounded, an error code must be a digit or none, and a parameter or
// calibration reply written back in the device's form must read the same.
#include "tracer/core/ReplyParser.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

template <std::size_t N>
QByteArray Written(char letter, const std::array<int, N>& values)
{
    QByteArray frame;
    frame.append(letter).append(':');
    for (const int v : values)
        frame.append(QByteArray::number(v)).append(',');
    return frame.append('#');
}

void CheckFrame(QByteArrayView frame)
{
    const gx514::TDeviceReply r = gx514::ParseFrame(frame);
    switch (r.Kind) {
    case gx514::TReplyKind::Error: Check(r.ErrorCode >= -1 && r.ErrorCode <= 9); break;
    case gx514::TReplyKind::Parameters: {
        const auto& p = r.Parameters;
        const std::array<int, 5> values{p.LoadCurrentTenths, p.LoadDurationUs, p.GateCurrentMa, p.GateVoltageHundredths,
                                        p.CurrentRange};
        const gx514::TDeviceReply again = gx514::ParseFrame(Written('G', values));
        Check(again.Kind == gx514::TReplyKind::Parameters && again.Parameters == p);
        break;
    }
    case gx514::TReplyKind::Calibration: {
        const gx514::TDeviceReply again = gx514::ParseFrame(Written('K', r.CalibrationValues));
        Check(again.Kind == gx514::TReplyKind::Calibration && again.CalibrationValues == r.CalibrationValues);
        break;
    }
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t chunk = std::size_t(data[0]) + 1;
    const QByteArrayView line(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    gx514::TReceiveBuffer buffer;
    for (qsizetype at = 0; at < line.size(); at += qsizetype(chunk)) {
        for (const QByteArray& frame : buffer.Append(line.sliced(at, std::min(qsizetype(chunk), line.size() - at)))) {
            Check(frame.endsWith('#'));
            CheckFrame(frame);
        }
        Check(buffer.Pending().size() <= gx514::TReceiveBuffer::MaxPending);
    }
    CheckFrame(line);
    return 0;
}
