/*
 * Reads, decodes, encodes and atomically replaces text and byte files. Reading runs ReadFileBytes,
 * then DecodeText (UTF-8 when valid, else the code page), then SplitTextLines. Writing runs
 * EncodeTextLines, then WriteFileAtomic, which removes leftover temporaries, fills a TempFile,
 * copies the old permissions, fsyncs, calls the test hook, renames over the target and fsyncs the
 * folder. Two mutex-guarded globals are shared across threads: the set of live temporary names and
 * the test hook.
 */
#include "platform/TextFile.h"

#include "platform/CodePages.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// 0x80..0x9F of Windows-1252; the undefined codes keep their C1 code point.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Below 0x80 and 0xA0..0xFF are the same in 1252 and Unicode; everything else is searched in the
// table. For example, U+20AC is at index 0, giving 0x80. U+0080 is not in the table, so it gives
// -1.
int Cp1252Byte(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp)
            return 0x80 + i;
    return -1;
}

// Guards only the assignment and copying of the hook; the hook itself runs unlocked.
std::mutex hookMutex;
std::function<void(const QString&)> beforeCommitHook;

QString WriteErrorMessage(const QString& path, const QString& what, int err)
{
    QString message = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), what);
    // With err 0 the system reason in parentheses is left out.
    if (err != 0)
        message += QStringLiteral(" (%1)").arg(SystemErrorText(err));
    return message;
}

TFileWriteError WriteError(const QString& path, const QString& what, int err)
{
    return TFileWriteError(path, what, err);
}

// Between the target's full name and the base-36 suffix.
constexpr char kTempInfix[] = ".tmp-";

// The temporary files this process is writing now: a save of the same file
// on another thread must not take them for leftovers.
std::mutex liveTempMutex;
// Holds full encoded paths, in the same form RemoveLeftoverTempFiles rebuilds them, so a plain
// lookup decides.
std::set<QByteArray> liveTempNames;

// The temporary files of `target` are named this, then a random number in
// base 36 (a 32-bit number has at most 7 digits).
QByteArray TempBase(const QString& target)
{
    // The absolute path gives the same base whether the caller passed a relative or an absolute
    // name.
    return QFile::encodeName(QFileInfo(target).absoluteFilePath()) + kTempInfix;
}

