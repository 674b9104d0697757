#pragma once
// Text files as the program exchanges them with its Windows counterpart: read as
// UTF-8 when the bytes are valid UTF-8, otherwise as Windows-1252; written as
// Windows-1252 with CR LF line ends, atomically (temporary file + rename).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace platform {

// A write that failed: the message names the file and the reason (English, for
// logs); Path() is the file as the caller named it, SystemError() the system's
// error number (0 when the failure has none), so that a caller
// can tell the operator the reason in the program's language.
class TFileWriteError : public std::runtime_error {
public:
    TFileWriteError(const QString& path, const QString& what, int err);
    const QString& Path() const noexcept { return path_; }
    int SystemError() const noexcept { return err_; }

private:
    QString path_;
    int err_;
};

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). Pure ASCII is valid UTF-8.
bool IsValidUtf8(const QByteArray& bytes);

// True for bytes a text editor writes as 8-bit text (UTF-8 or a Windows
// code page). UTF-16 and UTF-32 hold NUL bytes (or at least their byte-order
// mark), binary data control codes: both are false. Tab, line ends, form
// feed, vertical tab and the old end-of-file mark are text.
bool IsEightBitText(const QByteArray& bytes);

// Windows-1252 to text. The five codes 1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the C1 control of the same number (U+0081 ...), as Windows
// itself converts them, so EncodeCp1252 gives the original bytes back.
QString DecodeCp1252(const QByteArray& bytes);

// UTF-8 when the bytes are valid UTF-8 (a leading UTF-8 byte-order mark is
// dropped), else the Windows code page `codePage` (DecodeCodePage in
// CodePages.h; Windows-1252 unless the caller knows better).
QString DecodeText(const QByteArray& bytes, int codePage = 1252);

// Text to Windows-1252; every character (code point) that 1252 cannot hold
// becomes '?'.
QByteArray EncodeCp1252(const QString& text);

// Splits at CR LF, LF or CR. A line break at the very end does not start
// another (empty) line; an empty text gives no lines.
QStringList SplitTextLines(const QString& text);

// Reads and decodes a whole file (DecodeText) and splits it into lines. A
// missing or unreadable file gives an empty list and *ok = false.
QStringList ReadTextLines(const QString& path, bool* ok = nullptr, int codePage = 1252);

// The whole file as it is on disk; nothing when it cannot be read (a folder
// of that name, no access, a read error).
std::optional<QByteArray> ReadFileBytes(const QString& path);

// True when every character of the text has a Windows-1252 byte.
bool FitsCp1252(const QString& text);

// Writes the lines in Windows-1252 (in UTF-8 when a character has no 1252
// byte, so nothing is lost), each ended by CR LF, into a temporary file
// in the target's folder, flushes and fsyncs it and renames it over `path`
// (then fsyncs the folder). When `path` is a symbolic link, the file it points
// to is replaced and the link kept. Throws TFileWriteError naming the file and the
// reason on any failure; the old file is then untouched and the temporary file
// removed. Temporary files that an earlier save of the same file left when it
// was killed before its rename are removed first.
// `codePage` chooses the single-byte Windows code page written instead of 1252
// (a language file in the code page of its language); a text it cannot hold
// is written as UTF-8 all the same.
void WriteTextFileAtomic(const QString& path, const QStringList& lines, int codePage = 1252);

// The bytes WriteTextFileAtomic writes for these lines.
QByteArray EncodeTextLines(const QStringList& lines, int codePage = 1252);

// Writes the bytes as they are, atomically and durably, as WriteTextFileAtomic
// does (same temporary file, link and permission rules, same failures).
void WriteFileAtomic(const QString& path, const QByteArray& data);

namespace testing {
// Called with the name of the complete, synced temporary file just before it is
// renamed over the target. A hook that throws aborts the write as a failure at
// that point would; a hook that ends the process shows what a crash leaves.
// An empty function removes the hook.
void SetBeforeCommitHook(std::function<void(const QString& tempPath)> hook);
}  // namespace testing

}  // namespace platform
