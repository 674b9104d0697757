#pragma once
// Every pause of the library goes through this interface so that tests run on
// virtual time.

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
class TVirtualClock final : public IClock {
public:
    void SleepMs(int ms) override
    {
        if (ms > 0)
            now_ += static_cast<std::uint64_t>(ms);
        slept_ += static_cast<std::uint64_t>(ms > 0 ? ms : 0);
        ++sleeps_;
    }
    std::uint64_t NowMs() override { return now_; }
    std::uint64_t TotalSleptMs() const { return slept_; }
    int SleepCount() const { return sleeps_; }

private:
    std::uint64_t now_ = 0;
    std::uint64_t slept_ = 0;
    int sleeps_ = 0;
};

std::shared_ptr<IClock> SystemClock();

} // namespace qv7
