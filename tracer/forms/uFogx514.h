#pragma once
// The main window of the curve tracer: operating panel on the right, the
// characteristic chart with its read-outs on the left. What needs no widget
// lives in the classes it owns (device link, instrument binding, settings,
// axis scaling); the window copies values between them and its controls.

#include "AxisScaling.h"
#include "DeviceLink.h"
#include "MainSettings.h"
#include "ParamSender.h"
#include "Schuss.h"
#include "uQV7DLL.h"

#include "ThreadedTimer.h"

#include <QPointer>
#include <QWidget>

class QKeyEvent;

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace platform {
class TChart;
class TVrArrow;
class TVrCheckLed;
class TVrTrackBar;
}  // namespace platform

namespace gx514 {

class TFoAxisSetup;
class TFoOriginal;
class TFoScopeSetup;
class TFoTrace;
class TCurveCommands;
struct TCurveView;

// The found point of FindNearestShotPoint.
struct TShotPoint {
    int Index = 0;
    QPoint Screen;
    int Distance = 0;
};

class TFoGX514 : public QWidget {
    Q_OBJECT
public:
    explicit TFoGX514(QWidget* parent = nullptr);
    ~TFoGX514() override;

    // Start-up and shutdown.
    void StartuptimerTimer();
    void ShutDown();

    void DebugLog(const QString& text);
    void SetDefaultTestName();
    std::optional<TShotPoint> FindNearestShotPoint(int series, int x, int y) const;
    TOperatingMode GetOperatingMode() const;
    int GetPulseShape() const;

    // Chart.
    void DrawShot(const TSchuss& shot);
    void ClearShot();
    void ShowDeviceStatus(int state);
    void UpdateAxes();
    int GetCurrentScaleIndex() const;
    // 'I' the current axis, 'U' the voltage axis; `mouse` in screen pixels.
    void RunAxisDialog(char axis, QPoint mouse);
    // The chart editor on XYChart ("Grafik Setup").
    void ShowChartEditor();

    // The start-up's steps of the mode controls and the acquisition.
    void UpdateModeControls();
    void ApplyRangesAndArm();

    // Menu entry "Ini-Datei".
    void IniDatei1Click();
    // Shows or hides the raw-waveform window.
    void OriginalBtnClick();
    TFoOriginal* FoOriginal = nullptr;  // set by the program body; its axes follow XYChart's
    TFoAxisSetup* FoAxisSetup = nullptr;

    // Components, named as the operator panel and the key map know them.
    QPushButton *ExitBtn, *SaveallBtn, *OriginalBtn, *SetupBtn, *printallBtn;
    QComboBox* EditBetriebsart;
    QRadioButton *ImpulsTrapez, *ImpulsSinus;  // the radio group EditImpulsform
    QDoubleSpinBox *EditGateStrom, *EditGateSpannung, *editlaststrom, *editLastdauer, *EditMessrate;
    QDoubleSpinBox *EditIncwert_A, *EditStartwert_A, *EditMaxStrom_A;
    QDoubleSpinBox *EditIncwert_T, *EditStartwert_T, *EditMaxStrom_T, *EditSpannung_T;
    QComboBox* MessbereichV;
    QCheckBox *loeschenbeimstart, *Autoinc_A, *KLSchar, *usecursor, *Schussbild;
    QGroupBox *outputbox, *transferbox, *Tracebox;
    QLineEdit *testpfad, *editTestname, *EditKennlinientitle;
    QSpinBox* KennlinienNr;
    QListWidget* ChartListBox1;
    platform::TVrCheckLed* StatusLed;
    QLineEdit *Stromcursor, *Spannungcursor, *StromKPunkt, *SpannungKPunkt, *GatespannungKpunkt;
    QLabel* Pfadanzeige;
    platform::TChart* XYChart;
    platform::TVrArrow *OverA, *OverV;
    platform::TVrTrackBar *ITracker, *UTracker;
    QPlainTextEdit* Debugmemo;
    QLabel* Pausenpanel;
    QMenu* Chartpopup;

    // ---- Commands of the buttons and keys: saving, printing, setup, the
    // store dialog and the key map (uFogx514Commands.cpp). ----
    TFoTrace* FoTrace = nullptr;            // set by the program body
    TFoScopeSetup* FoScopeSetup = nullptr;  // set by the program body
    QAction* testpfadButton = nullptr;      // the folder field's button
    // The key map; true when the key is consumed.
    bool FormKeyDown(QObject* receiver, QKeyEvent* event);
    void SaveallBtnClick();
    void PrintCurves();
    void RunSetupDialog();
    void StoreCurve();
    void testpfadButtonClick();
    void testpfadChange();
    void SaveAllCurvesAsText();
    void SaveAllCurvesAsImages();
    void SaveCurveAsText(int curve);
    void SaveCurveAsImage(int curve);
    void ToggleRawWindow();
    // The commands on the chart with the present settings and controls.
    TCurveCommands CurveCommands() const;
    TCurveView CurveView() const;

    platform::TThreadedTimer ADCTimer, Progtimer, Startuptimer, InputTimer;

    // Flags of the window.
    bool ShotShown = false;
    bool Saved = true;
    bool ControlsUpdating = false;
    bool Paused = false;
    bool FireShotBusy = false;
    bool SeriesRunning = false;
    int InstrumentState = StateNoInstrument;

    // Axis state.
    int CurrentScaleRow = 0;
    int VoltageScaleRow = 4;
    bool UserLimitsActive = false;
    TUserLimits UserLimits;
    bool TrackersUpdating = false;

    TMainSettings Settings;
    TDeviceLink Link;
    TQv7Binding Binding;
    TSchuss Shot;
    TActiveCalibration Active;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Key preview: the window sees its keys before the control with the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void BuildChart();
    void FormCreate();
    void ApplySettingsToControls();
    void TakeControlsIntoSettings();
    void ApplyInputRanges();
    TPulseEdits PulseEdits() const;
    void SetEditsFromDevice(const TParameterUpdate& update);
    void ADCTimerTimer();
    void Editchange();
    void SetReadout(QLineEdit* field, const TReadoutFormat& format, double value) const;
    void xychartMouseMove(QPoint pixel);
    void TrackerChange(bool currentAxis, int position);
    void StopAllTimers();
    void ConnectCommands();  // uFogx514Commands.cpp, from BuildWindow
    // The key event being passed up the parents, seen once.
    const QEvent* keySeen_ = nullptr;
    QPointer<QObject> keySeenAt_;

    TAxesLayout axes_;
    TParamSender paramSender_;
};

}  // namespace gx514
