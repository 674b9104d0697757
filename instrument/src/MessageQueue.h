#pragma once
// The hidden windows and posted messages of the library: a queue that belongs
// to the thread that created the instrument. Notices (device removal, later the
// streaming records) are posted to it from any thread and run when the owning
// thread pumps it, which the exports do on entry.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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
    TMessageQueue();
    ~TMessageQueue();
    TMessageQueue(const TMessageQueue&) = delete;
    TMessageQueue& operator=(const TMessageQueue&) = delete;

    // Asks every notification source, then runs the messages posted so far and
    // those they post in turn. Runs on the owning thread only.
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
    void Post(std::weak_ptr<TWindowState> window, std::uint32_t message, std::uintptr_t param);
    void AddSource(const std::shared_ptr<INotificationSource*>& source);

    std::mutex lock_;
    std::deque<TEntry> pending_;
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

    // Thread-safe.
    void Post(std::uint32_t message, std::uintptr_t param = 0);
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

} // namespace qv7
