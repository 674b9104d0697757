#include "tracer/core/ParamSender.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_INI.h"

#include <cmath>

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
    timer_.SetEnabled(false);
    if (!updatingFromDevice_())
        timer_.SetEnabled(true);
}

void TParamSender::ParamTimerTimer()
{
    timer_.SetEnabled(false);
    if (updatingFromDevice_())
        return;
    if (send_)
        send_();
    if (write_)
        write_();
}

namespace {

const QString Section = QStringLiteral("Betriebsart");

}  // namespace

TPulseEdits ReadPulseSettings(const TPulseEdits& designed)
{
    TPulseEdits e = designed;
    e.GateSpannung = zv::ReadSettingFloat(Section, QStringLiteral("Gatespannung"), designed.GateSpannung);
    e.GateStrom = zv::ReadSettingInt(Section, QStringLiteral("GateStrom"), int(designed.GateStrom));
    e.LastStrom = zv::ReadSettingFloat(Section, QStringLiteral("LastStrom"), std::trunc(designed.LastStrom));
    e.Lastdauer = zv::ReadSettingInt(Section, QStringLiteral("Lastdauer"), int(designed.Lastdauer));
    e.Messrate = zv::ReadSettingInt(Section, QStringLiteral("Messrate"), int(designed.Messrate));
    return e;
}

void WritePulseSettings(const TPulseEdits& e)
{
    zv::WriteSettingFloat(Section, QStringLiteral("Gatespannung"), 2, e.GateSpannung);
    zv::WriteSettingInt(Section, QStringLiteral("GateStrom"), int(std::trunc(e.GateStrom)));
    zv::WriteSettingFloat(Section, QStringLiteral("LastStrom"), 1, e.LastStrom);
    zv::WriteSettingInt(Section, QStringLiteral("Lastdauer"), int(std::trunc(e.Lastdauer)));
    zv::WriteSettingInt(Section, QStringLiteral("Messrate"), int(std::trunc(e.Messrate)));
}

}  // namespace gx514
