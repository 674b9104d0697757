/*
 * Deletes and copies files named with $ path variables, and builds the attribute word the operator
 * sees when a deletion fails. DeleteFileRobust expands the name once, tries a plain removal, makes
 * a read-only file owner-writable and tries again. It reports each failed stage through one notice
 * hook that SetFileNoticeFunction can replace; without a hook the notice becomes an information
 * box.
 */
#include "applib/ZVLIB_FIL.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_STR.h"
#include "platform/LzExpand.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <QFileInfo>

namespace zv {

namespace {

constexpr quint16 kReadOnly = 0x01;
constexpr quint16 kHidden = 0x02;
constexpr quint16 kSystem = 0x04;
constexpr quint16 kDirectory = 0x10;
constexpr quint16 kArchive = 0x20;

// A function-local static, so the hook exists before any caller sets it and starts empty.
NoticeFunction& Notice()
{
    static NoticeFunction notice;
    return notice;
}

void ShowFileNotice(const QString& text)
{
    if (Notice()) {
        Notice()(text);
        return;
    }
    // "<BR>" becomes a real line break because a message box shows plain text.
    QString plain = text;
    plain.replace(QLatin1String("<BR>"), QLatin1String("\n"));
    platform::ShowMessageBox(platform::MsgKind::Information, plain);
}

bool IsRegularFile(const QString& name)
{
    const QFileInfo info(name);
    return info.exists() && !info.isDir() && (info.isFile() || info.isSymLink());
}

// Only regular files (or links) are ever removed: a folder name must not take a tree with it.
bool DeleteRegularFile(const QString& name)
{
    return IsRegularFile(name) && QFile::remove(name);
}

}  // namespace

void SetFileNoticeFunction(NoticeFunction notice)
{
    Notice() = std::move(notice);
}

// Example: a writable regular file "a.txt" gives 0x20; a read-only ".cfg" gives 0x23 (read-only,
// hidden, archive). The system bit is never set here.
quint16 FileAttributeWord(const QString& fileName)
{
    const QFileInfo info(fileName);
    // A dangling link still counts as present and gets a word instead of 0xFFFF.
    if (!info.exists() && !info.isSymLink())
        return 0xFFFF;
    quint16 word = 0;
    if (!info.isWritable())
        word |= kReadOnly;
    if (info.fileName().startsWith(QLatin1Char('.')))
        word |= kHidden;
    if (info.isDir())
        word |= kDirectory;
    else
        word |= kArchive;
    return word;
}

bool DeleteFileRobust(const QString& fileNameIn)
{
    const QString fileName = ExpandPathVars(fileNameIn);

    if (DeleteRegularFile(fileName))
        return true;

    const quint16 attributes = FileAttributeWord(fileName);
    ShowFileNotice(fileName + QStringLiteral("<BR>konnte nicht gelöscht werden:(V1)<BR>Attributs: ") +
                   WordToBits(attributes));
    const quint16 cleared = attributes & ~(kReadOnly | kHidden | kSystem);
    // Only the read-only bit leads to a change: the owner gets write permission before the next
    // attempt.
    if (IsRegularFile(fileName) && (attributes & kReadOnly))
        QFile::setPermissions(fileName, QFile::permissions(fileName) | QFileDevice::WriteOwner);

    if (DeleteRegularFile(fileName))
        return true;

    ShowFileNotice(fileName + QStringLiteral("<BR>konnte nicht gelöscht werden(V2):<BR>Attributs: ") +
                   WordToBits(cleared));

    // There is no shell deletion here; a last plain attempt stands in its place.
    if (DeleteRegularFile(fileName))
        return true;

    ShowFileNotice(fileName + QStringLiteral("<BR>konnte nicht gelöscht werden(V3)"));
    return false;
}

bool CopyFileLZ(const QString& source, const QString& destination)
{
    return platform::LzCopyFile(ExpandPathVars(source), ExpandPathVars(destination));
}

}  // namespace zv
