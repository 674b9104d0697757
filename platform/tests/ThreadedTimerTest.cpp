/*
 * Tests the handler timer on a virtual clock and on the system clock. The fixture installs a
 * VirtualClock starting at 0 for the whole test, so advancing it fires due handlers inside
 * AdvanceMs and times can be checked exactly. The error sink is global, so it is reset after each
 * test. The tests fix these rules: the next period starts when the handler returns, exceptions are
 * reported and the timer goes on, enabling and new intervals re-arm it in defined ways, other
 * timers run while a handler waits, and a handler may destroy its own timer.
 */
#include "platform/ThreadedTimer.h"
#include "platform/Clock.h"
#include "platform/Wait.h"

#include "platform/tests/QtPrint.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace platform;

namespace {

class ThreadedTimerTest : public ::testing::Test {
protected:
    void TearDown() override { SetTimerErrorSink({}); }

    // Milliseconds of virtual time.
    std::int64_t NowMs() { return clock_.NowMicroseconds() / 1000; }
    void AdvanceMs(std::int64_t ms) { clock_.Advance(ms * 1000); }

    // Declared before use_, so the clock exists when ScopedClock takes it and is destroyed only
    // after use_.
    VirtualClock clock_{0};
    ScopedClock use_{clock_};
};

// Global because a Qt message handler is a plain function and cannot capture anything. It is null
// except while the one test has its handler installed.
QStringList* capturedWarnings = nullptr;
void CaptureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg && capturedWarnings)
        capturedWarnings->append(message);
}

}  // namespace

TEST_F(ThreadedTimerTest, StartsDisabledWithOneSecond)
{
    TThreadedTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000);
    AdvanceMs(5000);
    EXPECT_EQ(ticks, 0);

    timer.SetEnabled(true);
    AdvanceMs(999);
    EXPECT_EQ(ticks, 0);
    AdvanceMs(1);
    // The first tick comes one full interval after enabling, not at once.
    EXPECT_EQ(ticks, 1);
}

TEST_F(ThreadedTimerTest, PeriodRunsFromTheEndOfTheHandler)
{
    TThreadedTimer timer;
    timer.SetInterval(55);
    std::vector<std::int64_t> starts;
    timer.OnTimer = [&] {
        starts.push_back(NowMs());
        if (starts.size() == 2)
            AdvanceMs(30);  // a slow handler (a device reply that takes its time)
    };
    timer.SetEnabled(true);
    AdvanceMs(300);
    // Ticks come at 55 and 110. The second handler moves the clock on to 140, so the next tick is
    // at 140+55=195 and then at 250. Without the slow handler the third tick would have been at
    // 165.
    EXPECT_EQ(starts, (std::vector<std::int64_t>{55, 110, 195, 250}));
}

TEST_F(ThreadedTimerTest, ExceptionsGoToTheSinkAndTheTimerGoesOn)
{
    QStringList errors;
    SetTimerErrorSink([&](const QString& message) { errors.append(message); });
    TThreadedTimer timer;
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        if (ticks == 2)
            throw std::runtime_error("ADC failed");
        if (ticks == 3)
            throw 42;
    };
    timer.SetEnabled(true);
    AdvanceMs(50);
    EXPECT_EQ(ticks, 5);
    // Both a std::exception's message and a non-standard throw are reported, and all five ticks
    // still run at 10, 20 and so on up to 50.
    EXPECT_EQ(errors, QStringList({"ADC failed", "unknown exception"}));
    EXPECT_TRUE(timer.Enabled());

    // Without a sink the message becomes a warning.
    SetTimerErrorSink({});
    QStringList warnings;
    capturedWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(CaptureWarnings);
    timer.OnTimer = [] { throw std::runtime_error("Open Error"); };
    AdvanceMs(10);
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("Open Error")) << warnings[0].toStdString();
}

