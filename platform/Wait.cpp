#include "platform/Wait.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr std::int64_t kSliceUs = 1000;

// Sleep for the rest of the wait, but at most one slice and at least 1 us, so
// that time always moves on (a virtual clock only advances when slept on).
std::int64_t Slice(double remainingUs)
{
    if (!(remainingUs < double(kSliceUs)))
        return kSliceUs;
    return std::max<std::int64_t>(1, std::int64_t(std::ceil(remainingUs)));
}

}  // namespace

void WaitMicroseconds(double us, const std::function<bool()>& stop)
{
    if (!(us >= 0))
        us = 0;
    Clock& clock = CurrentClock();
    const std::int64_t start = clock.NowMicroseconds();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (stop && stop())
            return;
        const double elapsed = double(clock.NowMicroseconds() - start);
        if (elapsed > us)
            return;
        clock.SleepMicroseconds(Slice(us - elapsed));
    }
}

void WaitMs(quint16 ms, const std::function<bool()>& stop)
{
    if (ms == 0)
        return;
    WaitMicroseconds(double(ms) * 1000.0, stop);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs, const std::function<bool()>& stop)
{
    Clock& clock = CurrentClock();
    const std::int64_t start = clock.NowMicroseconds();
    const double limit = double(std::max(timeoutMs, 0)) * 1000.0;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done())
            return true;
        if (stop && stop())
            return false;
        const double elapsed = double(clock.NowMicroseconds() - start);
        if (elapsed > limit)
            return false;
        clock.SleepMicroseconds(Slice(limit - elapsed));
    }
}

}  // namespace platform
