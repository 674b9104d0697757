#pragma once
// The streaming thread's priority. The stream must be read as fast as the
// instrument sends it, so the thread raises its own priority for the run:
// real-time scheduling where the process may use it, else a better nice
// value, else nothing. Not being permitted is never an error.

#include <functional>
#include <memory>
#include <utility>

namespace qv7 {

class IThreadPriority {
public:
    virtual ~IThreadPriority() = default;
    // Raises the calling thread as far as permitted and answers what puts it
    // back; that must run on the same thread.
    virtual std::function<void()> RaiseCurrentThread() = 0;
};

// SCHED_FIFO at its lowest priority (still above every normal thread), or a
// nice value of -10 when real-time scheduling is refused.
class TSystemThreadPriority final : public IThreadPriority {
public:
    std::function<void()> RaiseCurrentThread() override;
};

std::shared_ptr<IThreadPriority> SystemThreadPriority();

// Raises on construction, puts back on destruction or at Restore, once.
class TRaisedPriority {
public:
    explicit TRaisedPriority(IThreadPriority& priority) : restore_(priority.RaiseCurrentThread()) {}
    ~TRaisedPriority() { Restore(); }
    TRaisedPriority(const TRaisedPriority&) = delete;
    TRaisedPriority& operator=(const TRaisedPriority&) = delete;
    void Restore()
    {
        if (auto r = std::exchange(restore_, nullptr))
            r();
    }

private:
    std::function<void()> restore_;
};

}  // namespace qv7
