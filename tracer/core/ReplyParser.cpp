#include "tracer/core/ReplyParser.h"

#include <optional>

namespace gx514 {

namespace {

// More digits than this cannot be a value the device sends, and would not fit
// an int: such a field is malformed rather than wrapped.
constexpr int MaxDigits = 9;

QByteArray WithoutLineEnds(QByteArrayView frame)
{
    QByteArray out;
    out.reserve(frame.size());
    for (const char c : frame)
        if (c != '\r' && c != '\n')
            out.append(c);
    return out;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal integer with an optional sign, nothing else.
std::optional<int> ParseField(QByteArrayView field)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    const qsizetype digits = field.size() - i;
    if (digits < 1 || digits > MaxDigits)
        return std::nullopt;
    int value = 0;
    for (; i < field.size(); ++i) {
        if (!IsDigit(field[i]))
            return std::nullopt;
        value = value * 10 + (field[i] - '0');
    }
    return negative ? -value : value;
}

// Reads `count` fields from `pos`, each ended by a comma; the end of the
// frame (its "#") ends no field, so the last one needs its comma as well.
template <std::size_t N>
bool ParseFields(QByteArrayView text, qsizetype pos, std::array<int, N>& out)
{
    for (std::size_t k = 0; k < N; ++k) {
        const qsizetype comma = text.indexOf(',', pos);
        if (comma < 0)
            return false;
        const auto value = ParseField(text.sliced(pos, comma - pos));
        if (!value)
            return false;
        out[k] = *value;
        pos = comma + 1;
    }
    return true;
}

}  // namespace

TDeviceReply ParseFrame(QByteArrayView raw)
{
    const QByteArray frame = WithoutLineEnds(raw);
    TDeviceReply reply;

    if (const qsizetype e = frame.indexOf('E'); e >= 0) {
        reply.Kind = TReplyKind::Error;
        if (e + 1 < frame.size() && IsDigit(frame[e + 1]))
            reply.ErrorCode = frame[e + 1] - '0';
        return reply;
    }

    if (const qsizetype g = frame.indexOf('G'); g >= 0) {
        // The letter and the one character after it (":") are skipped.
        std::array<int, 5> f{};
        if (!ParseFields(QByteArrayView(frame), std::min(g + 2, frame.size()), f)) {
            reply.Kind = TReplyKind::MalformedParameters;
            return reply;
        }
        reply.Kind = TReplyKind::Parameters;
        reply.Parameters = {f[0], f[1], f[2], f[3], f[4]};
        return reply;
    }

    if (const qsizetype k = frame.indexOf('K'); k >= 0) {
        qsizetype pos = std::min(k + 2, frame.size());
        while (pos < frame.size() && !IsDigit(frame[pos]))
            ++pos;
        reply.Kind = pos < frame.size() && ParseFields(QByteArrayView(frame), pos, reply.CalibrationValues)
                         ? TReplyKind::Calibration
                         : TReplyKind::IncompleteCalibration;
        return reply;
    }

    return reply;
}

std::vector<QByteArray> TReceiveBuffer::Append(QByteArrayView received)
{
    pending_.append(received);
    std::vector<QByteArray> frames;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = pending_.indexOf(FrameEnd, start);
        if (end < 0)
            break;
        QByteArray frame = pending_.sliced(start, end + 1 - start);
        start = end + 1;
        if (WithoutLineEnds(frame).size() == 1)
            continue;  // a lone "#"
        frames.push_back(std::move(frame));
    }
    pending_.remove(0, start);
    if (pending_.size() > MaxPending) {
        discarded_ += pending_.size();
        pending_.clear();
    }
    return frames;
}

}  // namespace gx514
