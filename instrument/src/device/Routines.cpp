/*
 * Finds the module through dladdr on one of its own functions, and derives the firmware folder
 * from its path unless QV7_FIRMWARE_DIR is set.
 */
#include "device/Routines.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace qv7 {

std::string GetLibraryFileName()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&GetLibraryFileName), &info) == 0 || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // realpath resolves symbolic links; when it fails, the name dladdr gave is used as it is.
    if (::realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

std::string FirmwareFolder()
{
    std::string folder;
    if (const char* v = std::getenv("QV7_FIRMWARE_DIR"); v && *v) {
        folder = v;
    } else {
        folder = GetLibraryFileName();
        const auto slash = folder.rfind('/');
        // A name without a slash gives an empty folder.
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    }
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace qv7
