/*
 * Tests LzCopyFile, which expands files that begin with the header built here and copies any other
 * file unchanged. On truncated, corrupt or unopenable input it returns false and leaves no output
 * file behind. Header lays out the header, and Compress builds a matching LZSS stream over a
 * 4096-byte blank-filled window. Sample supplies data with repeats, a random stretch and runs. The
 * expander is checked both against hand-made bodies and against the compressor's output.
 */
#include "platform/LzExpand.h"
#include "platform/tests/TempDir.h"

#include <QRandomGenerator>

#include <array>

using namespace platform;

namespace {

// The header is eight magic bytes, the mode byte, one name character, then the expanded length in
// four bytes, low byte first: 14 bytes in all. A length of 8 appends 08 00 00 00.
QByteArray Header(quint32 length, char mode = 'A')
{
    QByteArray h("SZDD\x88\xF0\x27\x33", 8);
    h.append(mode);
    h.append('_');  // the missing last character of the name
    for (int i = 0; i < 4; ++i)
        h.append(char((length >> (8 * i)) & 0xFF));
    return h;
}

// A small greedy LZSS compressor producing the same window behaviour the
// expander must follow: 4096 bytes pre-filled with blanks, writing from
// 4096 - 16, matches of 3 to 18 bytes that may run into the bytes they produce.
QByteArray Compress(const QByteArray& data)
{
    constexpr int N = 4096;
    std::array<unsigned char, N> window;
    window.fill(' ');
    // Writing starts at 4080 (0xFF0), the offset that the hand-made references point at.
    int pos = N - 16;
    QByteArray out = Header(quint32(data.size()));
    qsizetype i = 0;
    while (i < data.size()) {
        // Each group of up to eight items is led by one control byte, reserved here and filled in
        // once its bits are known.
        const qsizetype controlAt = out.size();
        out.append('\0');
        unsigned char control = 0;
        for (int bit = 0; bit < 8 && i < data.size(); ++bit) {
            int bestLength = 0, bestOffset = 0;
            const int maxLength = int(std::min<qsizetype>(18, data.size() - i));
            // Every window offset is tried, stopping early once a match reaches maxLength. The
            // longest match wins, and on a tie the lowest offset.
            for (int offset = 0; offset < N && bestLength < maxLength; ++offset) {
                int length = 0;
                while (length < maxLength) {
                    const int at = (offset + length) & (N - 1);
                    // written is how far at lies past the write position. If that is below the
                    // current length, the byte was produced earlier in this same match and is not
                    // yet in the window, so it is taken from data instead.
                    const int written = (at - pos) & (N - 1);  // produced by this very match?
                    const unsigned char b =
                        written < length ? static_cast<unsigned char>(data[i + written]) : window[at];
                    if (b != static_cast<unsigned char>(data[i + length]))
                        break;
                    ++length;
                }
                if (length > bestLength) {
                    bestLength = length;
                    bestOffset = offset;
                }
            }
            int produced;
            // Shorter matches are sent as literals with their control bit set; a clear bit means a
            // two-byte reference.
            if (bestLength >= 3) {
                // The low offset byte comes first, then the offset's top four bits in the high
                // nibble and length minus 3 in the low nibble. Offset 0xFF0 with length 6 gives F0
                // F3.
                out.append(char(bestOffset & 0xFF));
                out.append(char(((bestOffset >> 4) & 0xF0) | (bestLength - 3)));
                produced = bestLength;
            } else {
                control |= 1u << bit;
                out.append(data[i]);
                produced = 1;
            }
            // The window is updated only after the choice, so the search for the next item sees
            // these bytes.
            for (int k = 0; k < produced; ++k) {
                window[pos] = static_cast<unsigned char>(data[i + k]);
                pos = (pos + 1) & (N - 1);
            }
            i += produced;
        }
        out[controlAt] = char(control);
    }
    return out;
}

QByteArray Sample()
{
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text +=
            "[Sektion" + QByteArray::number(i % 37) + "]\r\nKey=Value " + QByteArray::number(i * 7919 % 1000) + "\r\n";
    // A fixed seed keeps the sample, and so the packed size, the same on every run.
    QRandomGenerator rng(514);
    for (int i = 0; i < 300; ++i)
        text.append(char(rng.bounded(256)));  // incompressible stretch
    text += QByteArray(100, 'x') + "    leading blanks come from the prefilled window";
    return text;
}

}  // namespace

using LzExpandTest = TempDirTest;

