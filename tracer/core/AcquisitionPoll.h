#pragma once
// The acquisition poll: every 55 ms it asks the instrument's state and shows
// it; a finished record is read into a shot record no view holds and handed
// to the measurement cycle as one outcome. Only a record that was read
// becomes the shot the views show: one whose read fetched nothing leaves the
// shot before it in place. Runs on the GUI thread; acts through the hooks.

#include "tracer/core/MeasurementCycle.h"
#include "tracer/core/Schuss.h"
#include "tracer/core/uQV7DLL.h"

#include "platform/ThreadedTimer.h"

#include <QString>

#include <functional>
#include <utility>

namespace gx514 {

struct TPollHooks {
    std::function<int()> InstrumentState;  // GetInstrumentState
    std::function<bool()> InstrumentPresent;
    // The status LED; the state as the instrument gave it.
    std::function<void(int state)> ShowDeviceStatus;
    // A record is complete: what the chart shows is no longer what was saved.
    std::function<void()> RecordComplete;
    // Reads the finished record into `shot` (ShotBeingRead set meanwhile).
    std::function<TReadOutcome(TSchuss& shot)> ReadShot;
    std::function<void(const QString&)> ShowError;
    std::function<void(const QString&)> DebugLog;
};

class TAcquisitionPoll {
public:
    static constexpr int IntervalMs = 55;

    TAcquisitionPoll(TMeasurementCycle& cycle, TShotRecords& shots, TPollHooks hooks = {});
    // The main window's, once it is made; none again when it ends (after Stop).
    void SetHooks(TPollHooks hooks) { hooks_ = std::move(hooks); }

    void Start() { timer_.SetEnabled(true); }
    // For good: the shutdown.
    void Stop();
    bool Running() const { return timer_.Enabled(); }

    // One tick (ADCTimerTimer).
    void Poll();

private:
    void TakeRecord();
    void InstrumentLost();

    TMeasurementCycle& cycle_;
    TShotRecords& shots_;
    TPollHooks hooks_;
    // The instrument went away and has not answered since; told once.
    bool scopeLost_ = false;
    platform::TThreadedTimer timer_;
};

}  // namespace gx514
