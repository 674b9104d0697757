/*
 * Real clock that blocks the calling thread and reads a monotonic millisecond count, shared as one
 * process-wide instance.
 */
#include "base/Clock.h"

#include <thread>

namespace qv7 {

void TSystemClock::SleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint64_t TSystemClock::NowMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::shared_ptr<IClock> SystemClock()
{
    // Built once, so every caller shares it.
    static const std::shared_ptr<IClock> clock = std::make_shared<TSystemClock>();
    return clock;
}

}  // namespace qv7