TEST_F(LzExpandTest, ExpandsHandMadeSamples)
{
    struct Case {
        const char* name;
        QByteArray body;
        quint32 length;
        QByteArray expanded;
    };
    // Control 0x03 marks two literals and then a reference. Under control 0, the bytes 00 01 are
    // offset 0 with length 1 + 3 = 4, which reads four prefill blanks. The third case stops the
    // first stream at 5 bytes.
    const Case cases[] = {
        // literal 'a', literal 'b', then 6 bytes from where writing began (0xFF0)
        {"overlapping reference",
         QByteArray("\x03"
                    "ab"
                    "\xF0\xF3",
                    5),
         8, "abababab"},
        {"reference into the blank prefill", QByteArray("\x00\x00\x01", 3), 4, "    "},
        {"stops at the declared length",
         QByteArray("\x03"
                    "ab"
                    "\xF0\xF3",
                    5),
         5, "ababa"},
        {"empty", QByteArray(), 0, ""},
        {"trailing bytes after the end are ignored",
         QByteArray("\x01"
                    "z"
                    "garbage",
                    9),
         1, "z"},
    };
    for (const Case& c : cases) {
        WriteBytes(Path("in"), Header(c.length) + c.body);
        EXPECT_TRUE(LzCopyFile(Path("in"), Path("out"))) << c.name;
        EXPECT_EQ(ReadBytes(Path("out")), c.expanded) << c.name;
    }
}

TEST_F(LzExpandTest, ExpandsWhatTheCompressorMade)
{
    const QByteArray original = Sample();
    const QByteArray packed = Compress(original);
    // A result smaller than the input proves that references were emitted, not only literals.
    ASSERT_LT(packed.size(), original.size()) << "the sample must exercise references";
    WriteBytes(Path("UPDATE.IN_"), packed);

    ASSERT_TRUE(LzCopyFile(Path("UPDATE.IN_"), Path("UPDATE.INI")));
    EXPECT_EQ(ReadBytes(Path("UPDATE.INI")), original);
}

TEST_F(LzExpandTest, CopiesOtherFilesUnchanged)
{
    const QByteArray cases[] = {
        "[PATH]\r\nDatapath=C:\\Daten\r\n",
        "",
        "SZD",                                     // shorter than the magic
        QByteArray("SZDD\x88\xF0\x27\x34xx", 10),  // magic differs in its last byte
        QByteArray(200000, '\xAB'),                // larger than one read chunk
    };
    for (const QByteArray& bytes : cases) {
        WriteBytes(Path("plain"), bytes);
        EXPECT_TRUE(LzCopyFile(Path("plain"), Path("copy"))) << bytes.left(12).toHex().toStdString();
        EXPECT_EQ(ReadBytes(Path("copy")), bytes);
    }
}

TEST_F(LzExpandTest, TruncatedOrCorruptDataFailsWithoutAPartialFile)
{
    const QByteArray packed = Compress(Sample());
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The header is 14 bytes, so a cut at 11 falls inside it, 14 leaves no data, and 15 leaves a
    // lone control byte.
    const Case cases[] = {
        {"header cut", packed.left(11)},
        {"no data after the header", packed.left(14)},
        {"cut after a control byte", packed.left(15)},
        {"cut in the middle", packed.left(packed.size() / 2)},
        {"last byte missing", packed.left(packed.size() - 1)},
        {"declared length beyond the data", Header(100) + QByteArray("\xFF"
                                                                     "abcdefgh",
                                                                     9)},
        {"unknown mode", Header(1, 'B') + QByteArray("\x01"
                                                     "z",
                                                     2)},
        {"reference cut after its first byte", Header(10) + QByteArray("\x00\x00", 2)},
    };
    for (const Case& c : cases) {
        WriteBytes(Path("in"), c.bytes);
        // The output is removed first, so the existence check reflects only this call.
        QFile::remove(Path("out"));
        EXPECT_FALSE(LzCopyFile(Path("in"), Path("out"))) << c.name;
        EXPECT_FALSE(QFile::exists(Path("out"))) << c.name;

        // An existing destination stays as it was.
        WriteBytes(Path("kept"), "old");
        EXPECT_FALSE(LzCopyFile(Path("in"), Path("kept"))) << c.name;
        EXPECT_EQ(ReadBytes(Path("kept")), "old") << c.name;
    }
    // Only the two files written here remain, so no failed call left anything in the folder.
    EXPECT_EQ(Entries(), QStringList({"in", "kept"})) << "no temporary files are left";
}

TEST_F(LzExpandTest, FailsWhenEitherFileCannotBeOpened)
{
    WriteBytes(Path("in"), "data");
    EXPECT_FALSE(LzCopyFile(Path("missing"), Path("out")));
    EXPECT_FALSE(QFile::exists(Path("out")));
    // A directory as source or as destination, and a destination in a missing folder, must all
    // fail.
    EXPECT_FALSE(LzCopyFile(dir_.path(), Path("out")));
    EXPECT_FALSE(LzCopyFile(Path("in"), Path("no/such/folder/out")));
    EXPECT_FALSE(LzCopyFile(Path("in"), dir_.path()));
}
