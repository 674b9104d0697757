#pragma once

#include <QString>

namespace platform {

// The reason an operating-system call failed, as a German text the program's language files
// can translate (the system's own texts follow the system's locale, not the program's
// language). An error without a text of its own is named by its number.
QString SystemErrorText(int err);

}  // namespace platform
