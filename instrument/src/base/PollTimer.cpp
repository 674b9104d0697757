#include "base/PollTimer.h"

namespace qv7 {

TPollTimer::TPollTimer(std::shared_ptr<TMessageQueue> queue, std::shared_ptr<IClock> clock, int intervalMs,
                       std::function<void()> handler)
    : clock_(std::move(clock)), intervalMs_(intervalMs), handler_(std::move(handler)),
      window_(queue, [this](std::uint32_t m, std::uintptr_t p) { WindowProc(m, p); }), registration_(*queue, *this)
{
}

TPollTimer::~TPollTimer() = default;

void TPollTimer::SetEnabled(bool on)
{
    enabled_ = on;
    posted_ = false;
    if (on)
        due_ = clock_->NowMs() + static_cast<std::uint64_t>(intervalMs_);
}

void TPollTimer::CheckNotifications()
{
    // One tick at a time, as a window timer coalesces its messages.
    if (enabled_ && !posted_ && clock_->NowMs() >= due_) {
        posted_ = window_.Post(WM_TIMER);  // a full queue: tried again next time
    }
}

void TPollTimer::WindowProc(std::uint32_t message, std::uintptr_t)
{
    if (message != WM_TIMER || !enabled_ || !posted_)
        return;
    posted_ = false;
    due_ = clock_->NowMs() + static_cast<std::uint64_t>(intervalMs_);
    if (handler_)
        handler_();
}

}  // namespace qv7
