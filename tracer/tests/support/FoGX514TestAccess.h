/*
 * Gives tests access to the main window's internals. TFoGX514Components looks up each named
 * component under the window while it is being constructed, and TFoGX514TestAccess::Ui fills in
 * the unnamed ones from the window's own members and panels. The access class also hands out
 * references to the window's settings, link, calibration, cycle and timer. It forwards to private
 * steps so tests can drive them as timers, keys or buttons would. TWindowOnCore makes a core and
 * then a window on it, and always ends the window before the core.
 */
#pragma once
// The main window's components, state and steps as the tests reach them: the
// window shows none of them to the program. The components are found by
// their object names, as the language files find them; only those without a
// name come through the window and its panels.

#include "tracer/core/TracerCore.h"
#include "tracer/forms/CurveListPanel.h"
#include "tracer/forms/StatusPanel.h"
#include "tracer/forms/uFogx514.h"
#include "tracer/forms/uFogx514Widgets.h"
#include "tracer/tests/support/FindComponent.h"

#include "platform/widgets/Chart.h"
#include "platform/widgets/VrArrow.h"
#include "platform/widgets/VrCheckLed.h"
#include "platform/widgets/VrTrackBar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

namespace gx514 {

// The window's components under the names the language files and the key map use.
struct TFoGX514Components {
    explicit TFoGX514Components(QWidget& window) : window_(window) {}

    template <class T>
    T* Find(const char* name) const
    {
        // A component that is missing or has another class throws std::logic_error here, not a
        // null pointer.
        return FindComponent<T>(window_, name);
    }

private:
    // Declared before every component pointer because members are initialised in declaration
    // order, so the reference is bound when their initialisers call Find. Moving it below them
    // would make those lookups use an unbound reference.
    QWidget& window_;

public:
    // Every lookup runs during construction. One missing or renamed component makes the
    // constructor throw, so no partly filled set is ever returned.
    QPushButton *ExitBtn = Find<QPushButton>("ExitBtn"), *SaveallBtn = Find<QPushButton>("SaveallBtn"),
                *OriginalBtn = Find<QPushButton>("OriginalBtn"), *SetupBtn = Find<QPushButton>("SetupBtn"),
                *printallBtn = Find<QPushButton>("printallBtn");
    QComboBox* EditBetriebsart = Find<QComboBox>("EditBetriebsart");
    QDoubleSpinBox *EditGateStrom = Find<QDoubleSpinBox>("EditGateStrom"),
                   *EditGateSpannung = Find<QDoubleSpinBox>("EditGateSpannung"),
                   *editlaststrom = Find<QDoubleSpinBox>("editlaststrom"),
                   *editLastdauer = Find<QDoubleSpinBox>("editLastdauer"),
                   *EditMessrate = Find<QDoubleSpinBox>("EditMessrate");
    QDoubleSpinBox *EditIncwert_A = Find<QDoubleSpinBox>("EditIncwert_A"),
                   *EditStartwert_A = Find<QDoubleSpinBox>("EditStartwert_A"),
                   *EditMaxStrom_A = Find<QDoubleSpinBox>("EditMaxStrom_A");
    QDoubleSpinBox *EditIncwert_T = Find<QDoubleSpinBox>("EditIncwert_T"),
                   *EditStartwert_T = Find<QDoubleSpinBox>("EditStartwert_T"),
                   *EditMaxStrom_T = Find<QDoubleSpinBox>("EditMaxStrom_T"),
                   *EditSpannung_T = Find<QDoubleSpinBox>("EditSpannung_T");
    QComboBox* MessbereichV = Find<QComboBox>("MessbereichV");
    QCheckBox *loeschenbeimstart = Find<QCheckBox>("loeschenbeimstart"), *Autoinc_A = Find<QCheckBox>("Autoinc_A"),
              *KLSchar = Find<QCheckBox>("KLSchar"), *usecursor = Find<QCheckBox>("usecursor"),
              *Schussbild = Find<QCheckBox>("Schussbild");
    QPushButton *Datenloeschen = Find<QPushButton>("Datenloeschen"),
                *NeueMessreihe = Find<QPushButton>("NeueMessreihe");
    QGroupBox *outputbox = Find<QGroupBox>("outputbox"), *transferbox = Find<QGroupBox>("transferbox"),
              *Tracebox = Find<QGroupBox>("Tracebox");
    QLineEdit *testpfad = Find<QLineEdit>("testpfad"), *editTestname = Find<QLineEdit>("editTestname"),
              *EditKennlinientitle = Find<QLineEdit>("EditKennlinientitle");
    // The action is found through findChild like the widgets, so it must be a child object of the
    // window carrying this object name.
    QAction* testpfadButton = Find<QAction>("testpfadButton");
    QSpinBox* KennlinienNr = Find<QSpinBox>("KennlinienNr");
    QListView* ChartListBox1 = Find<QListView>("ChartListBox1");
    platform::TVrCheckLed* StatusLed = Find<platform::TVrCheckLed>("StatusLed");
    QLineEdit *Stromcursor = Find<QLineEdit>("Stromcursor"), *Spannungcursor = Find<QLineEdit>("Spannungcursor"),
              *StromKPunkt = Find<QLineEdit>("StromKPunkt"), *SpannungKPunkt = Find<QLineEdit>("SpannungKPunkt"),
              *GatespannungKpunkt = Find<QLineEdit>("GatespannungKpunkt");
    QLabel* Statuszeile = Find<QLabel>("Statuszeile");
    platform::TChart* XYChart = Find<platform::TChart>("XYChart");
    QPlainTextEdit* Debugmemo = Find<QPlainTextEdit>("Debugmemo");
    QLabel* Pausenpanel = Find<QLabel>("Pausenpanel");
    // Without names.
    QLabel* Pfadanzeige = nullptr;
    // These stay null in a set built directly; only Ui fills them from the window.
    QMenu* Chartpopup = nullptr;
    platform::TVrArrow *OverA = nullptr, *OverV = nullptr;
    platform::TVrTrackBar *ITracker = nullptr, *UTracker = nullptr;
};

struct TFoGX514TestAccess {
    // Each call builds a fresh set and repeats every lookup. Pointers kept from an earlier call
    // still point into the old window after Make replaces it.
    static TFoGX514Components Ui(TFoGX514& w)
    {
        TFoGX514Components c(w);
        // The path display is reached through the status panel because it has no object name to
        // find it by.
        c.Pfadanzeige = w.Status->Pfadanzeige;
        c.Chartpopup = w.Chartpopup;
        c.OverA = w.OverA;
        c.OverV = w.OverV;
        c.ITracker = w.ITracker;
        c.UTracker = w.UTracker;
        return c;
    }

