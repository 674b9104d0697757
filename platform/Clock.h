#pragma once
// Time as the waits and timers see it. Production code uses the system's
// monotonic clock; tests install a VirtualClock, on which sleeping advances
// virtual time and runs the timers that fall due.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Clock {
public:
    virtual ~Clock();
    virtual std::int64_t NowMicroseconds() = 0;  // monotonic
    virtual void SleepMicroseconds(std::int64_t us) = 0;
};

// steady_clock and this_thread::sleep_for.
Clock& SystemClock();

// The clock the waits and timers use; SetCurrentClock(nullptr) restores the
// system clock. Swap it only while no wait or timer is running.
Clock& CurrentClock();
void SetCurrentClock(Clock* clock);

// Installs a clock for a scope and restores the previous one afterwards.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

class VirtualClock : public Clock {
    struct State;

public:
    // A callback registered with CallAt. Cancelling is harmless after it ran or
    // after the clock is gone.
    class Registration {
    public:
        Registration() = default;
        void Cancel();
        bool Pending() const;

    private:
        friend class VirtualClock;
        Registration(std::weak_ptr<State> state, std::uint64_t id);
        std::weak_ptr<State> state_;
        std::uint64_t id_ = 0;
    };

    explicit VirtualClock(std::int64_t startMicroseconds = 0);
    ~VirtualClock() override;  // also removes itself as the current clock

    std::int64_t NowMicroseconds() override;
    void SleepMicroseconds(std::int64_t us) override;  // same as Advance

    // Moves time forward by `us` (nothing for us <= 0). Every callback that
    // falls due on the way runs on the calling thread, in order of due time
    // (then of registration), with the clock standing at its due time; a
    // callback may register further callbacks, which run in the same Advance
    // when they fall due before its end.
    void Advance(std::int64_t us);

    // Runs `callback` once the clock reaches `dueMicroseconds`.
    Registration CallAt(std::int64_t dueMicroseconds, std::function<void()> callback);
    // Number of callbacks not yet run or cancelled.
    std::size_t PendingCallbacks() const;

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
