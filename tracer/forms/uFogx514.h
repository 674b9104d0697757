#pragma once
// The main window of the curve tracer: the operator panel's panels (pulse
// parameters, series, curve list) on the right, the status and read-out bar
// over the characteristic chart on the left. What needs no widget lives in
// the core the program's main made and hands it (device link, instrument
// binding, settings, axis scaling, ...); the panels take and give values as
// the core's structs, and the window's own code is its commands: keys,
// buttons, start-up, shutdown.

#include "tracer/core/AcquisitionPoll.h"
#include "tracer/core/AxisScaling.h"
#include "tracer/core/CurveFamily.h"
#include "tracer/core/CurveFiles.h"
#include "tracer/core/DeviceLink.h"
#include "tracer/core/MainSettings.h"
#include "tracer/core/MeasurementCycle.h"
#include "tracer/core/MeasuringRanges.h"
#include "tracer/core/ParamSender.h"
#include "tracer/core/Schuss.h"
#include "tracer/core/uQV7DLL.h"
#include "tracer/forms/uFogx514Widgets.h"

#include "platform/ThreadedTimer.h"

#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <optional>

class QKeyEvent;

namespace gx514 {

class TFoAxisSetup;
class TFoOriginal;
class TFoScopeSetup;
class TFoTrace;
class TCurveCommands;
struct TCurveView;
struct TTracerCore;
enum class TSaveAllStart;
struct TRawViewLook;

// The found point of FindNearestShotPoint.
struct TShotPoint {
    int Index = 0;
    QPoint Screen;
    int Distance = 0;
};

// The windows the main window opens, made by the program body after it and
// living as long as it.
struct TFoGX514Dialogs {
    TFoOriginal* Original = nullptr;  // its axes follow XYChart's
    TFoTrace* Trace = nullptr;
    TFoAxisSetup* AxisSetup = nullptr;
    TFoScopeSetup* ScopeSetup = nullptr;
};

// Reads the state only tests look at and runs the steps they drive one at a
// time; defined by the tests.
struct TFoGX514TestAccess;

class TFoGX514 : public QWidget, private TFoGX514Widgets {
    Q_OBJECT
    friend struct TFoGX514TestAccess;

public:
    // `core` outlives the window; the window acts on it and makes none of it.
    explicit TFoGX514(TTracerCore& core, QWidget* parent = nullptr);
    ~TFoGX514() override;
    // Once, right after the program body made them.
    void TakeDialogs(const TFoGX514Dialogs& dialogs);
    // The process's exit status once the window has closed: a failure when
    // the start-up could not go on (no instrument library, no instrument), so
    // that a script or a service manager sees it.
    int ExitStatus() const { return startFailed_ ? EXIT_FAILURE : EXIT_SUCCESS; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Key preview: the window sees its keys before the control with the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Start-up and shutdown.
    void StartuptimerTimer();
    void ShutDown();

    void DebugLog(const QString& text);
    void SetDefaultTestName();
    std::optional<TShotPoint> FindNearestShotPoint(int series, int x, int y) const;
    TOperatingMode GetOperatingMode() const;

    // Chart.
    // The chart shares the shot's arrays until the next shot or ClearShot.
    void DrawShot(const std::shared_ptr<const TSchuss>& shot);
    void ClearShot();
    void ShowDeviceStatus(int state);
    void UpdateAxes();
    // 'I' the current axis, 'U' the voltage axis; `mouse` in screen pixels.
    void RunAxisDialog(char axis, QPoint mouse);
    // The chart editor on XYChart ("Grafik Setup").
    void ShowChartEditor();

    // The operator panel for the present operating mode (enable table, spin
    // steps, visible group, the curves shown as the family holds them).
    void UpdateModeControls();
    // The active calibration of the present ranges, then the acquisition
    // armed; true when it is.
    bool ApplyRangesAndArm();

    // The status LED, the Space key: a manual shot, or a series started or stopped.
    void StartStop();
    // The pause key: holds a running series between shots; the pause panel
    // shows while it holds.
    void TogglePause();

    // The record read last (the one the chart and the raw view show).
    std::shared_ptr<const TSchuss> LastShot() const { return Shots.Last(); }

    // Menu entry "Ini-Datei".
    void IniDatei1Click();
    // Shows or hides the raw-waveform window.
    void OriginalBtnClick();
    // The dialogs of TakeDialogs; null again once a dialog is gone (the
    // program body ends them before the window).
    QPointer<TFoOriginal> FoOriginal;
    QPointer<TFoAxisSetup> FoAxisSetup;

    // ---- Commands of the buttons and keys: saving, printing, setup, the
    // store dialog and the key map (uFogx514Commands.cpp). ----
    QPointer<TFoTrace> FoTrace;
    QPointer<TFoScopeSetup> FoScopeSetup;
    // The key map; true when the key is consumed.
    bool FormKeyDown(QObject* receiver, QKeyEvent* event);
    void SaveallBtnClick();
    // The button's or the F3 key's save of the whole series; Saved follows it.
    void SaveSeries(TSaveAllStart start);
    void PrintCurves();
    void RunSetupDialog();
    void StoreCurve();
    void testpfadButtonClick();
    void testpfadChange();
    // The store command's image and text file of curve k, as one command.
    void SaveCurve(int curve);
    void ToggleRawWindow();
    // The library's questions and messages; the step timer holds while a question is open.
    TSaveQuestions Questions();
    // The commands on the chart with the present settings and controls.
    TCurveCommands CurveCommands();
    TCurveView CurveView() const;

    // The step timer is the measurement cycle's own, the poll's timer the poll's.
    platform::TThreadedTimer Startuptimer;

    // Flags of the window; those of a series are the cycle's (Cycle.Paused(), ...).
    bool ShotShown = false;
    bool Saved = true;
    bool ControlsUpdating = false;

    bool TrackersUpdating = false;  // the program moves the trackers

    // The core's objects (TTracerCore says what each is).
    TMainSettings& Settings;
    // The settings as the start put them into the controls: the end writes
    // back only what differs from them.
    TMainSettings SettingsAtStart;
    TDeviceLink& Link;
    TChartAxes& Axes;
    TShotRecords& Shots;
    TQv7Binding& Binding;
    TMeasuringRanges& Ranges;
    TCurveFamily& Family;
    TMeasurementCycle& Cycle;
    TAcquisitionPoll& Poll;

    void BuildWindow();
    void FormCreate();
    void ApplySettingsToControls();
    void TakeControlsIntoSettings();
    TPulseEdits PulseEdits() const;
    TPollHooks PollHooks();
    void NeueMessreiheClick();
    // What the shutdown and new-series questions weigh.
    TNewSeriesInputs UnsavedData() const;
    // Change handlers of the operator panel.
    void EditBetriebsartChange();
    void MessbereichVChange();
    TCycleHooks CycleHooks();
    TSeriesEdits SeriesEdits() const;
    TRawViewLook RawViewLook() const;
    void xychartMouseMove(QPoint pixel);
    void TrackerChange(bool currentAxis, int position);
    void StopAllTimers();
    void ConnectCommands();  // uFogx514Commands.cpp, from BuildWindow
    // The key event being passed up the parents, seen once.
    const QEvent* keySeen_ = nullptr;
    QPointer<QObject> keySeenAt_;

    std::uint32_t shownSampleHz_ = 0;  // the acquisition's frequency last shown in the memo
    TParamSender& paramSender_;
    bool created_ = false;       // FormCreate has run
    bool shuttingDown_ = false;  // ShutDown is running
    bool startFailed_ = false;   // the start-up found no instrument and ended the program
};

}  // namespace gx514
