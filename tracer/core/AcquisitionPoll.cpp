#include "tracer/core/AcquisitionPoll.h"

#include "applib/ZVInit.h"
#include "applib/ZVLib_Translator.h"

#include <exception>
#include <memory>

namespace gx514 {

TAcquisitionPoll::TAcquisitionPoll(TMeasurementCycle& cycle, TShotRecords& shots, TPollHooks hooks)
    : cycle_(cycle), shots_(shots), hooks_(std::move(hooks))
{
    timer_.SetInterval(IntervalMs);
    timer_.OnTimer = [this] { Poll(); };
}

void TAcquisitionPoll::Stop()
{
    timer_.SetEnabled(false);
    timer_.OnTimer = nullptr;
}

void TAcquisitionPoll::InstrumentLost()
{
    scopeLost_ = true;
    // Told once; the next arming opens the instrument again.
    if (hooks_.ShowError)
        hooks_.ShowError(zv::Translate(QStringLiteral("Verbindung zum Oszilloskop unterbrochen")));
}

void TAcquisitionPoll::Poll()
{
    if (zv::ProgramTerminating)
        return;
    const int state = hooks_.InstrumentState();
    hooks_.ShowDeviceStatus(state);
    if (hooks_.InstrumentPresent() && (state == StateNoInstrument) != scopeLost_) {
        if (state == StateNoInstrument)
            InstrumentLost();
        else
            scopeLost_ = false;
    }
    if (state != StateDataReady)
        return;

    // The poll rests while the record is evaluated: the evaluation waits for
    // the device and pumps events. It runs again afterwards, also after an
    // exception, unless the program ends meanwhile.
    timer_.SetEnabled(false);
    struct TResume {
        platform::TThreadedTimer& timer;
        ~TResume()
        {
            if (!zv::ProgramTerminating)
                timer.SetEnabled(true);
        }
    } resume{timer_};
    try {
        TakeRecord();
    } catch (const std::exception& e) {
        if (hooks_.DebugLog)
            hooks_.DebugLog(QString::fromUtf8(e.what()));
    }
}

void TAcquisitionPoll::TakeRecord()
{
    if (hooks_.RecordComplete)
        hooks_.RecordComplete();
    const std::shared_ptr<TSchuss> shot = shots_.Free();
    const TReadOutcome outcome = hooks_.ReadShot(*shot);
    switch (outcome) {
    case TReadOutcome::Read:
    case TReadOutcome::NoPoint:
        shots_.SetLast(shot);
        cycle_.RecordRead(ShotResultOf(*shot, outcome == TReadOutcome::Read));
        return;
    case TReadOutcome::FetchFailed:
        // The free record may hold an older shot's data: it is never shown.
        cycle_.FetchFailed();
        return;
    case TReadOutcome::InstrumentLost:
        cycle_.FetchFailed();
        if (!scopeLost_)
            InstrumentLost();
        return;
    }
}

}  // namespace gx514
