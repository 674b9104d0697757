#pragma once
// Waits that keep the GUI thread's events flowing, measured on CurrentClock().

#include <QtGlobal>

#include <functional>

namespace platform {

// Processes all pending events, then waits for the next event or the end of
// the time, until more than `us` microseconds have passed or stop() is true
// (tested after each round of event processing). On the system clock the
// thread sleeps until an event comes; on another clock (a test's virtual
// time) it sleeps on that clock in slices of at most 1 ms. At least one round
// of event processing always runs; a negative or NaN time counts as 0.
void WaitMicroseconds(double us, const std::function<bool()>& stop = {});

// Nothing for 0, else WaitMicroseconds(ms * 1000).
void WaitMs(quint16 ms, const std::function<bool()>& stop = {});

// Processes events until done() is true (answers true), or stop() is true or
// more than timeoutMs have passed (answers false). done() is tested after each
// round of event processing, before the time limit, so at least one round runs.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs, const std::function<bool()>& stop = {});

}  // namespace platform
