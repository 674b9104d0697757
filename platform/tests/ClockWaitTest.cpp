#include "platform/Clock.h"
#include "platform/Wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include "platform/tests/QtPrint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;

TEST(VirtualClockTest, RunsCallbacksInDueOrderAtTheirDueTime)
{
    VirtualClock clock(1000);
    std::vector<std::pair<int, std::int64_t>> ran;  // (tag, clock when it ran)
    auto record = [&](int tag) { return [&, tag] { ran.emplace_back(tag, clock.NowMicroseconds()); }; };

    clock.CallAt(5000, record(1));
    clock.CallAt(2000, record(2));
    clock.CallAt(5000, record(3));  // same due time: registration order
    auto cancelled = clock.CallAt(3000, record(4));
    clock.CallAt(9000, record(5));
    // A callback that registers another one inside the same advance.
    clock.CallAt(4000, [&] {
        ran.emplace_back(6, clock.NowMicroseconds());
        clock.CallAt(4500, record(7));
    });

    EXPECT_TRUE(cancelled.Pending());
    cancelled.Cancel();
    EXPECT_FALSE(cancelled.Pending());
    EXPECT_EQ(clock.PendingCallbacks(), 5u);

    clock.Advance(5000);  // to 6000
    const std::vector<std::pair<int, std::int64_t>> expected = {{2, 2000}, {6, 4000}, {7, 4500}, {1, 5000}, {3, 5000}};
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(clock.NowMicroseconds(), 6000);
    EXPECT_EQ(clock.PendingCallbacks(), 1u);

    clock.Advance(-5);
    EXPECT_EQ(clock.NowMicroseconds(), 6000) << "time never runs backwards";
    clock.SleepMicroseconds(3000);
    EXPECT_EQ(ran.back(), std::make_pair(5, std::int64_t(9000)));
}

TEST(VirtualClockTest, RegistrationOutlivingItsClockIsHarmless)
{
    VirtualClock::Registration r;
    {
        VirtualClock clock;
        r = clock.CallAt(10, [] {});
        SetCurrentClock(&clock);
    }
    EXPECT_FALSE(r.Pending());
    r.Cancel();
    EXPECT_EQ(&CurrentClock(), &SystemClock()) << "a destroyed clock does not stay current";
}

TEST(ClockSelection, ScopedClockRestoresThePrevious)
{
    VirtualClock outer, inner;
    {
        ScopedClock a(outer);
        {
            ScopedClock b(inner);
            EXPECT_EQ(&CurrentClock(), &inner);
        }
        EXPECT_EQ(&CurrentClock(), &outer);
    }
    EXPECT_EQ(&CurrentClock(), &SystemClock());
    SetCurrentClock(&outer);
    SetCurrentClock(nullptr);
    EXPECT_EQ(&CurrentClock(), &SystemClock());
}

// Waits on virtual time, with an event posted to the GUI thread's queue.
class WaitTest : public ::testing::Test {
protected:
    void PostEvent()
    {
        QMetaObject::invokeMethod(
            qApp, [this] { ++eventsRun_; }, Qt::QueuedConnection);
    }
    VirtualClock clock_{0};
    ScopedClock use_{clock_};
    int eventsRun_ = 0;
};

TEST_F(WaitTest, WaitMicrosecondsPassesTheTimeInSlicesOfAtMostOneMillisecond)
{
    std::vector<std::int64_t> seen;
    for (std::int64_t t : {500, 1600, 2400})
        clock_.CallAt(t, [&, t] { seen.push_back(clock_.NowMicroseconds() - t); });
    PostEvent();

    WaitMicroseconds(2500.5);

    EXPECT_EQ(eventsRun_, 1);
    const std::int64_t elapsed = clock_.NowMicroseconds();
    EXPECT_GT(elapsed, 2500);
    EXPECT_LE(elapsed, 2502);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 0, 0})) << "timers fire on time during the wait";
}

TEST_F(WaitTest, WaitMsZeroDoesNothingAndOneProcessesEvents)
{
    PostEvent();
    WaitMs(0);
    EXPECT_EQ(eventsRun_, 0);
    EXPECT_EQ(clock_.NowMicroseconds(), 0);

    WaitMs(1);
    EXPECT_EQ(eventsRun_, 1);
    EXPECT_GT(clock_.NowMicroseconds(), 1000);

    WaitMs(65535);
    EXPECT_GT(clock_.NowMicroseconds(), 1000 + 65535000);
}

