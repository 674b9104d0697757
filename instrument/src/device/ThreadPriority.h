#pragma once
// The streaming thread's priority. The stream must be read as fast as the
// instrument sends it, so the thread raises its own priority for the run with
// a better nice value where permitted, else not at all. Not being permitted
// is never an error. Never real-time scheduling: the library runs inside
// someone else's process, and a real-time thread that keeps its CPU starves
// every normal thread there, also one that holds a lock the whole process
// shares (the dynamic loader's, the allocator's), so that the process hangs.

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

// A nice value of -10; the scheduling policy stays as it was.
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
