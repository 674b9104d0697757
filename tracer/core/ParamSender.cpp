/*
 * Delays the parameter send. Editchange restarts the delay unless a device reply is updating the
 * edits. When the delay runs out, the timer stops and the send and the settings write follow in
 * that order. The pulse settings are read and written through a TMainSettings that starts from the
 * given edits.
 */
#include "tracer/core/ParamSender.h"
#include "tracer/core/MainSettings.h"

namespace gx514 {

TParamSender::TParamSender(std::function<bool()> updatingFromDevice, std::function<void()> sendPulseParameters,
                           std::function<void()> writeSettings)
    : updatingFromDevice_(std::move(updatingFromDevice)), send_(std::move(sendPulseParameters)),
      write_(std::move(writeSettings))
{
    timer_.SetInterval(500);
    timer_.OnTimer = [this] { ParamTimerTimer(); };
}

void TParamSender::Editchange()
{
    // Disabling before re-enabling pushes the send back by the full interval on each edit.
    timer_.SetEnabled(false);
    if (!updatingFromDevice_())
        timer_.SetEnabled(true);
}

void TParamSender::ParamTimerTimer()
{
    timer_.SetEnabled(false);
    // A device update that began after the edit was made cancels the send.
    if (updatingFromDevice_())
        return;
    if (send_)
        send_();
    if (write_)
        write_();
}

TPulseEdits ReadPulseSettings(const TPulseEdits& designed)
{
    TMainSettings s;
    s.Pulse = designed;
    ReadKeys(s, TKeyGroup::Pulse, TKeyGroup::Pulse);
    return s.Pulse;
}

void WritePulseSettings(const TPulseEdits& edits)
{
    TMainSettings s;
    s.Pulse = edits;
    WriteKeys(s, WithPulse);
}

}  // namespace gx514
