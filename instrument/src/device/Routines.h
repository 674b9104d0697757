#pragma once
// Where the library lies, and with it its firmware files.

#include <string>

namespace qv7 {

// The full file name of the module that holds this code (libqv7.so, or the
// program it is linked into); empty when it cannot be found.
std::string GetLibraryFileName();

// QV7_FIRMWARE_DIR when set, else the folder of GetLibraryFileName; always
// with a trailing "/" unless empty.
std::string FirmwareFolder();

}  // namespace qv7
