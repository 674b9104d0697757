#pragma once
// Every pause of the library goes through this interface so that tests run on
// virtual time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace qv7 {

class IClock {
public:
    virtual ~IClock() = default;
    virtual void SleepMs(int ms) = 0;
    virtual std::uint64_t NowMs() = 0;
};

class TSystemClock final : public IClock {
public:
    void SleepMs(int ms) override;
    std::uint64_t NowMs() override;
};

// A clock that never waits: sleeping advances the reported time instead.
// Shared by a test and the emulated device that serves it on its own thread,
// which both sleep on it.
class TVirtualClock final : public IClock {
public:
    void SleepMs(int ms) override
    {
        const auto step = static_cast<std::uint64_t>(ms > 0 ? ms : 0);
        now_ += step;
        slept_ += step;
        ++sleeps_;
    }
    std::uint64_t NowMs() override { return now_; }
    std::uint64_t TotalSleptMs() const { return slept_; }
    int SleepCount() const { return sleeps_; }

private:
    std::atomic<std::uint64_t> now_{0};
    std::atomic<std::uint64_t> slept_{0};
    std::atomic<int> sleeps_{0};
};

std::shared_ptr<IClock> SystemClock();

}  // namespace qv7