TEST_F(ThreadedTimerTest, DisablingInsideTheHandlerStopsIt)
{
    TThreadedTimer timer;
    timer.SetInterval(20);
    std::vector<std::int64_t> starts;
    timer.OnTimer = [&] {
        starts.push_back(NowMs());
        if (starts.size() == 2)
            timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    AdvanceMs(200);
    // The handler disables the timer in its second call, so nothing fires in the remaining 160 ms.
    EXPECT_EQ(starts, (std::vector<std::int64_t>{20, 40}));
    EXPECT_FALSE(timer.Enabled());

    // Disabled and enabled again inside one handler call: goes on one interval
    // after that call returns.
    timer.OnTimer = [&] {
        starts.push_back(NowMs());
        timer.SetEnabled(false);
        timer.SetEnabled(true);
        AdvanceMs(5);
    };
    timer.SetEnabled(true);  // at 200
    AdvanceMs(50);
    // Enabled again at 200, the first tick is at 220. That handler moves the clock on to 225, so
    // the next tick is at 225+20=245. The tick after that would be at 270, which is past the end
    // at 250.
    EXPECT_EQ(starts, (std::vector<std::int64_t>{20, 40, 220, 245}));
}

TEST_F(ThreadedTimerTest, EnablingAgainKeepsTheRunningIntervalButANewIntervalRestartsIt)
{
    TThreadedTimer timer;
    timer.SetInterval(100);
    std::vector<std::int64_t> starts;
    timer.OnTimer = [&] { starts.push_back(NowMs()); };
    timer.SetEnabled(true);
    AdvanceMs(60);
    timer.SetEnabled(true);
    AdvanceMs(40);
    // The second SetEnabled(true) at 60 does not restart the count, so the tick stays at 100 and
    // does not move to 160.
    EXPECT_EQ(starts, (std::vector<std::int64_t>{100}));

    AdvanceMs(30);          // 130
    timer.SetInterval(20);  // re-armed from now
    AdvanceMs(45);          // 175
    // After the tick at 100, the next one was due at 200. The new interval set at 130 replaces it
    // with ticks at 150 and 170; the one at 190 lies past 175.
    EXPECT_EQ(starts, (std::vector<std::int64_t>{100, 150, 170}));

    timer.SetInterval(0);
    AdvanceMs(1000);
    EXPECT_EQ(starts.size(), 3u) << "an interval of 0 never fires";
    timer.SetInterval(-5);
    AdvanceMs(1000);
    EXPECT_EQ(starts.size(), 3u);
    // Zero and negative intervals leave nothing scheduled on the clock.
    EXPECT_EQ(clock_.PendingCallbacks(), 0u);
}

TEST_F(ThreadedTimerTest, OtherTimersRunDuringAWaitInsideAHandlerButNotItself)
{
    TThreadedTimer poll, step;
    poll.SetInterval(10);
    step.SetInterval(20);
    int polls = 0, steps = 0, nested = 0;
    bool inStep = false;
    poll.OnTimer = [&] {
        ++polls;
        if (inStep)
            ++nested;
    };
    step.OnTimer = [&] {
        ++steps;
        inStep = true;
        WaitMs(100);  // waits for a reply while the poll timer keeps running
        inStep = false;
    };
    poll.SetEnabled(true);
    step.SetEnabled(true);
    AdvanceMs(125);
    EXPECT_EQ(steps, 1) << "the step timer is not re-entered during its own wait";
    // The 100 ms wait spans about ten poll ticks, and each of them counts as nested.
    EXPECT_GE(nested, 9);
    EXPECT_GE(polls, 11);
}

TEST_F(ThreadedTimerTest, HandlerMayDeleteItsTimer)
{
    auto timer = std::make_unique<TThreadedTimer>();
    timer->SetInterval(5);
    int ticks = 0;
    timer->OnTimer = [&] {
        ++ticks;
        timer.reset();
    };
    timer->SetEnabled(true);
    AdvanceMs(50);
    EXPECT_EQ(ticks, 1);
    // The handler's reset nulls the test's own pointer, and the clock keeps no callback for the
    // destroyed timer.
    EXPECT_EQ(timer, nullptr);
    EXPECT_EQ(clock_.PendingCallbacks(), 0u);

    // Destroyed while armed: the clock forgets it.
    auto armed = std::make_unique<TThreadedTimer>();
    armed->OnTimer = [&] { ++ticks; };
    armed->SetEnabled(true);
    armed.reset();
    AdvanceMs(5000);
    EXPECT_EQ(ticks, 1);
}

TEST(ThreadedTimerSystemClock, RunsOnAQTimerMeasuredFromHandlerReturn)
{
    TThreadedTimer timer;
    timer.SetInterval(1);
    std::vector<std::int64_t> starts, ends;
    timer.OnTimer = [&] {
        starts.push_back(SystemClock().NowMicroseconds());
        ends.push_back(SystemClock().NowMicroseconds());
    };
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return starts.size() >= 3; }, 2000));
    timer.SetEnabled(false);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - ends[i - 1], 900) << "tick " << i;  // QTimer rounds to whole ms

    const std::size_t count = starts.size();
    WaitMs(3);
    EXPECT_EQ(starts.size(), count) << "no tick after disabling";
}

TEST(ThreadedTimerSystemClock, HandlerMayDeleteItsTimer)
{
    auto timer = std::make_unique<TThreadedTimer>();
    timer->SetInterval(1);
    int ticks = 0;
    timer->OnTimer = [&] {
        ++ticks;
        timer.reset();  // also destroys the QTimer whose timeout is being delivered
    };
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return timer == nullptr; }, 2000));
    WaitMs(3);
    EXPECT_EQ(ticks, 1);
}
