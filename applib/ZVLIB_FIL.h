#pragma once
// File operations that accept path variables in their names.

#include <QString>

#include <functional>

namespace zv {

// Deletes a regular file (never a folder), trying harder and telling the
// operator at every stage that fails. The name may hold $ path variables.
bool DeleteFileRobust(const QString& fileName);

// Copies a file, expanding it when it is LZ-compressed. Names may hold $ path variables.
bool CopyFileLZ(const QString& source, const QString& destination);

// The modal notice the file functions show; replaceable (tests, the input dialogs).
using NoticeFunction = std::function<void(const QString&)>;
void SetFileNoticeFunction(NoticeFunction notice);

// The attribute word of a file as the notices show it: bit 0 read-only, bit 1
// hidden, bit 4 folder, bit 5 archive (any regular file); 0xFFFF when missing.
quint16 FileAttributeWord(const QString& fileName);

}  // namespace zv