bool IsTempSuffix(QByteArrayView digits)
{
    // 36^7 = 78,364,164,096 exceeds 2^32, so a 32-bit number never needs more than 7 digits.
    if (digits.isEmpty() || digits.size() > 7)
        return false;
    for (const char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// A save killed between writing its temporary file and the rename leaves
// that file beside the target; the next save of the target removes it. Only
// files named as ours are touched, never a link or a folder.
void RemoveLeftoverTempFiles(const QString& target)
{
    const QFileInfo info(target);
    const QString prefix = info.fileName() + QLatin1String(kTempInfix);
    const QByteArray base = TempBase(target);
    // Held over the whole scan. TempFile registers its name under the same lock before releasing
    // it, so a file another thread is still writing is always in the set.
    std::lock_guard lock(liveTempMutex);
    for (const QFileInfo& entry : info.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.isSymLink() || !entry.fileName().startsWith(prefix))
            continue;
        const QByteArray digits = QFile::encodeName(entry.fileName().mid(prefix.size()));
        // Rebuilds the full path so it compares equal to the entries stored in liveTempNames.
        const QByteArray path = base + digits;
        // A failed unlink is ignored; the save goes on.
        if (IsTempSuffix(digits) && !liveTempNames.contains(path))
            ::unlink(path.constData());
    }
}

// Owns the temporary file until it is renamed into place.
class TempFile {
public:
    // Created with 0666 less the umask, as any new file would be.
    explicit TempFile(const QString& target)
    {
        const QByteArray base = TempBase(target);
        std::lock_guard lock(liveTempMutex);
        // Up to 100 random names are tried. Only a name clash (EEXIST) retries; any other error
        // stops at once.
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = base + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            fd_ = ::open(name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0 || errno != EEXIST)
                break;
        }
        // errno is still that of the last open, since nothing in between changes it.
        if (fd_ < 0)
            throw WriteError(target, QStringLiteral("cannot create a temporary file"), errno);
        // Registered while the lock is held, so no concurrent scan can see the file unregistered.
        liveTempNames.insert(name_);
    }
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        // Unlinking and erasing happen under one lock so a scan never sees the name unregistered
        // while the file still exists.
        std::lock_guard lock(liveTempMutex);
        if (!committed_)
            ::unlink(name_.constData());
        liveTempNames.erase(name_);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Fd() const { return fd_; }
    const QByteArray& Name() const { return name_; }
    // Setting fd_ to -1 keeps the destructor from closing the descriptor again.
    int Close()
    {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }
    void Committed() { committed_ = true; }

private:
    QByteArray name_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace

TFileWriteError::TFileWriteError(const QString& path, const QString& what, int err)
    : std::runtime_error(WriteErrorMessage(path, what, err).toStdString()), path_(path), err_(err)
{
}

bool IsValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        // C0, C1 and F5..FF never start a sequence. For example, E2 82 AC: cp = 2, then (2<<6)|2 =
        // 130, then (130<<6)|0x2C = 8364 = U+20AC.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;  // continuation byte, overlong lead or beyond U+10FFFF
        }
        // Too few bytes are left for the continuation bytes, for example a lone E2 as the last
        // byte.
        if (n - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong three- and four-byte forms and surrogates are rejected here. Two-byte overlongs
        // are already excluded by the 0xC2 lower bound.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

QString DecodeCp1252(const QByteArray& bytes)
{
    // One QChar per byte, since every table value lies in the BMP.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

QString DecodeText(const QByteArray& bytes, int codePage)
{
    // Pure ASCII takes this branch and decodes the same as 1252 would. The byte-order mark is only
    // dropped for UTF-8.
    if (IsValidUtf8(bytes)) {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
        return QString::fromUtf8(bytes);
    }
    return DecodeCodePage(bytes, codePage);
}

QByteArray EncodeCp1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        // A pair is combined so a character outside the BMP becomes one '?', not two. A lone
        // surrogate also gives '?'.
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const int b = Cp1252Byte(cp);
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

bool FitsCp1252(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (Cp1252Byte(cp) < 0)
            return false;
    }
    return true;
}

QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        // "a\r\nb\n" gives "a","b"; "a\n\nb" gives "a","","b"; CR LF counts as one break.
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

std::optional<QByteArray> ReadFileBytes(const QString& path)
{
    QFile file(path);
    // A folder gives nothing without an attempt to open it.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // A read error returns nothing rather than the bytes read so far.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool IsEightBitText(const QByteArray& bytes)
{
    // UTF-16 byte-order marks are rejected even when no byte below 0x20 follows.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return false;
    return std::none_of(bytes.begin(), bytes.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v' && c != 0x1A;
    });
}

QStringList ReadTextLines(const QString& path, bool* ok, int codePage)
{
    const std::optional<QByteArray> bytes = ReadFileBytes(path);
    // ok may be null; it is then not written.
    if (ok)
        *ok = bytes.has_value();
    return bytes ? SplitTextLines(DecodeText(*bytes, codePage)) : QStringList();
}

QByteArray EncodeTextLines(const QStringList& lines, int codePage)
{
    // Windows-1252 (or the code page asked for) as the Windows program writes
    // it; a text with characters that code page lacks (a folder named in
    // another script) is written as UTF-8 instead of losing them, and reads
    // back the same.
    QByteArray data;
    // Each line is counted with its length plus 2 for CR LF; this is exact for a single-byte code
    // page when every line fits.
    qsizetype total = 0;
    for (const QString& line : lines)
        total += line.size() + 2;
    data.reserve(total);
    QByteArray encoded;
    bool fits = true;
    for (const QString& line : lines) {
        // EncodeCodePage fills `encoded` and answers whether the line fits. The first line that
        // does not fit makes the whole file UTF-8, so one file never mixes encodings.
        fits = EncodeCodePage(line, codePage, encoded);
        if (!fits)
            break;
        data += encoded;
        data += "\r\n";
    }
    if (!fits) {
        data.clear();
        for (const QString& line : lines) {
            data += line.toUtf8();
            data += "\r\n";
        }
    }
    return data;
}

void WriteTextFileAtomic(const QString& path, const QStringList& lines, int codePage)
{
    WriteFileAtomic(path, EncodeTextLines(lines, codePage));
}

void WriteFileAtomic(const QString& path, const QByteArray& data)
{
    if (path.isEmpty())
        throw TFileWriteError(path, QStringLiteral("no file name"), 0);

    // A link is followed, so the file it points to gets the new content and
    // the link stays a link.
    const QFileInfo info(path);
    // The temporary file is created beside the link's target, so the rename stays within that
    // folder.
    const QString real = info.isSymLink() ? info.symLinkTarget() : path;
    const QByteArray target = QFile::encodeName(real);
    // Runs before this save's own temporary file exists.
    RemoveLeftoverTempFiles(real);
    TempFile temp(real);
    const char* p = data.constData();
    qsizetype left = data.size();
    // Loops over partial writes and retries calls interrupted by a signal.
    while (left > 0) {
        const ssize_t written = ::write(temp.Fd(), p, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // Errors name `path` as the caller gave it, not the resolved link target.
            throw WriteError(path, QStringLiteral("write failed"), errno);
        }
        p += written;
        left -= written;
    }
    // The replacement keeps the permissions of the file it replaces.
    struct stat st {};
    // When the target does not exist yet, stat fails and the creation mode stays. The 07777 mask
    // keeps the permission and special bits and drops the file-type bits.
    if (::stat(target.constData(), &st) == 0 && ::fchmod(temp.Fd(), st.st_mode & 07777) != 0)
        throw WriteError(path, QStringLiteral("cannot set permissions"), errno);
    // Data is synced before the rename, so after a crash the target name never points to unsynced
    // content.
    if (::fsync(temp.Fd()) != 0)
        throw WriteError(path, QStringLiteral("fsync failed"), errno);
    if (temp.Close() != 0)
        throw WriteError(path, QStringLiteral("close failed"), errno);

    // The hook is copied under the lock and called outside it, so a hook that calls
    // SetBeforeCommitHook does not block on hookMutex.
    std::function<void(const QString&)> hook;
    {
        std::lock_guard lock(hookMutex);
        hook = beforeCommitHook;
    }
    if (hook)
        hook(QFile::decodeName(temp.Name()));

    // On failure `temp` is still uncommitted, so its destructor unlinks it and the old file stays
    // as it was.
    if (::rename(temp.Name().constData(), target.constData()) != 0)
        throw WriteError(path, QStringLiteral("cannot replace the file"), errno);
    temp.Committed();

    // Make the rename itself durable.
    const QByteArray folder = QFile::encodeName(QFileInfo(real).absolutePath());
    // Failing to open or sync the folder is ignored; the file has already been replaced.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

namespace testing {
// An empty function clears the hook, since WriteFileAtomic only calls a non-empty one.
void SetBeforeCommitHook(std::function<void(const QString& tempPath)> hook)
{
    std::lock_guard lock(hookMutex);
    beforeCommitHook = std::move(hook);
}
}  // namespace testing

}  // namespace platform
