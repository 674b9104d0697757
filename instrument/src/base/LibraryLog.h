#pragma once
// The library's log: one line per event a user may have to act on (a device
// it may not open, a setting it cannot read). The library has no window and
// its caller no log of its own for it, so the lines go to the process's
// standard error, where a terminal or the session's journal keeps them.

#include <string_view>

namespace qv7 {

// Writes "qv7: <line>" and a line break, whole, also when threads log at once.
void LibraryLog(std::string_view line);

// The same, unless this process has written that very line before: a state
// that lasts (a device the library may not open or passes over) is looked at
// again at every device search, and the log should say it once, not at every
// InitInstrument.
void LibraryLogOnce(std::string_view line);

}  // namespace qv7
