#pragma once
// The measurement cycle: firing a shot, evaluating each finished record and
// stepping through an output or transfer series (the gate voltage found by
// bisection for a target collector voltage). The class decides; the main
// window acts through the hooks (commands to the device, arming the
// acquisition, the chart, the messages) and feeds it the operating point of
// every record the acquisition poll reads. Everything runs on the GUI thread.

#include "tracer/core/DeviceLink.h"
#include "tracer/core/DeviceProtocol.h"
#include "tracer/core/Schuss.h"

#include "platform/ThreadedTimer.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace gx514 {

// The edits and switches a series reads, as they stand when asked.
struct TSeriesEdits {
    TPulseEdits Pulse;  // editlaststrom, editLastdauer, EditGateStrom, EditGateSpannung, start values
    // Output characteristics.
    bool AutoincA = false;  // Autoinc_A
    double IncwertA = 10;   // EditIncwert_A
    double MaxStromA = 10;  // EditMaxStrom_A
    QString MaxStromAText = QStringLiteral("10");
    // Transfer characteristics.
    double IncwertT = 5;     // EditIncwert_T
    double MaxStromT = 400;  // EditMaxStrom_T
    QString MaxStromTText = QStringLiteral("400");
    double TargetVoltage = 1;             // EditSpannung_T, V
    bool TransferAbbrechenStrom = false;  // Charteinstellungen/Transfer_abbrechen_STrom
    bool LoeschenBeimStart = false;       // loeschenbeimstart
    double VoltageFullRange = 20;         // V, of the range MessbereichV sets
};

// What a read record gives the evaluation.
struct TShotResult {
    // The read answered true: a complete record with a point in the measuring window.
    bool Valid = false;
    bool VoltageOverflow = false;
    bool CurrentOverflow = false;
    double Voltage = 0;  // means over the measuring window
    double Current = 0;
    double GateVoltage = 0;
    double VoltageAtIndex = 0;  // the voltage array's entry at the measuring index
};

TShotResult ShotResultOf(const TSchuss& shot, bool readAnswer);

struct TCycleHooks {
    std::function<TOperatingMode()> OperatingMode;
    std::function<TSeriesEdits()> Edits;
    // "G", "S" or a "P..." command; true when it went out on the line.
    std::function<bool(const QString&)> SendDeviceCommand;
    std::function<bool()> EnsurePortOpen;
    // ApplyRangesAndArm: true when the acquisition is armed; a failure
    // writes its own debug line.
    std::function<bool()> ApplyRangesAndArm;
    // The time after the trigger of the record armed last, ms; how long the
    // record of a shot takes. Unset: the shortest wait alone.
    std::function<double()> ArmedRecordMs;
    // DrawShot and UpdateRawView of the shot just read.
    std::function<void()> DrawShot;
    // The read-outs of current, voltage and gate voltage at the measuring point.
    std::function<void(const TShotResult&)> ShowOperatingPoint;
    std::function<void(double x, double y)> AppendPoint;  // to the working characteristic
    std::function<void()> ClearShot;
    std::function<void(const QString&)> ShowInfo;
    std::function<void(const QString&)> ShowError;
    std::function<void(const QString&)> DebugLog;
};

// Time limits of the waits for the device, ms.
struct TCycleLimits {
    int ParameterReplyMs = 2000;  // the "G" reply before a shot
    // The record after "S": the pulse comes 1 ms after it; the wait is the
    // armed record's own time and the margin, never shorter than RecordMs.
    int RecordMs = 3000;
    int RecordMarginMs = 1000;
    quint16 AfterParametersMs = 10;  // pause after a "P" of a series step
    quint16 BeforeManualShotMs = 10;
};

class TMeasurementCycle {
public:
    // `link` holds the pulse state, the calibration and what the device's
    // replies told (ParametersReceived, CalibrationReceived).
    explicit TMeasurementCycle(TCycleLink& link, TCycleHooks hooks = {}, TCycleLimits limits = {});

    // The main window's, once it is made; none again when it ends.
    void SetHooks(TCycleHooks hooks) { hooks_ = std::move(hooks); }
    // For good: no step follows and no record is waited for any more (the
    // window the cycle acts through ends).
    void Stop();

    // Betriebsart/Timerdelay, ms.
    void SetStepDelay(int ms) { progtimer_.SetInterval(ms); }

