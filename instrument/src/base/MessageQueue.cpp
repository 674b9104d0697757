/*
 * Posts go under one mutex into pending_ and raise the eventfd's counter, so a poll loop can wait
 * on EventFd(). ProcessMessages first asks the registered sources, which may post, then fixes its
 * budget at the pending count and clears the eventfd. It then runs that many entries and whatever
 * the pumping thread posts into followUps_. Windows and sources are held only through weak
 * pointers, so destroying a TMessageWindow or a TNotificationRegistration quietly drops its
 * messages or its polling.
 */
#include "base/MessageQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace qv7 {

struct TMessageQueue::TWindowState {
    TMessageWindow::TWindowProc proc;
};

// A nonblocking eventfd. If it cannot be made, eventFd_ stays -1: posting and pumping still work,
// but nothing becomes readable.
TMessageQueue::TMessageQueue() : eventFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TMessageQueue::~TMessageQueue()
{
    if (eventFd_ >= 0)
        ::close(eventFd_);
}

bool TMessageQueue::Post(std::weak_ptr<TWindowState> window, std::uint32_t message, std::uintptr_t param, bool collapse)
{
    std::lock_guard<std::mutex> g(lock_);
    // The pumping thread's own posts skip both the capacity check and the collapsing.
    if (pumping_ == std::this_thread::get_id()) {
        // What a running notice posts is bounded by the notices of this pump.
        followUps_.push_back({std::move(window), message, param});
        return true;
    }
    if (collapse) {
        const auto sameWindow = [&](const TEntry& e) {
            // Ownership is compared, not pointers, so this also matches an entry whose window has
            // already expired.
            return !e.window.owner_before(window) && !window.owner_before(e.window);
        };
        for (const TEntry& e : pending_)
            if (e.message == message && e.param == param && sameWindow(e))
                return true;
    }
    // A collapsed duplicate returns true above, even when the queue is full.
    if (pending_.size() >= Capacity)
        return false;
    pending_.push_back({std::move(window), message, param});
    // Each post adds 1 to the eventfd counter, and ProcessMessages' single read clears the whole
    // count.
    SignalPendingLocked();
    return true;
}

void TMessageQueue::SignalPendingLocked()
{
    if (eventFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(eventFd_, &one, sizeof one);
    }
}

void TMessageQueue::AddSource(const std::shared_ptr<INotificationSource*>& source)
{
    std::lock_guard<std::mutex> g(lock_);
    // Dead registrations are pruned here, so the list does not grow with each new source.
    std::erase_if(sources_, [](const auto& w) { return w.expired(); });
    sources_.push_back(source);
}

void TMessageQueue::ProcessMessages()
{
    std::vector<std::weak_ptr<INotificationSource*>> sources;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Sources are called outside the lock because CheckNotifications may Post, which takes
        // lock_ again.
        sources = sources_;
    }
    for (const auto& w : sources)
        if (auto s = w.lock())
            (*s)->CheckNotifications();

    std::size_t budget = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        // For example, with 3 pending, 2 more posted by another thread during the pump stay
        // queued, and TPumpEnd signals them.
        budget = pending_.size();
        if (eventFd_ >= 0) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(eventFd_, &count, sizeof count);
        }
        pumping_ = std::this_thread::get_id();
    }
    // Also when a notice throws: the pump is over and what still waits keeps
    // the descriptor readable.
    struct TPumpEnd {
        TMessageQueue& q;
        ~TPumpEnd()
        {
            std::lock_guard<std::mutex> g(q.lock_);
            q.pumping_ = {};
            for (auto& e : q.followUps_)
                q.pending_.push_back(std::move(e));
            q.followUps_.clear();
            if (!q.pending_.empty())
                q.SignalPendingLocked();
        }
    } end{*this};

    for (;;) {
        TEntry e;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (budget > 0 && !pending_.empty()) {
                // Other threads only append, so the entries counted in the budget are still at the
                // front.
                --budget;
                e = std::move(pending_.front());
                pending_.pop_front();
            } else if (!followUps_.empty()) {
                e = std::move(followUps_.front());
                followUps_.pop_front();
            } else {
                return;
            }
        }
        // The handler runs unlocked so it may post; the lock() keeps the window's state alive for
        // the call.
        if (auto window = e.window.lock())
            window->proc(e.message, e.param);
    }
}

TMessageWindow::TMessageWindow(std::shared_ptr<TMessageQueue> queue, TWindowProc proc)
    : queue_(std::move(queue)), state_(std::make_shared<TMessageQueue::TWindowState>())
{
    state_->proc = std::move(proc);
}

TMessageWindow::~TMessageWindow() = default;

bool TMessageWindow::Post(std::uint32_t message, std::uintptr_t param)
{
    return queue_->Post(state_, message, param, false);
}

bool TMessageWindow::PostCollapsing(std::uint32_t message, std::uintptr_t param)
{
    return queue_->Post(state_, message, param, true);
}

// This shared pointer is the only owner; when the registration goes, the queue's weak entry
// expires.
TNotificationRegistration::TNotificationRegistration(TMessageQueue& queue, INotificationSource& source)
    : entry_(std::make_shared<INotificationSource*>(&source))
{
    queue.AddSource(entry_);
}

}  // namespace qv7
