#pragma once
// The hidden windows and posted messages of the library: a queue that belongs
// to the thread that created the instrument. Notices (device removal, later the
// streaming records) are posted to it from any thread and run when the owning
// thread pumps it, which the exports do on entry.
//
// A pump runs the notices queued before it began and what those notices post
// in turn on the pumping thread; notices other threads post meanwhile wait for
// the next pump, so that a producer faster than the notices' handlers cannot
// keep an export from returning. The queue holds a bounded number of notices.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv7 {

class TMessageQueue;

// Something the pump asks, before it runs the posted messages, whether it has
// a notice to post (the stand-in for the system's device notifications).
class INotificationSource {
public:
    virtual ~INotificationSource() = default;
    virtual void CheckNotifications() = 0;
};

class TMessageQueue {
public:
    // Notices that may wait at once; a post beyond is dropped. The one steady
    // producer, the streaming thread, collapses its notices, so only an owner
    // that stops calling in comes near it.
    static constexpr std::size_t Capacity = 1024;

    TMessageQueue();
    ~TMessageQueue();
    TMessageQueue(const TMessageQueue&) = delete;
    TMessageQueue& operator=(const TMessageQueue&) = delete;

    // Asks every notification source, then runs the messages posted so far and
    // those they post in turn on this thread. Runs on the owning thread only.
    void ProcessMessages();
    // eventfd that is readable while messages are pending.
    int EventFd() const { return eventFd_; }

private:
    friend class TMessageWindow;
    friend class TNotificationRegistration;
    struct TWindowState;
    struct TEntry {
        std::weak_ptr<TWindowState> window;
        std::uint32_t message;
        std::uintptr_t param;
    };
    bool Post(std::weak_ptr<TWindowState> window, std::uint32_t message, std::uintptr_t param, bool collapse);
    void AddSource(const std::shared_ptr<INotificationSource*>& source);
    void SignalPendingLocked();

    std::mutex lock_;
    std::deque<TEntry> pending_;
    // Posted by the pumping thread while it runs notices: they belong to the
    // pump under way.
    std::deque<TEntry> followUps_;
    std::thread::id pumping_;
    std::vector<std::weak_ptr<INotificationSource*>> sources_;
    int eventFd_ = -1;
};

// A hidden window: a message procedure bound to a queue. Messages posted to a
// window that is destroyed before they run are dropped.
class TMessageWindow {
public:
    using TWindowProc = std::function<void(std::uint32_t message, std::uintptr_t param)>;
    TMessageWindow(std::shared_ptr<TMessageQueue> queue, TWindowProc proc);
    ~TMessageWindow();
    TMessageWindow(const TMessageWindow&) = delete;
    TMessageWindow& operator=(const TMessageWindow&) = delete;

    // Thread-safe. False when the queue was full and the message was dropped.
    bool Post(std::uint32_t message, std::uintptr_t param = 0);
    // As Post, but nothing is added while the same message with the same
    // parameter still waits for this window: it stands for both.
    bool PostCollapsing(std::uint32_t message, std::uintptr_t param = 0);
    TMessageQueue& Queue() const { return *queue_; }
    const std::shared_ptr<TMessageQueue>& SharedQueue() const { return queue_; }

private:
    std::shared_ptr<TMessageQueue> queue_;
    std::shared_ptr<TMessageQueue::TWindowState> state_;
};

// Keeps a notification source registered with a queue for its lifetime.
class TNotificationRegistration {
public:
    TNotificationRegistration(TMessageQueue& queue, INotificationSource& source);
    ~TNotificationRegistration() = default;
    TNotificationRegistration(const TNotificationRegistration&) = delete;
    TNotificationRegistration& operator=(const TNotificationRegistration&) = delete;

private:
    std::shared_ptr<INotificationSource*> entry_;
};

}  // namespace qv7