TEST_F(WaitTest, StopEndsAWaitAfterProcessingEvents)
{
    // The stop flag is set by an event handler, as the closing main window would.
    bool terminating = false;
    clock_.CallAt(20000, [&] {
        QMetaObject::invokeMethod(
            qApp, [&] { terminating = true; }, Qt::QueuedConnection);
    });
    WaitMs(60000, [&] { return terminating; });
    EXPECT_TRUE(terminating);
    EXPECT_LE(clock_.NowMicroseconds(), 21000);

    // Already stopped: exactly one round of processing, no time passes.
    PostEvent();
    const std::int64_t before = clock_.NowMicroseconds();
    WaitMicroseconds(1e9, [] { return true; });
    EXPECT_EQ(eventsRun_, 1);
    EXPECT_EQ(clock_.NowMicroseconds(), before);
}

TEST_F(WaitTest, DegenerateTimesStillProcessEventsOnce)
{
    for (double us : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        eventsRun_ = 0;
        PostEvent();
        const std::int64_t before = clock_.NowMicroseconds();
        WaitMicroseconds(us);
        EXPECT_EQ(eventsRun_, 1) << us;
        EXPECT_LE(clock_.NowMicroseconds() - before, 1) << us;
    }
}

TEST_F(WaitTest, WaitUntilAnswersDoneTimeoutOrStop)
{
    bool flag = false;
    clock_.CallAt(7000, [&] {
        QMetaObject::invokeMethod(
            qApp, [&] { flag = true; }, Qt::QueuedConnection);
    });
    EXPECT_TRUE(WaitUntil([&] { return flag; }, 1000));
    EXPECT_LE(clock_.NowMicroseconds(), 8000);

    // Already done: answers true without waiting.
    const std::int64_t t0 = clock_.NowMicroseconds();
    EXPECT_TRUE(WaitUntil([] { return true; }, 0));
    EXPECT_EQ(clock_.NowMicroseconds(), t0);

    // Never done: the time limit ends it.
    EXPECT_FALSE(WaitUntil([] { return false; }, 250));
    EXPECT_GT(clock_.NowMicroseconds() - t0, 250000);
    EXPECT_LE(clock_.NowMicroseconds() - t0, 252000);

    // Stop wins over a long limit.
    int rounds = 0;
    EXPECT_FALSE(WaitUntil([] { return false; }, 100000, [&] { return ++rounds == 3; }));
    EXPECT_EQ(rounds, 3);
}

TEST(WaitOnSystemClock, ReallyWaits)
{
    const std::int64_t t0 = SystemClock().NowMicroseconds();
    WaitMs(2);
    EXPECT_GT(SystemClock().NowMicroseconds() - t0, 2000);
}

namespace {
struct ArrivalReceiver : QObject {
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        arrived = true;
        return true;
    }
    bool arrived = false;
};
}  // namespace

// On the system clock a wait sleeps until the next event or its end: idle, it
// wakes a few times instead of every millisecond, and an event, the stop flag
// set by a handler or a call posted from another thread, still ends it at once.
TEST(WaitOnSystemClock, SleepsUntilTheNextEventInsteadOfPolling)
{
    Clock& clock = SystemClock();
    int polls = 0;
    std::int64_t t0 = clock.NowMicroseconds();
    WaitMs(40, [&] {
        ++polls;
        return false;
    });
    EXPECT_GT(clock.NowMicroseconds() - t0, 40000);
    EXPECT_LE(polls, 5) << "an idle wait polls";

    bool terminating = false;
    QTimer::singleShot(5, qApp, [&] { terminating = true; });
    polls = 0;
    t0 = clock.NowMicroseconds();
    WaitMs(10000, [&] {
        ++polls;
        return terminating;
    });
    EXPECT_TRUE(terminating);
    EXPECT_LT(clock.NowMicroseconds() - t0, 1000000) << "the stop flag ends the wait";
    EXPECT_LE(polls, 5);

    // The peer posts a plain event: the queue hands it over under its lock,
    // where a queued functor's reference count would be dropped inside Qt
    // and look like a race to the thread checker.
    ArrivalReceiver receiver;
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    });
    const bool& arrived = receiver.arrived;
    t0 = clock.NowMicroseconds();
    EXPECT_TRUE(WaitUntil([&] { return arrived; }, 10000));
    EXPECT_LT(clock.NowMicroseconds() - t0, 1000000) << "an event from another thread ends the wait";
    peer.join();
}
