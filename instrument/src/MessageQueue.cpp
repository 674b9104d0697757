/*
 * Delivers messages posted from any thread to window procedures that run on the thread calling
 * ProcessMessages. Windows post through a shared queue that holds weak references to their state.
 * Registrations add weak references to notification sources. An eventfd counter signals pending
 * work between a post and the drain.
 */
#include "MessageQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace qv7 {

struct TMessageQueue::TWindowState {
    TMessageWindow::TWindowProc proc;
};

// With EFD_NONBLOCK, reading a zero counter returns at once. If eventfd fails, the descriptor
// stays negative and the queue works without it.
TMessageQueue::TMessageQueue() : eventFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TMessageQueue::~TMessageQueue()
{
    if (eventFd_ >= 0)
        ::close(eventFd_);
}

void TMessageQueue::Post(std::weak_ptr<TWindowState> window, std::uint32_t message, std::uintptr_t param)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        pending_.push_back({std::move(window), message, param});
    }
    // Each write adds one to the counter, so three posts leave it at 3 until one read resets it to
    // zero.
    if (eventFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(eventFd_, &one, sizeof one);
    }
}

void TMessageQueue::AddSource(const std::shared_ptr<INotificationSource*>& source)
{
    std::lock_guard<std::mutex> g(lock_);
    // Sources whose registration has been destroyed are pruned here, so the list stops growing
    // with dead entries.
    std::erase_if(sources_, [](const auto& w) { return w.expired(); });
    sources_.push_back(source);
}

void TMessageQueue::ProcessMessages()
{
    std::vector<std::weak_ptr<INotificationSource*>> sources;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Copied so CheckNotifications runs without the lock held and may post without deadlocking
        // on the mutex.
        sources = sources_;
    }
    for (const auto& w : sources)
        if (auto s = w.lock())
            (*s)->CheckNotifications();

    for (;;) {
        TEntry e;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (pending_.empty()) {
                if (eventFd_ >= 0) {
                    std::uint64_t count;
                    // The counter is cleared only while the deque is seen empty under the lock, so
                    // any later post writes again.
                    [[maybe_unused]] const ssize_t n = ::read(eventFd_, &count, sizeof count);
                }
                return;
            }
            e = std::move(pending_.front());
            pending_.pop_front();
        }
        // Procedures run outside the lock, so their own posts join this same loop. Entries for
        // destroyed windows are dropped.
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

void TMessageWindow::Post(std::uint32_t message, std::uintptr_t param)
{
    queue_->Post(state_, message, param);
}

TNotificationRegistration::TNotificationRegistration(TMessageQueue& queue, INotificationSource& source)
    : entry_(std::make_shared<INotificationSource*>(&source))
{
    queue.AddSource(entry_);
}

} // namespace qv7
