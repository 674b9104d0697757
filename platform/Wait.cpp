#include "platform/Wait.h"

#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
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

// Rounds of event processing until `finished` holds (tested after each round,
// so at least one round runs) or more than `limitUs` have passed.
//
// On the system clock the thread sleeps in its event dispatcher between the
// rounds: every event (a timer, serial input, a posted call, the operator)
// wakes it, and so does a timer at the deadline. Conditions change only in
// event handlers on this thread, so an idle wait wakes a few times instead
// of polling each millisecond. Any other clock's time passes only when it is
// slept on, so there the wait sleeps on the clock in slices of at most 1 ms,
// which also runs the clock's timers on time; so does a thread without an
// event dispatcher.
bool PumpEvents(double limitUs, const std::function<bool()>& finished)
{
    Clock& clock = CurrentClock();
    const bool blockInDispatcher =
        &clock == &SystemClock() && QCoreApplication::instance() && QAbstractEventDispatcher::instance();
    const std::int64_t start = clock.NowMicroseconds();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents;
    for (;;) {
        QCoreApplication::processEvents(flags);
        flags = QEventLoop::AllEvents;
        if (finished())
            return true;
        const double elapsed = double(clock.NowMicroseconds() - start);
        if (elapsed > limitUs)
            return false;
        const double remaining = limitUs - elapsed;
        if (!blockInDispatcher || remaining < double(kSliceUs)) {
            clock.SleepMicroseconds(Slice(remaining));
            continue;
        }
        // Whole milliseconds, rounded down: the timer never overshoots, the
        // rest below 1 ms is slept above.
        if (!deadline.isActive())
            deadline.start(std::chrono::milliseconds(std::int64_t(remaining) / 1000));
        flags |= QEventLoop::WaitForMoreEvents;
    }
}

}  // namespace

void WaitMicroseconds(double us, const std::function<bool()>& stop)
{
    if (!(us >= 0))
        us = 0;
    PumpEvents(us, [&stop] { return stop && stop(); });
}

void WaitMs(quint16 ms, const std::function<bool()>& stop)
{
    if (ms == 0)
        return;
    WaitMicroseconds(double(ms) * 1000.0, stop);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs, const std::function<bool()>& stop)
{
    bool isDone = false;
    PumpEvents(double(std::max(timeoutMs, 0)) * 1000.0, [&] {
        isDone = done();
        return isDone || (stop && stop());
    });
    return isDone;
}

}  // namespace platform
