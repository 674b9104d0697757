#pragma once
// The device's replies: text frames ending in "#". The receive buffer cuts
// frames out of the received characters; ParseFrame reads one frame.
//
// A frame that holds an "E" anywhere is an error frame; otherwise one that
// holds a "G" is a parameter reply, and one that holds a "K" (and no "G") a
// calibration reply; anything else is ignored. CR and LF are ignored
// wherever they stand. A frame holding both "G" and "K" is a parameter reply
// only.

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <vector>

namespace gx514 {

constexpr char FrameEnd = '#';
constexpr int CalibrationValueCount = 18;

struct TParameterReply {
    int LoadCurrentTenths = 0;
    int LoadDurationUs = 0;
    int GateCurrentMa = 0;
    int GateVoltageHundredths = 0;
    int CurrentRange = 0;
    bool operator==(const TParameterReply&) const = default;
};

enum class TReplyKind {
    Ignored,
    Error,                  // ErrorCode 0..9, or -1 when no digit follows the "E"
    Parameters,             // "G" with all five fields
    MalformedParameters,    // "G" with a missing, non-integer or over-long field
    Calibration,            // "K" with all 18 values
    IncompleteCalibration,  // "K" that failed anywhere: none of its values count
};

struct TDeviceReply {
    TReplyKind Kind = TReplyKind::Ignored;
    int ErrorCode = -1;
    TParameterReply Parameters;
    std::array<int, CalibrationValueCount> CalibrationValues{};
};

// One frame, its "#" included or not.
TDeviceReply ParseFrame(QByteArrayView frame);

// Received characters not yet parsed. Characters that never end in "#" are
// bounded: once more than MaxPending are waiting without one, they are
// dropped (a device sends far shorter frames; what was cut is noise).
class TReceiveBuffer {
public:
    static constexpr qsizetype MaxPending = 4096;

    // Appends the characters and answers every complete frame now in the
    // buffer, in order, each with its "#"; a frame that is nothing but "#"
    // (after CR and LF are removed) is dropped.
    std::vector<QByteArray> Append(QByteArrayView received);

    const QByteArray& Pending() const { return pending_; }
    // Characters dropped because no "#" came, over the buffer's life.
    qint64 Discarded() const { return discarded_; }

private:
    QByteArray pending_;
    qint64 discarded_ = 0;
};

}  // namespace gx514
