#pragma once
// The main window's components, state and steps as the tests reach them: the
// window shows none of them to the program.

#include "tracer/core/TracerCore.h"
#include "tracer/forms/uFogx514.h"
#include "tracer/forms/uFogx514Widgets.h"

#include <memory>

namespace gx514 {

struct TFoGX514TestAccess {
    static TFoGX514Widgets& Ui(TFoGX514& w) { return w; }

    static TMainSettings& Settings(TFoGX514& w) { return w.Settings; }
    static TDeviceLink& Link(TFoGX514& w) { return w.Link; }
    static TChartAxes& Axes(TFoGX514& w) { return w.Axes; }
    static TQv7Binding& Binding(TFoGX514& w) { return w.Binding; }
    static const TActiveCalibration& Active(const TFoGX514& w) { return w.Ranges.Active(); }
    static TCurveFamily& Family(TFoGX514& w) { return w.Family; }
    static TMeasurementCycle& Cycle(TFoGX514& w) { return w.Cycle; }
    static bool PollRunning(const TFoGX514& w) { return w.Poll.Running(); }
    static platform::TThreadedTimer& Startuptimer(TFoGX514& w) { return w.Startuptimer; }
    static bool& ShotShown(TFoGX514& w) { return w.ShotShown; }
    static bool& Saved(TFoGX514& w) { return w.Saved; }
    static int InstrumentState(const TFoGX514& w) { return w.InstrumentState; }
    static std::shared_ptr<const TSchuss> LastShot(const TFoGX514& w) { return w.LastShot(); }

    // Steps the tests call as the window's timers, keys and buttons would.
    static void StartuptimerTimer(TFoGX514& w) { w.StartuptimerTimer(); }
    static void ShutDown(TFoGX514& w) { w.ShutDown(); }
    static void DebugLog(TFoGX514& w, const QString& text) { w.DebugLog(text); }
    static void SetDefaultTestName(TFoGX514& w) { w.SetDefaultTestName(); }
    static void DrawShot(TFoGX514& w, const std::shared_ptr<const TSchuss>& shot) { w.DrawShot(shot); }
    static void ClearShot(TFoGX514& w) { w.ClearShot(); }
    static void ShowDeviceStatus(TFoGX514& w, int state) { w.ShowDeviceStatus(state); }
    static void UpdateAxes(TFoGX514& w) { w.UpdateAxes(); }
    static void RunAxisDialog(TFoGX514& w, char axis, QPoint mouse) { w.RunAxisDialog(axis, mouse); }
    static void ShowChartEditor(TFoGX514& w) { w.ShowChartEditor(); }
    static void UpdateModeControls(TFoGX514& w) { w.UpdateModeControls(); }
    static bool ApplyRangesAndArm(TFoGX514& w) { return w.ApplyRangesAndArm(); }
    static void StartStop(TFoGX514& w) { w.StartStop(); }
    static void TogglePause(TFoGX514& w) { w.TogglePause(); }
    static void ChartListBox1DblClick(TFoGX514& w, int entry) { w.ChartListBox1DblClick(entry); }
};

// The main window on a core of its own, made as the program's main makes
// them: the core first, the window ended before it. Held like a pointer to
// the window, so a test makes both anew or ends both.
class TWindowOnCore {
public:
    TWindowOnCore() = default;
    TWindowOnCore(const TWindowOnCore&) = delete;
    TWindowOnCore& operator=(const TWindowOnCore&) = delete;
    ~TWindowOnCore() { reset(); }

    // A new core and a window on it, in place of those made before.
    TFoGX514& Make()
    {
        reset();
        core_ = std::make_unique<TTracerCore>();
        window_ = std::make_unique<TFoGX514>(*core_);
        return *window_;
    }
    void reset()
    {
        window_.reset();
        core_.reset();
    }

    TFoGX514* get() const { return window_.get(); }
    TFoGX514& operator*() const { return *window_; }
    TFoGX514* operator->() const { return window_.get(); }
    TTracerCore& Core() const { return *core_; }

private:
    std::unique_ptr<TTracerCore> core_;
    std::unique_ptr<TFoGX514> window_;
};

}  // namespace gx514
