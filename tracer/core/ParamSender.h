#pragma once
// The delayed parameter send: each change of a parameter edit restarts the
// delay, and only when it runs out are the parameters sent and stored, so a
// burst of edits gives one "P" command and one write of the settings.

#include "tracer/core/DeviceProtocol.h"

#include "platform/ThreadedTimer.h"

#include <functional>
#include <utility>

namespace gx514 {

class TParamSender {
public:
    // `updatingFromDevice` asks the link: changes a device reply makes to the
    // edits schedule nothing.
    TParamSender(std::function<bool()> updatingFromDevice, std::function<void()> sendPulseParameters = {},
                 std::function<void()> writeSettings = {});
    // The main window's, once it is made; none again when it ends.
    void SetActions(std::function<void()> sendPulseParameters, std::function<void()> writeSettings)
    {
        send_ = std::move(sendPulseParameters);
        write_ = std::move(writeSettings);
    }

    // Betriebsart/Verstelldelay, ms.
    void SetDelay(int ms) { timer_.SetInterval(ms); }
    bool Pending() const { return timer_.Enabled(); }

    // OnChange of the five parameter edits.
    void Editchange();
    // OnTimer of the delay.
    void ParamTimerTimer();

private:
    std::function<bool()> updatingFromDevice_;
    std::function<void()> send_;
    std::function<void()> write_;
    platform::TThreadedTimer timer_;
};

// Section Betriebsart: the parameter edits as stored. The load current keeps
// its tenths (one decimal), so a stored 12.5 A comes back as 12.5 A.
TPulseEdits ReadPulseSettings(const TPulseEdits& designed);
void WritePulseSettings(const TPulseEdits& edits);

}  // namespace gx514
