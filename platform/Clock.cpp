/*
 * Supplies the clock that waits and timers read: a process-wide atomic pointer selects an
 * installed clock, falling back to a function-local steady-clock instance when it is null.
 * VirtualClock keeps its time and timer queue in a shared State guarded by one mutex.
 * Registrations hold only a weak pointer to that State, so they can outlive the clock. Advance
 * takes due callbacks one at a time and runs each with the mutex released, so a callback may call
 * CallAt, Cancel or NowMicroseconds without deadlocking.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace platform {

namespace {

class SteadyClock final : public Clock {
public:
    std::int64_t NowMicroseconds() override
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepMicroseconds(std::int64_t us) override
    {
        // Zero or negative durations return at once without sleeping.
        if (us > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
};

// Null selects the system clock; the release store in SetCurrentClock pairs with the acquire loads
// here.
std::atomic<Clock*> currentClock{nullptr};

}  // namespace

Clock::~Clock() = default;

Clock& SystemClock()
{
    static SteadyClock clock;
    return clock;
}

Clock& CurrentClock()
{
    Clock* c = currentClock.load(std::memory_order_acquire);
    return c ? *c : SystemClock();
}

void SetCurrentClock(Clock* clock)
{
    currentClock.store(clock, std::memory_order_release);
}

// Saves the raw pointer, not CurrentClock(), so a null (system clock) setting is restored as null.
ScopedClock::ScopedClock(Clock& clock) : previous_(currentClock.load(std::memory_order_acquire))
{
    SetCurrentClock(&clock);
}

ScopedClock::~ScopedClock()
{
    SetCurrentClock(previous_);
}

struct VirtualClock::State {
    std::mutex mutex;
    std::int64_t now = 0;
    std::uint64_t nextId = 1;
    // Ordered by due time, then by registration (ids only grow).
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> queue;
    // Gives Cancel the due time it needs to rebuild the queue key; an id absent here has already
    // run or been cancelled.
    std::unordered_map<std::uint64_t, std::int64_t> dueById;
};

VirtualClock::Registration::Registration(std::weak_ptr<State> state, std::uint64_t id)
    : state_(std::move(state)), id_(id)
{
}

void VirtualClock::Registration::Cancel()
{
    const auto state = state_.lock();
    if (!state)
        return;
    // Destroying the callback's captures may call back into this clock, whose mutex is not
    // recursive.
    std::function<void()> dropped;  // destroyed outside the lock
    {
        std::lock_guard lock(state->mutex);
        const auto it = state->dueById.find(id_);
        if (it == state->dueById.end())
            return;
        const auto q = state->queue.find({it->second, id_});
        if (q != state->queue.end()) {
            dropped = std::move(q->second);
            state->queue.erase(q);
        }
        state->dueById.erase(it);
    }
}

bool VirtualClock::Registration::Pending() const
{
    const auto state = state_.lock();
    if (!state)
        return false;
    std::lock_guard lock(state->mutex);
    return state->dueById.count(id_) != 0;
}

VirtualClock::VirtualClock(std::int64_t startMicroseconds) : state_(std::make_shared<State>())
{
    state_->now = startMicroseconds;
}

VirtualClock::~VirtualClock()
{
    Clock* self = this;
    // Clears the global only if it still points here, leaving any other installed clock in place.
    currentClock.compare_exchange_strong(self, nullptr);
}

std::int64_t VirtualClock::NowMicroseconds()
{
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

void VirtualClock::SleepMicroseconds(std::int64_t us)
{
    Advance(us);
}

void VirtualClock::Advance(std::int64_t us)
{
    std::int64_t target;
    {
        std::lock_guard lock(state_->mutex);
        // Target is fixed once: with now 100, Advance(50) gives 150; a callback due at 120 that
        // registers one at 140 runs both, while one due at 160 waits.
        target = state_->now + std::max<std::int64_t>(us, 0);
    }
    for (;;) {
        std::function<void()> callback;
        {
            std::lock_guard lock(state_->mutex);
            const auto first = state_->queue.begin();
            if (first == state_->queue.end() || first->first.first > target) {
                state_->now = std::max(state_->now, target);
                return;
            }
            // The max keeps time from going backwards when a callback was registered with a due
            // time already past.
            state_->now = std::max(state_->now, first->first.first);
            state_->dueById.erase(first->first.second);
            callback = std::move(first->second);
            state_->queue.erase(first);
        }
        callback();
    }
}

VirtualClock::Registration VirtualClock::CallAt(std::int64_t dueMicroseconds, std::function<void()> callback)
{
    std::lock_guard lock(state_->mutex);
    const std::uint64_t id = state_->nextId++;
    state_->queue.emplace(std::make_pair(dueMicroseconds, id), std::move(callback));
    state_->dueById.emplace(id, dueMicroseconds);
    return Registration(state_, id);
}

std::size_t VirtualClock::PendingCallbacks() const
{
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

}  // namespace platform
