#pragma once
// Date and time of day. Normally the system's local time; a test can pin an
// origin, after which the time runs on with CurrentClock() (so a VirtualClock
// moves the date and time too).

#include <QDateTime>

namespace platform {

QDateTime CurrentDateTime();

// From now on CurrentDateTime() is `origin` plus the time CurrentClock() has
// run since this call.
void SetWallClockOrigin(const QDateTime& origin);
// Back to the system's local time.
void ClearWallClockOrigin();

}  // namespace platform
