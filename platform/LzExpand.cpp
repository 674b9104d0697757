/*
 * Copies a file and expands it when it holds SZDD data. LzCopyFile reads the first 14 bytes
 * straight from the file and then hands the rest to a buffered Reader. If those bytes start with
 * the magic and mode 'A', Expand decodes LZSS until the header's length has been produced.
 * Otherwise CopyPlain writes the head and then every remaining byte unchanged. All output goes
 * through a Writer into a QSaveFile, which is committed only when the copy succeeded.
 */
#include "platform/LzExpand.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <cstring>

namespace platform {

namespace {

constexpr char kMagic[8] = {'S', 'Z', 'D', 'D', char(0x88), char(0xF0), char(0x27), char(0x33)};
constexpr int kHeaderSize = 14;
constexpr int kWindowSize = 4096;
constexpr int kChunk = 64 * 1024;

// Buffered byte source; Next() answers false at the end of the file or on a
// read error (Failed() tells which).
class Reader {
public:
    explicit Reader(QFile& file) : file_(file) {}

    bool Next(unsigned char& byte)
    {
        if (pos_ == buffer_.size()) {
            if (!Refill())
                return false;
        }
        byte = static_cast<unsigned char>(buffer_[pos_++]);
        return true;
    }
    bool Failed() const { return failed_; }

private:
    bool Refill()
    {
        buffer_ = file_.read(kChunk);
        pos_ = 0;
        // failed_ stays set once a read errs; an empty read with no error is the end of the file.
        if (file_.error() != QFileDevice::NoError)
            failed_ = true;
        return !buffer_.isEmpty();
    }

    QFile& file_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool failed_ = false;
};

// Collects output and hands it to the save file in chunks.
class Writer {
public:
    explicit Writer(QSaveFile& out) : out_(out) { buffer_.reserve(kChunk); }
    bool Put(char c)
    {
        buffer_.append(c);
        // A full buffer is written out at once, so a failed write surfaces at the Put that filled
        // it.
        return buffer_.size() < kChunk || Flush();
    }
    bool Flush()
    {
        const bool ok = buffer_.isEmpty() || out_.write(buffer_) == buffer_.size();
        buffer_.clear();
        return ok;
    }

private:
    QSaveFile& out_;
    QByteArray buffer_;
};

bool Expand(Reader& in, Writer& out, quint32 length)
{
    std::array<unsigned char, kWindowSize> window;
    window.fill(' ');
    // Early back-references point into this starting window, so both the fill with spaces and the
    // start at 4080 must match what the compressor assumed.
    unsigned pos = kWindowSize - 16;
    quint32 produced = 0;
    auto putByte = [&](unsigned char b) {
        window[pos] = b;
        pos = (pos + 1) & (kWindowSize - 1);
        ++produced;
        return out.Put(char(b));
    };
    while (produced < length) {
        unsigned char control;
        if (!in.Next(control))
            return false;
        // Each control byte covers eight items, lowest bit first: a set bit is one literal byte, a
        // clear bit is a two-byte back-reference. It may stop partway once the header length is
        // reached.
        for (int bit = 0; bit < 8 && produced < length; ++bit) {
            if (control & (1u << bit)) {
                unsigned char literal;
                if (!in.Next(literal) || !putByte(literal))
                    return false;
            } else {
                unsigned char b0, b1;
                if (!in.Next(b0) || !in.Next(b1))
                    return false;
                // The 12-bit offset is b0 plus b1's high nibble as bits 8 to 11, and the count is
                // b1's low nibble plus 3 (3 to 18). For example, b0=0x34 and b1=0x52 give offset
                // 0x534 and count 5.
                unsigned offset = b0 | ((b1 & 0xF0u) << 4);
                const int count = (b1 & 0x0F) + 3;
                for (int k = 0; k < count && produced < length; ++k) {
                    const unsigned char b = window[offset];
                    // Copying one byte at a time lets a run whose source overlaps its destination
                    // repeat the bytes it has just written.
                    offset = (offset + 1) & (kWindowSize - 1);
                    if (!putByte(b))
                        return false;
                }
            }
        }
    }
    return out.Flush();
}

bool CopyPlain(Reader& in, const QByteArray& head, Writer& out)
{
    for (char c : head)
        if (!out.Put(c))
            return false;
    unsigned char b;
    while (in.Next(b))
        if (!out.Put(char(b)))
            return false;
    // Next's false alone does not tell end of file from a read error, so Failed decides.
    return !in.Failed() && out.Flush();
}

}  // namespace

bool LzCopyFile(const QString& source, const QString& destination)
{
    if (QFileInfo(source).isDir())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return false;

    Reader reader(in);
    // The Reader's buffer is still empty, so its first refill starts right after these header
    // bytes.
    const QByteArray head = in.read(kHeaderSize);
    if (in.error() != QFileDevice::NoError)
        return false;

    bool ok;
    Writer writer(out);
    if (head.size() >= int(sizeof kMagic) && std::memcmp(head.constData(), kMagic, sizeof kMagic) == 0) {
        if (head.size() < kHeaderSize || head[8] != 'A')
            return false;
        const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
        // The expanded length is bytes 10 to 13, little-endian: 00 10 00 00 gives 4096.
        const quint32 length = quint32(h[10]) | (quint32(h[11]) << 8) | (quint32(h[12]) << 16) | (quint32(h[13]) << 24);
        ok = Expand(reader, writer, length) && !reader.Failed();
    } else {
        ok = CopyPlain(reader, head, writer);
    }
    // Without commit() the save file discards its temporary file.
    return ok && out.commit();
}

}  // namespace platform
