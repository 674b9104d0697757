#pragma once
// A window timer on the queue of the thread that owns the instrument: when the
// owning thread pumps the queue and the interval has passed since the timer
// was switched on, the handler runs there. Time comes from the clock
// interface. A tick runs one handler; the handler decides whether the timer
// goes on again (the next tick is then one interval after that).

#include "base/Clock.h"
#include "base/MessageQueue.h"

#include <functional>
#include <memory>

namespace qv7 {

constexpr std::uint32_t WM_TIMER = 0x0113;

class TPollTimer final : private INotificationSource {
public:
    TPollTimer(std::shared_ptr<TMessageQueue> queue, std::shared_ptr<IClock> clock, int intervalMs,
               std::function<void()> handler);
    ~TPollTimer() override;
    TPollTimer(const TPollTimer&) = delete;
    TPollTimer& operator=(const TPollTimer&) = delete;

    bool Enabled() const { return enabled_; }
    // Switching on starts the interval anew; switching off drops a tick that
    // is due but has not run.
    void SetEnabled(bool on);
    int IntervalMs() const { return intervalMs_; }

private:
    void CheckNotifications() override;
    void WindowProc(std::uint32_t message, std::uintptr_t param);

    std::shared_ptr<IClock> clock_;
    int intervalMs_;
    std::function<void()> handler_;
    bool enabled_ = false;
    bool posted_ = false;
    std::uint64_t due_ = 0;
    TMessageWindow window_;
    TNotificationRegistration registration_;
};

}  // namespace qv7
