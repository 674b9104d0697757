#include "tracer/core/MeasurementCycle.h"

#include "tracer/core/KeyedTexts.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"
#include "platform/Wait.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace gx514 {

namespace {

// The bisection ends once the gate-voltage interval is narrower than this, V.
constexpr double GateResolution = 0.01;
constexpr double GateMaximum = 20;
// A collector voltage above this share of the measuring range ends an output series.
constexpr double RangeShare = 0.99;

}  // namespace

TShotResult ShotResultOf(const TSchuss& shot, bool readAnswer)
{
    TShotResult r;
    const bool indexInside = shot.MeasureIndex >= 0 && shot.MeasureIndex < shot.Points &&
                             std::size_t(shot.MeasureIndex) < shot.VoltageData.size();
    r.Valid = readAnswer && indexInside && std::isfinite(shot.Voltage) && std::isfinite(shot.Current) &&
              std::isfinite(shot.GateVoltage);
    r.VoltageOverflow = shot.VoltageOverflow;
    r.CurrentOverflow = shot.CurrentOverflow;
    r.Voltage = shot.Voltage;
    r.Current = shot.Current;
    r.GateVoltage = shot.GateVoltage;
    r.VoltageAtIndex = indexInside ? shot.VoltageData[std::size_t(shot.MeasureIndex)] : shot.Voltage;
    return r;
}

TMeasurementCycle::TMeasurementCycle(TCycleLink& link, TCycleHooks hooks, TCycleLimits limits)
    : link_(link), hooks_(std::move(hooks)), limits_(limits)
{
    progtimer_.SetInterval(200);
    progtimer_.OnTimer = [this] { ProgtimerTimer(); };
    recordTimer_.OnTimer = [this] { RecordTimedOut(); };
}

TMeasurementCycle::TSettling::~TSettling()
{
    if (--cycle_.settling_ == 0 && std::uncaught_exceptions() == 0)
        cycle_.ShowSettledMessages();
}

void TMeasurementCycle::Tell(bool error, const QString& text)
{
    messages_.push_back({error, text});
}

void TMeasurementCycle::ShowSettledMessages()
{
    // A key the message window lets in may act on the cycle and tell more;
    // this loop shows those too, in order, once it has settled again.
    if (showing_)
        return;
    const TScopedFlag showing(showing_);
    while (!messages_.empty()) {
        const TMessage m = messages_.front();
        messages_.erase(messages_.begin());
        const auto& show = m.Error ? hooks_.ShowError : hooks_.ShowInfo;
        if (show)
            show(m.Text);
    }
}

bool TMeasurementCycle::Ask(const std::function<bool()>& question)
{
    ++questionsOpen_;
    struct TAnswered {
        int& open;
        ~TAnswered() { --open; }
    } answered{questionsOpen_};
    return question();
}

void TMeasurementCycle::EndSeries()
{
    seriesRunning_ = false;
    clearAtFirstRecord_ = false;
    progtimer_.SetEnabled(false);
}

void TMeasurementCycle::AbandonShot(const QString& text)
{
    EndSeries();
    if (!text.isEmpty())
        Tell(true, text);
}

void TMeasurementCycle::RecordTimedOut()
{
    const TSettling settling(*this);
    recordTimer_.SetEnabled(false);
    if (zv::ProgramTerminating)
        return;
    // The device refused the shot or the oscilloscope never saw it; a series
    // would wait for ever for a record that does not come. A manual shot has
    // no series to end.
    AbandonShot(zv::Translate(seriesRunning_
                                  ? QStringLiteral("Keine Aufnahme vom Oszilloskop, Messreihe abgebrochen")
                                  : QStringLiteral("Keine Aufnahme vom Oszilloskop, Schuss nicht aufgezeichnet")));
}

void TMeasurementCycle::Debug(const QString& text) const
{
    if (hooks_.DebugLog)
        hooks_.DebugLog(text);
}

void TMeasurementCycle::SendPulse(const TPulseState& pulse, const TSeriesEdits& edits)
{
    link_.SetPulse(pulse);
    // Cleared first: a refusal or a lost line while this goes out sets it again.
    parametersNotTaken_ = false;
    hooks_.SendDeviceCommand(PulseCommandFor(pulse, edits.Pulse));
}