    // The status LED or the Space key.
    void StartStop();
    // One shot sequence: "G" and its reply, arming, "S".
    void FireShot();
    // A record the acquisition poll found complete and read (evaluation and PrepareNextStep).
    void RecordRead(const TShotResult& shot);
    // The record of the shot could not be fetched: nothing of it is
    // evaluated, the series ends and the acquisition is armed again.
    void FetchFailed();
    void PrepareNextStep(const TShotResult& shot);
    void StopSeries(const QString& text);
    // The step timer's handler.
    void ProgtimerTimer();

    // The device does not hold the parameters last sent: it refused them, or
    // its line was lost and it may have restarted with its power-on values.
    // A running series ends here without a message (the link tells why), and
    // a shot waiting for its "G" reply is not fired: only a new "P" lets the
    // next shot go out. True when it ended a running series.
    bool ParametersNotTaken();

    // EditStartwertChange: a pending step is not fired.
    void StartValueChanged();
    // The pause key.
    void TogglePause() { paused_ = !paused_; }
    // Asks the operator a question and answers its answer. The question pumps
    // events; the step timer holds while it is open, so no pulse goes out
    // behind it.
    bool Ask(const std::function<bool()>& question);

    bool StepPending() const { return progtimer_.Enabled(); }
    // A shot was fired and its record has not been read yet.
    bool AwaitingRecord() const { return recordTimer_.Enabled(); }
    // A series started by StartStop and not ended yet (by the operator, a
    // stop condition or a failure).
    bool SeriesRunning() const { return seriesRunning_; }
    // The pause key holds the series before its next step.
    bool Paused() const { return paused_; }
    // A shot sequence ("G", arming, "S") is under way.
    bool FireShotBusy() const { return fireShotBusy_; }
    // A transfer series holds a point at or below the target voltage, to be
    // added once the bisection for the present current has ended.
    bool PointKept() const { return kept_.has_value(); }

private:
    // Every entry point holds one while it acts: the messages it tells wait
    // until the outermost has settled the cycle's state (series ended or next
    // step armed, acquisition armed, no shot sequence busy), and show then.
    // A message window pumps events, so a key or a timer it lets in meets a
    // cycle with nothing half done.
    class TSettling {
    public:
        explicit TSettling(TMeasurementCycle& cycle) : cycle_(cycle) { ++cycle_.settling_; }
        ~TSettling();
        TSettling(const TSettling&) = delete;
        TSettling& operator=(const TSettling&) = delete;

    private:
        TMeasurementCycle& cycle_;
    };
    void Tell(bool error, const QString& text);
    void ShowSettledMessages();

    // The link keeps `pulse` as the values sent.
    void SendPulse(const TPulseState& pulse, const TSeriesEdits& edits);
    void Debug(const QString& text) const;
    // The series is over: no step follows, and a clearing it asked for dies with it.
    void EndSeries();
    // Ends a series whose shot could not be fired or recorded.
    void AbandonShot(const QString& text);
    void RecordTimedOut();

    TCycleLink& link_;
    TCycleHooks hooks_;
    TCycleLimits limits_;
    bool seriesRunning_ = false;
    // Set from the start of a step's preparation until its pulse went out: a
    // step timer that finds it set ends the series.
    bool nextStepNotArmed_ = false;
    bool paused_ = false;
    bool fireShotBusy_ = false;
    // The operating point of the last shot of a transfer series at or below
    // the target voltage.
    struct TKeptPoint {
        double GateVoltage = 0, Voltage = 0, Current = 0;
    };
    std::optional<TKeptPoint> kept_;
    // "Löschen beim Start": what was measured goes only once the series'
    // first record is there, so a series that never got a shot clears nothing.
    // Set only while the series that asked for it runs.
    bool clearAtFirstRecord_ = false;
    // Set by ParametersNotTaken, cleared by the cycle's next "P".
    bool parametersNotTaken_ = false;
    struct TMessage {
        bool Error = false;
        QString Text;
    };
    std::vector<TMessage> messages_;
    int settling_ = 0;       // entry points acting now
    bool showing_ = false;   // a message of messages_ shows
    int questionsOpen_ = 0;  // questions asked through Ask, not yet answered
    platform::TThreadedTimer progtimer_;
    platform::TThreadedTimer recordTimer_;
};

}  // namespace gx514
