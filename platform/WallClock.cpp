#include "platform/WallClock.h"

#include "platform/Clock.h"

#include <mutex>
#include <optional>

namespace platform {

namespace {
struct Origin {
    QDateTime at;
    std::int64_t clockMicroseconds = 0;
};
std::mutex originMutex;
std::optional<Origin> origin;
}  // namespace

QDateTime CurrentDateTime()
{
    std::optional<Origin> o;
    {
        std::lock_guard lock(originMutex);
        o = origin;
    }
    if (!o)
        return QDateTime::currentDateTime();
    const std::int64_t elapsed = CurrentClock().NowMicroseconds() - o->clockMicroseconds;
    return o->at.addMSecs(elapsed / 1000);
}

void SetWallClockOrigin(const QDateTime& at)
{
    const std::int64_t now = CurrentClock().NowMicroseconds();
    std::lock_guard lock(originMutex);
    origin = Origin{at, now};
}

void ClearWallClockOrigin()
{
    std::lock_guard lock(originMutex);
    origin.reset();
}

}  // namespace platform
