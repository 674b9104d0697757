// The owner thread's queue: one pump runs what was queued before it (and what
// that posts on the pumping thread), collapsing posts stand for one, and the
// queue holds a bounded number of notices.

#include "instrument/src/base/MessageQueue.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qv7 {
namespace {

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// Posts from a thread other than the pumping one, as the streaming thread does.
void PostFromOtherThread(TMessageWindow& window, std::uint32_t message, std::uintptr_t param = 0)
{
    std::thread([&] { window.Post(message, param); }).join();
}

TEST(MessageQueue, APumpRunsOnlyWhatWasQueuedBeforeIt)
{
    constexpr std::uint32_t Outside = 1, FollowUp = 2;
    const struct {
        const char* name;
        std::uint32_t repost;  // what each run posts in turn
        int runsInFirstPump;
    } cases[] = {
        // Another thread keeps posting while the notices run: they wait for
        // the next pump instead of keeping this one going.
        {"posted by another thread meanwhile", Outside, 1},
        // What a notice posts on the pumping thread belongs to this pump (the
        // removal notice posts the closing of the handle).
        {"posted by the notice itself", FollowUp, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = std::make_shared<TMessageQueue>();
        int runs = 0;
        std::unique_ptr<TMessageWindow> window;
        window = std::make_unique<TMessageWindow>(queue, [&](std::uint32_t, std::uintptr_t) {
            if (++runs >= 20)
                return;
            if (c.repost == Outside)
                PostFromOtherThread(*window, Outside);
            else
                window->Post(FollowUp);
        });
        window->Post(c.repost);
        queue->ProcessMessages();
        EXPECT_EQ(runs, c.runsInFirstPump);
        EXPECT_EQ(Readable(queue->EventFd()), runs < 20) << "readable exactly while something waits";
        for (int pump = 0; pump < 30 && runs < 20; ++pump)
            queue->ProcessMessages();
        EXPECT_EQ(runs, 20);
        EXPECT_FALSE(Readable(queue->EventFd()));
    }
}

TEST(MessageQueue, CollapsingPostsStandForOneWhileItWaits)
{
    auto queue = std::make_shared<TMessageQueue>();
    std::vector<std::uintptr_t> runs;
    TMessageWindow window(queue, [&](std::uint32_t, std::uintptr_t p) { runs.push_back(p); });
    TMessageWindow other(queue, [&](std::uint32_t, std::uintptr_t p) { runs.push_back(100 + p); });
    std::thread([&] {
        for (int i = 0; i < 500; ++i)
            window.PostCollapsing(7, 1);
        window.PostCollapsing(7, 2);  // another run's notice
        other.PostCollapsing(7, 1);   // another window's
        window.PostCollapsing(7, 1);
    }).join();
    queue->ProcessMessages();
    EXPECT_EQ(runs, (std::vector<std::uintptr_t>{1, 2, 101}));
    // Once it has run, the next record is announced again.
    window.PostCollapsing(7, 1);
    queue->ProcessMessages();
    EXPECT_EQ(runs.size(), 4u);
}

TEST(MessageQueue, HoldsABoundedNumberOfNotices)
{
    auto queue = std::make_shared<TMessageQueue>();
    std::size_t runs = 0;
    TMessageWindow window(queue, [&](std::uint32_t, std::uintptr_t) { ++runs; });
    std::size_t accepted = 0;
    std::thread([&] {
        for (std::size_t i = 0; i < TMessageQueue::Capacity + 50; ++i)
            accepted += window.Post(1, i) ? 1 : 0;
    }).join();
    EXPECT_EQ(accepted, TMessageQueue::Capacity);
    queue->ProcessMessages();
    EXPECT_EQ(runs, TMessageQueue::Capacity);
    EXPECT_TRUE(window.Post(1));  // room again
}

}  // namespace
}  // namespace qv7
