#pragma once
// Copies a file, expanding it on the way when it is LZ-compressed in the SZDD
// format (header "SZDD" 88 F0 27 33, mode 'A', the missing last character of
// the name, the expanded length as 32-bit little-endian; then LZSS data with a
// 4096-byte window). Any other file is copied unchanged.

#include <QString>

namespace platform {

// False when the source cannot be read, the destination cannot be written, or
// the compressed data is truncated, corrupt or of an unknown mode. The
// destination is written through a temporary file, so a failed copy leaves the
// old destination (or none) in place, never a partial file.
bool LzCopyFile(const QString& source, const QString& destination);

}  // namespace platform
