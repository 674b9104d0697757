#include "device/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace qv7 {

namespace {

constexpr int RaisedNice = -10;

// The nice value of one thread: Linux keeps it per thread, addressed by the
// thread id.
id_t ThreadId()
{
    return static_cast<id_t>(::syscall(SYS_gettid));
}

}  // namespace

std::function<void()> TSystemThreadPriority::RaiseCurrentThread()
{
    const id_t tid = ThreadId();
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0 || nice <= RaisedNice || ::setpriority(PRIO_PROCESS, tid, RaisedNice) != 0)
        return [] {};
    return [tid, nice] { ::setpriority(PRIO_PROCESS, tid, nice); };
}

std::shared_ptr<IThreadPriority> SystemThreadPriority()
{
    static const auto priority = std::make_shared<TSystemThreadPriority>();
    return priority;
}

}  // namespace qv7