void TMeasurementCycle::StopSeries(const QString& text)
{
    const TSettling settling(*this);
    EndSeries();
    Tell(false, text);
}

bool TMeasurementCycle::ParametersNotTaken()
{
    // An entry point of its own (the link calls it from a reply or a lost
    // line): whatever the cycle tells shows once its state is settled.
    const TSettling settling(*this);
    parametersNotTaken_ = true;
    if (!seriesRunning_)
        return false;
    EndSeries();
    return true;
}

void TMeasurementCycle::Stop()
{
    progtimer_.SetEnabled(false);
    recordTimer_.SetEnabled(false);
}

void TMeasurementCycle::StartValueChanged()
{
    progtimer_.SetEnabled(false);
}

void TMeasurementCycle::StartStop()
{
    const TSettling settling(*this);
    if (hooks_.EnsurePortOpen)
        hooks_.EnsurePortOpen();
    if (!link_.CalibrationReceived())
        return;
    const TOperatingMode mode = hooks_.OperatingMode();
    const TSeriesEdits e = hooks_.Edits();

    if (mode == TOperatingMode::Manual) {
        platform::WaitMs(limits_.BeforeManualShotMs);
        // Taken after the wait: a "P" sent while it pumped events has set the values.
        TPulseState p = link_.Pulse();
        p.LoadCurrentTenths = RoundTenths(e.Pulse.LastStrom);
        p.GateVoltageHundredths = RoundHundredths(e.Pulse.GateSpannung);
        SendPulse(p, e);
        FireShot();
        return;
    }
    if (seriesRunning_) {
        EndSeries();
        return;
    }
    clearAtFirstRecord_ = e.LoeschenBeimStart;
    TPulseState p = link_.Pulse();
    p.StepIndex = 0;
    if (mode == TOperatingMode::Output) {
        p.LoadCurrentTenths = RoundTenths(e.Pulse.StartwertA);
        p.MaxCurrentTenths = RoundTenths(e.MaxStromA);
        p.GateVoltageHundredths = RoundHundredths(e.Pulse.GateSpannung);
        nextStepNotArmed_ = false;
    } else {
        kept_.reset();
        p.GateLow = 0;
        p.GateHigh = GateMaximum;
        p.GateMid = GateMaximum / 2;
        p.LoadCurrentTenths = RoundTenths(e.Pulse.StartwertT);
        p.MaxCurrentTenths = RoundTenths(e.MaxStromT);
        nextStepNotArmed_ = false;
        Debug(QStringLiteral("Vge   = ") + zv::FloatToStrDec(p.GateMid, 3) + QStringLiteral(" V"));
        p.GateVoltageHundredths = RoundHundredths(p.GateMid);
    }
    SendPulse(p, e);
    seriesRunning_ = true;
    progtimer_.SetEnabled(true);
}

void TMeasurementCycle::FireShot()
{
    // Declared first: the shot sequence is no longer busy when its messages show.
    const TSettling settling(*this);
    if (fireShotBusy_)
        return;
    TScopedFlag busy(fireShotBusy_);
    // The link has told of a lost line already; anything else is told here.
    const auto abandonUnlessLost = [this](const QString& text) {
        AbandonShot(link_.LineLost() ? QString() : zv::Translate(text));
    };

    // The device answers "G" with its parameters; without an answer no shot
    // goes out, and the series must not wait for a record that never comes.
    link_.ExpectParameterReply();
    if (!hooks_.SendDeviceCommand(QString::fromLatin1(CmdGetParameters))) {
        abandonUnlessLost(QStringLiteral("Keine Verbindung zum GX 514, kein Schuss ausgelöst"));
        return;
    }
    const bool answered = platform::WaitUntil([this] { return link_.ParametersReceived(); }, limits_.ParameterReplyMs,
                                              [] { return zv::ProgramTerminating.load(); });
    if (zv::ProgramTerminating)
        return;
    if (!answered) {
        abandonUnlessLost(QStringLiteral("Keine Antwort vom GX 514, kein Schuss ausgelöst"));
        return;
    }
    // "S" would fire with whatever the device holds: after a refusal its
    // previous values, after a restart its power-on values.
    if (parametersNotTaken_) {
        AbandonShot(QString());
        return;
    }
    // A pulse fired into an acquisition that is not armed is lost unrecorded.
    if (!hooks_.ApplyRangesAndArm()) {
        AbandonShot(zv::Translate(QStringLiteral("Aufnahme nicht gestartet, kein Schuss ausgelöst")));
        return;
    }
    if (!hooks_.SendDeviceCommand(QString::fromLatin1(CmdShot))) {
        abandonUnlessLost(QStringLiteral("Keine Verbindung zum GX 514, kein Schuss ausgelöst"));
        return;
    }
    // A long span recorded at a low frequency takes seconds after the pulse.
    const double recordMs = hooks_.ArmedRecordMs ? hooks_.ArmedRecordMs() : 0;
    const double waitMs = std::max<double>(limits_.RecordMs, std::ceil(recordMs) + limits_.RecordMarginMs);
    recordTimer_.SetInterval(int(std::min<double>(waitMs, std::numeric_limits<int>::max())));
    recordTimer_.SetEnabled(true);
}