    static TMainSettings& Settings(TFoGX514& w) { return w.Settings; }
    static TDeviceLink& Link(TFoGX514& w) { return w.Link; }
    static TChartAxes& Axes(TFoGX514& w) { return w.Axes; }
    static TQv7Binding& Binding(TFoGX514& w) { return w.Binding; }
    // Read-only access to the active calibration, reached through the window's measuring ranges.
    static const TActiveCalibration& Active(const TFoGX514& w) { return w.Ranges.Active(); }
    static TCurveFamily& Family(TFoGX514& w) { return w.Family; }
    static TMeasurementCycle& Cycle(TFoGX514& w) { return w.Cycle; }
    static bool PollRunning(const TFoGX514& w) { return w.Poll.Running(); }
    static platform::TThreadedTimer& Startuptimer(TFoGX514& w) { return w.Startuptimer; }
    // These flags are returned by reference so a test can set them as well as read them.
    static bool& ShotShown(TFoGX514& w) { return w.ShotShown; }
    static bool& Saved(TFoGX514& w) { return w.Saved; }
    // Shares ownership of the last shot, so the test's copy stays valid while the window moves on.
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
    // The double click goes straight to the curve panel's PickColour with the entry index,
    // bypassing the list view's mouse event.
    static void ChartListBox1DblClick(TFoGX514& w, int entry) { w.Curves->PickColour(entry); }
};

// The main window on a core of its own, made as the program's main makes
// them: the core first, the window ended before it. Held like a pointer to
// the window, so a test makes both anew or ends both.
class TWindowOnCore {
public:
    TWindowOnCore() = default;
    TWindowOnCore(const TWindowOnCore&) = delete;
    TWindowOnCore& operator=(const TWindowOnCore&) = delete;
    // reset runs here so destruction keeps the same order as Make: window first, then core.
    ~TWindowOnCore() { reset(); }

    // A new core and a window on it, in place of those made before.
    TFoGX514& Make()
    {
        // The old pair is ended before a new one is made, so at most one core and one window exist
        // at a time.
        reset();
        // The core comes first because the window is constructed on a reference to it.
        core_ = std::make_unique<TTracerCore>();
        window_ = std::make_unique<TFoGX514>(*core_);
        return *window_;
    }
    void reset()
    {
        // The window goes first since it was built on the core; ending the core first would leave
        // the window on a destroyed core.
        window_.reset();
        core_.reset();
    }

    // get returns null before Make and after reset. operator*, operator-> and Core need a Make
    // since the last reset.
    TFoGX514* get() const { return window_.get(); }
    TFoGX514& operator*() const { return *window_; }
    TFoGX514* operator->() const { return window_.get(); }
    TTracerCore& Core() const { return *core_; }

private:
    std::unique_ptr<TTracerCore> core_;
    std::unique_ptr<TFoGX514> window_;
};

}  // namespace gx514