void TMeasurementCycle::FetchFailed()
{
    const TSettling settling(*this);
    recordTimer_.SetEnabled(false);
    Debug(QStringLiteral("ADC_GetDataCh failed"));
    AbandonShot(zv::Translate(QStringLiteral("Aufnahme nicht gelesen, Schuss nicht ausgewertet")));
    hooks_.ApplyRangesAndArm();
}

void TMeasurementCycle::RecordRead(const TShotResult& shot)
{
    const TSettling settling(*this);
    recordTimer_.SetEnabled(false);
    const TOperatingMode mode = hooks_.OperatingMode();
    // Only a record of the series that asked for the clearing consumes it.
    const bool seriesRecord = seriesRunning_ && mode != TOperatingMode::Manual;
    if (seriesRecord && std::exchange(clearAtFirstRecord_, false) && shot.Valid && hooks_.ClearShot)
        hooks_.ClearShot();
    if (!shot.Valid) {
        // Without a measuring point there is nothing to evaluate: a point
        // taken from it would be wrong, and a bisection would steer by it.
        // The record is still shown: its waveform tells the operator why the
        // window held no point, and the views then show the record the
        // message speaks of.
        if (hooks_.DrawShot)
            hooks_.DrawShot();
        Debug(QStringLiteral("Schuss ohne Messpunkt"));
        if (mode == TOperatingMode::Manual) {
            Tell(true, zv::Translate(QStringLiteral("Schuss ohne Messpunkt")));
            hooks_.ApplyRangesAndArm();
        } else if (seriesRunning_) {
            StopSeries(zv::Translate(QStringLiteral("! Messreihe abgebrochen !<BR>Schuss ohne Messpunkt")));
        }
        return;
    }
    Debug(QStringLiteral("VGate = ") + zv::FloatToStrDec(shot.GateVoltage, 3) + QStringLiteral("V  Vce = ") +
          zv::FloatToStrDec(shot.Voltage, 3) + QStringLiteral("V  Ic = ") + zv::FloatToStrDec(shot.Current, 1) +
          QStringLiteral("A"));

    const bool overflow = shot.VoltageOverflow || shot.CurrentOverflow;
    if (mode != TOperatingMode::Transfer && overflow) {
        if (hooks_.DrawShot)
            hooks_.DrawShot();
        StopSeries(zv::Translate(QStringLiteral("Messabbruch wegen Overflow")));
        PrepareNextStep(shot);
        return;
    }
    if (hooks_.DrawShot)
        hooks_.DrawShot();
    if (mode != TOperatingMode::Transfer && hooks_.AppendPoint)
        hooks_.AppendPoint(shot.Voltage, shot.Current);
    if (hooks_.ShowOperatingPoint)
        hooks_.ShowOperatingPoint(shot);

    const TSeriesEdits e = hooks_.Edits();
    const auto maximumReached = [](const QString& text) {
        return zv::Translate(QStringLiteral("! Messreihe beendet !<BR>Maximalstrom ")) + text +
               zv::Translate(QStringLiteral(" A erreicht."));
    };
    if (mode == TOperatingMode::Output) {
        if (shot.VoltageAtIndex > RangeShare * e.VoltageFullRange)
            StopSeries(zv::Translate(QStringLiteral("! Messreihe beendet !<BR>VF > Messbereich")));
        else if (shot.Current >= e.MaxStromA)
            StopSeries(maximumReached(e.MaxStromAText));
    } else if (mode == TOperatingMode::Transfer && e.TransferAbbrechenStrom && shot.Current >= e.MaxStromT) {
        StopSeries(maximumReached(e.MaxStromTText));
        Debug(QStringLiteral("Abbruch A erreicht"));
    }
    PrepareNextStep(shot);
}

void TMeasurementCycle::PrepareNextStep(const TShotResult& shot)
{
    const TSettling settling(*this);
    // A series the evaluation of this shot ended (or the operator stopped)
    // has had its one message: the steps below still prepare the next pulse
    // but never end it a second time.
    const bool running = seriesRunning_;
    const auto stop = [&](const QString& text) {
        if (running)
            StopSeries(text);
    };
    nextStepNotArmed_ = true;
    if (hooks_.EnsurePortOpen)
        hooks_.EnsurePortOpen();
    const TOperatingMode mode = hooks_.OperatingMode();
    if (mode == TOperatingMode::Manual) {
        hooks_.ApplyRangesAndArm();
        return;
    }
    const TSeriesEdits e = hooks_.Edits();
    TPulseState p = link_.Pulse();
    if (mode == TOperatingMode::Output) {
        if (e.AutoincA) {
            ++p.StepIndex;
            p.LoadCurrentTenths = RoundTenths(e.IncwertA * p.StepIndex + e.Pulse.StartwertA);
        } else {
            p.LoadCurrentTenths = RoundTenths(e.Pulse.StartwertA);
        }
        p.GateVoltageHundredths = RoundHundredths(e.Pulse.GateSpannung);
    } else {
        if (shot.Voltage <= e.TargetVoltage) {
            kept_ = TKeptPoint{shot.GateVoltage, shot.Voltage, shot.Current};
        }
        if (p.GateHigh - p.GateLow >= GateResolution) {
            if (shot.Voltage >= e.TargetVoltage)
                p.GateLow = p.GateMid;
            else
                p.GateHigh = p.GateMid;
            p.GateMid = (p.GateLow + p.GateHigh) / 2;
        } else if (kept_) {
            if (hooks_.AppendPoint)
                hooks_.AppendPoint(kept_->GateVoltage, kept_->Current);
            kept_.reset();
            ++p.StepIndex;
            // GateMid stays: the next current starts at the gate voltage just found.
            p.GateLow = 0;
            p.GateHigh = GateMaximum;
        } else {
            stop(TranslateKeyed(QStringLiteral("Abbruch_Meldung1")));
        }
        p.LoadCurrentTenths = RoundTenths(e.IncwertT * p.StepIndex + e.Pulse.StartwertT);
        Debug(QStringLiteral("Vge = ") + zv::FloatToStrDec(p.GateMid, 3) + QStringLiteral(" V"));
        p.GateVoltageHundredths = RoundHundredths(p.GateMid);
    }
    // Kept also when it goes out no more: it is where the series stopped.
    link_.SetPulse(p);
    if (p.LoadCurrentTenths > p.MaxCurrentTenths) {
        stop(zv::Translate(
            QStringLiteral("! Messreihe abgebrochen !<BR>Maximalstrom würde beim<BR>nächsten Impuls überschritten")));
        return;
    }
    // A series this shot ended still gets its next "P", but no step.
    if (seriesRunning_)
        progtimer_.SetEnabled(true);
    nextStepNotArmed_ = false;
    SendPulse(p, e);
    platform::WaitMs(limits_.AfterParametersMs);
}

void TMeasurementCycle::ProgtimerTimer()
{
    // An open question holds the series as the pause does.
    if (paused_ || questionsOpen_ > 0 || !link_.CalibrationReceived() || zv::ProgramTerminating)
        return;
    const TSettling settling(*this);
    if (nextStepNotArmed_)
        EndSeries();
    progtimer_.SetEnabled(false);
    if (seriesRunning_)
        FireShot();
}

}  // namespace gx514
