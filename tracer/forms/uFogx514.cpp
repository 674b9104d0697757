#include "tracer/forms/uFogx514.h"

#include "tracer/forms/CurveListPanel.h"
#include "tracer/forms/PulsePanel.h"
#include "tracer/forms/ReadoutBar.h"
#include "tracer/forms/SeriesPanel.h"
#include "tracer/forms/StatusPanel.h"
#include "tracer/forms/UFoScopeSetup.h"
#include "tracer/forms/uChartEditor.h"
#include "tracer/forms/uFoAxisSetup.h"
#include "tracer/forms/uFoOriginal.h"
#include "tracer/forms/ufoTrace.h"

#include "tracer/core/ColorValue.h"
#include "tracer/core/KeyMap.h"
#include "tracer/core/ScopedFlag.h"
#include "tracer/core/StartupSequence.h"
#include "tracer/core/TracerCore.h"
#include "tracer/forms/CurveCommands.h"

#include "platform/widgets/Chart.h"
#include "platform/widgets/VrArrow.h"
#include "platform/widgets/VrTrackBar.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/KeepOnScreen.h"
#include "applib/forms/ZVLIB_MsgTranslate.h"
#include "applib/forms/uFoParams.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace gx514 {

namespace {

constexpr int ShutdownSettleMs = 500;
// A device that answers at all sends its calibration within this; then "K" goes out again.
constexpr int CalibrationRetryMs = 3000;

platform::TAxisSettings WithScaling(platform::TAxisSettings axis, const TAxisScaling& s, TColorRef color)
{
    axis.Minimum = s.Minimum;
    axis.Maximum = s.Maximum;
    axis.Increment = s.Increment;
    axis.Title = s.Title;
    axis.LabelFormat = s.LabelFormat;
    axis.Color = ColorOfValue(color);
    return axis;
}

}  // namespace

TFoGX514::TFoGX514(TTracerCore& core, QWidget* parent)
    : QWidget(parent), Settings(core.Settings), Link(core.Link), Axes(core.Axes), Shots(core.Shots),
      Binding(core.Binding), Ranges(core.Ranges), Family(core.Family), Cycle(core.Cycle), Poll(core.Poll),
      paramSender_(core.ParamSender)
{
    // The core acts on the controls through these until the window ends.
    Link.SetHooks(TLinkHooks{
        [this] { return Pulse->PulseShape(); },
        [this] { return GetOperatingMode(); },
        [this](const QString& t) { DebugLog(t); },
        [](const QString& t) { zv::ShowError(t); },
        [](const QString& t) { zv::ShowInfo(t); },
        [this](const TParameterUpdate& u) { Pulse->TakeDeviceValues(u); },
        [this](int) { Ranges.CurrentRangeChanged(); },
        [this] { return Cycle.ParametersNotTaken(); },
        [this](const QString& reason) { Status->ShowWaitingReason(reason); },
    });
    Cycle.SetHooks(CycleHooks());
    Poll.SetHooks(PollHooks());
    paramSender_.SetActions(
        [this] {
            if (!zv::ProgramTerminating)
                Link.SendPulseParameters(GetOperatingMode(), PulseEdits());
        },
        [this] {
            if (!zv::ProgramTerminating)
                WritePulseSettings(PulseEdits());
        });
    // The start-up comes one interval after the window's creation began:
    // building the window and reading its settings take part of that
    // interval instead of coming before it. Nothing pumps events before the
    // window is complete, so the handler never meets a window in construction.
    Startuptimer.SetInterval(1000);
    Startuptimer.OnTimer = [this] { StartuptimerTimer(); };
    Startuptimer.SetEnabled(true);
    setObjectName(QStringLiteral("FoGX514"));
    BuildWindow();
    // The language file's section of this window gives its captions and
    // hints by the names of its components; the caption itself is the
    // product's, set by FormCreate.
    zv::msg::AttachFormTranslator(this);
    FormCreate();
    // The start-up's load of the instrument library finds it mapped, the
    // work done while the start-up timer runs (not where a caller stopped it).
    QTimer::singleShot(0, this, [this] {
        if (Startuptimer.Enabled())
            Binding.PreloadInstrumentLibrary();
    });
}

TFoGX514::~TFoGX514()
{
    // The core outlives the window: nothing of it runs on, or calls into a
    // window that is gone.
    Poll.Stop();
    Cycle.Stop();
    Poll.SetHooks({});
    Cycle.SetHooks({});
    Link.SetHooks({});
    paramSender_.SetActions({}, {});
}

void TFoGX514::TakeDialogs(const TFoGX514Dialogs& dialogs)
{
    FoOriginal = dialogs.Original;
    FoTrace = dialogs.Trace;
    FoAxisSetup = dialogs.AxisSetup;
    FoScopeSetup = dialogs.ScopeSetup;
}

void TFoGX514::BuildWindow()
{
    SetupWidgets(this, Family);
    // The chart's curve series follow the family, as the curve list does.
    FollowCurveFamily(*XYChart, Family);
    connect(ITracker, &platform::TVrTrackBar::Changed, this, [this](int p) { TrackerChange(true, p); });
    connect(UTracker, &platform::TVrTrackBar::Changed, this, [this](int p) { TrackerChange(false, p); });
    connect(XYChart, &platform::TChart::AxisClicked, this,
            [this](platform::TAxisId axis, Qt::MouseButton, Qt::KeyboardModifiers, QPoint pixel) {
                if (axis == platform::LeftAxis)
                    RunAxisDialog('I', XYChart->mapToGlobal(pixel));
                else if (axis == platform::BottomAxis)
                    RunAxisDialog('U', XYChart->mapToGlobal(pixel));
            });
    connect(XYChart, &platform::TChart::MouseMoved, this,
            [this](QPoint p, Qt::KeyboardModifiers) { xychartMouseMove(p); });
    Chartpopup->addAction(QStringLiteral("Kennlinie speichern"))->setEnabled(false);
    connect(Chartpopup->addAction(QStringLiteral("Kennlinie löschen")), &QAction::triggered, this,
            [this] { ClearShot(); });
    connect(Chartpopup->addAction(QStringLiteral("Grafik Setup")), &QAction::triggered, this,
            [this] { ShowChartEditor(); });
    connect(Chartpopup->addAction(QStringLiteral("Legende ein/aus")), &QAction::triggered, this, [this] {
        platform::TChartLook look = XYChart->Look();
        look.Legend = !look.Legend;
        XYChart->SetLook(look);
    });
    connect(Chartpopup->addAction(QStringLiteral("Ini-Datei")), &QAction::triggered, this,
            [this] { IniDatei1Click(); });
    connect(XYChart, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Chartpopup->popup(XYChart->mapToGlobal(p)); });

    connect(ExitBtn, &QPushButton::clicked, this, [this] { ShutDown(); });
    connect(OriginalBtn, &QPushButton::clicked, this, [this] { OriginalBtnClick(); });
    connect(Readouts, &TReadoutBar::CursorToggled, this, [this](bool on) {
        platform::TCursorTool c = XYChart->CursorTool();
        c.Active = on;
        XYChart->SetCursorTool(c);
        platform::TNearestTool n = XYChart->NearestTool();
        n.Active = on;
        XYChart->SetNearestTool(n);
    });
    connect(Status, &TStatusPanel::StartStopClicked, this, [this] { StartStop(); });

    connect(Pulse, &TPulsePanel::PulseEdited, this, [this] { paramSender_.Editchange(); });
    connect(Pulse, &TPulsePanel::ModeChanged, this, [this] {
        // The start-up sets the mode controls itself; afterwards every change
        // counts, also one the device makes while a command holds ControlsUpdating.
        if (created_)
            EditBetriebsartChange();
    });
    connect(Pulse, &TPulsePanel::VoltageRangeChanged, this, [this] { MessbereichVChange(); });
    connect(Pulse, &TPulsePanel::ClearAtStartToggled, this, [](bool on) { WriteAutoloeschen(on); });
    connect(Series, &TSeriesPanel::StartValueChanged, this, [this] { Cycle.StartValueChanged(); });

    connect(Curves, &TCurveListPanel::ShotImageToggled, this, [this](bool on) {
        platform::TSeriesStyle s = XYChart->SeriesStyle(ShotSeries);
        s.Active = on;
        XYChart->SetSeriesStyle(ShotSeries, s);
    });
    connect(Curves, &TCurveListPanel::CurveFamilyToggled, this,
            [this](bool on) { Chartpopup->actions().at(0)->setEnabled(on); });
    connect(Curves, &TCurveListPanel::NewSeriesClicked, this, [this] { NeueMessreiheClick(); });

    ConnectCommands();
    qApp->installEventFilter(this);
}

void TFoGX514::FormCreate()
{
    // Every setting the window reads, missing ones created: one save of the file.
    const zv::TSettingsBatch settingsBatch;
    // Flags as at creation; the stored bounds come with the start-up.
    const TScopedFlag updating(ControlsUpdating);
    Saved = true;
    setGeometry(0, 0, 640, 480);
    setWindowTitle(zv::Translate(zv::Produkinfo));

    // The edits' designed ranges and values, then the settings over them.
    ReadMainSettings(Settings, zv::Datapath, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    Link.Configure(Settings);
    paramSender_.SetDelay(Settings.Verstelldelay);
    Cycle.SetStepDelay(Settings.Timerdelay);

    // The active calibration and the axis rows of the ranges.
    Ranges.Start(Settings.MessbereichV);

    Readouts->FitTo(Settings.Scales);
    ClearShot();
    Curves->ShowCurveUnselected(1);

    // Eingabebereich comes last, its start values over the stored ones;
    // applied as the device's values are, so nothing is scheduled for sending
    // or storing before the start-up sends the parameters.
    ReadInputRanges(Settings);
    ApplySettingsToControls();
    // Taken back through the controls, so that what an edit rounds counts as unchanged.
    TakeControlsIntoSettings();
    SettingsAtStart = Settings;
    // The chart stands at once as the start-up will leave it: in its colours,
    // its number format and the axes of the stored ranges. The device may
    // take seconds to answer, or never; its calibration and current range
    // come with the start-up's first arming, which takes the current row again.
    UpdateAxes();
    created_ = true;
}

void TFoGX514::ApplySettingsToControls()
{
    const TScopedFlag updating = Link.UpdateAsFromDevice();
    const TMainSettings& s = Settings;
    Curves->ApplySettings(s);
    testpfadChange();
    Readouts->SetCursorOn(s.UseCursor);
    Chartpopup->actions().at(0)->setEnabled(s.AutoTraceInc);
    Pulse->ApplySettings(s);
    Series->ApplySettings(s);
    Debugmemo->setVisible(zv::DebugModus);

    platform::TSeriesStyle shot = XYChart->SeriesStyle(ShotSeries);
    shot.Title = s.ChartSeries[ShotSeries].Title;
    shot.Color = ColorOfValue(s.ChartSeries[ShotSeries].Color);
    XYChart->SetSeriesStyle(ShotSeries, shot);
    for (int curve = WorkingCurve; curve <= CurveCount; ++curve) {
        const TSeriesSetting& stored = s.ChartSeries[CurveSeries(curve)];
        Family.SetTitle(curve, stored.Title);
        Family.SetColor(curve, ColorOfValue(curve == WorkingCurve ? s.Colors.FarbeaKennlinie : stored.Color));
    }
    XYChart->SetCursorTool({s.UseCursor, ShotSeries, ColorOfValue(s.Colors.FarbeCursor)});
    XYChart->SetNearestTool({s.UseCursor, ShotSeries, ColorOfValue(s.Colors.FarbeCursor), true});
    UTracker->SetGutterColor(ColorOfValue(s.Colors.FarbeVSkala));
    ITracker->SetGutterColor(ColorOfValue(s.Colors.FarbeASkala));
    for (platform::TVrTrackBar* t : {ITracker, UTracker})
        t->SetBackgroundColor(ColorOfValue(s.Colors.FarbeWall));
}

void TFoGX514::TakeControlsIntoSettings()
{
    TMainSettings& s = Settings;
    TSeriesSetting& shot = s.ChartSeries[ShotSeries];
    shot.Title = XYChart->SeriesStyle(ShotSeries).Title;
    shot.Color = ColorValueOf(XYChart->SeriesStyle(ShotSeries).Color, shot.Color);
    for (int curve = WorkingCurve; curve <= CurveCount; ++curve) {
        TSeriesSetting& stored = s.ChartSeries[CurveSeries(curve)];
        stored.Title = Family.Title(curve);
        stored.Color = ColorValueOf(Family.Color(curve), stored.Color);
    }
    // The working characteristic's colour is applied from its own key, so a
    // colour changed in the curve list or the chart editor is kept there too.
    s.Colors.FarbeaKennlinie = ColorValueOf(Family.Color(WorkingCurve), s.Colors.FarbeaKennlinie);
    s.UseCursor = Readouts->CursorOn();
    Curves->TakeInto(s);
    Pulse->TakeInto(s);
    Series->TakeInto(s);
    s.Calibration = Link.Calibration();
}

TPulseEdits TFoGX514::PulseEdits() const
{
    return SeriesEdits().Pulse;
}

TOperatingMode TFoGX514::GetOperatingMode() const
{
    return Pulse->Mode();
}

void TFoGX514::StartuptimerTimer()
{
    Startuptimer.SetEnabled(false);
    if (Settings.Fullscreen) {
        // Without a window manager nothing maximises: the window then takes
        // the screen itself.
        if (const QScreen* here = screen() ? screen() : QGuiApplication::primaryScreen())
            setGeometry(here->availableGeometry());
        zv::FitOnAvailableScreen(*this);
        showMaximized();
    } else {
        const QRect g = geometry();
        const zv::TBounds b = ReadMainWindowBounds({g.left(), g.top(), g.right() + 1, g.bottom() + 1});
        setGeometry(b.Left, b.Top, b.Width(), b.Height());
        // Bounds stored on a larger screen come back onto this one.
        zv::FitOnAvailableScreen(*this);
        update();
    }
    // Now that the window stands, above it.
    zv::ShowStartUpMessages();

    TStartupHooks h;
    h.LoadInstrument = [this] {
        Binding.LoadInstrumentLibrary(
            {[](const QString& t) { zv::ShowError(t); }, [](const QString& t) { zv::ShowInfo(t); }});
    };
    // The start-up could not go on: the program ends with a failure status.
    h.ShutDown = [this] {
        startFailed_ = true;
        ShutDown();
    };
    h.StartPoll = [this] { Poll.Start(); };
    h.EnsurePortOpen = [this] { Link.EnsurePortOpen(); };
    h.AwaitCalibration = [this] { return Link.AwaitCalibration(CalibrationRetryMs); };
    h.UpdateModeControls = [this] { UpdateModeControls(); };
    h.SendStoredParameters = [this] { Link.SendPulseParameters(GetOperatingMode(), PulseEdits()); };
    h.AskDeviceParameters = [this] { Link.SendDeviceCommand(QString::fromLatin1(CmdGetParameters)); };
    h.ApplyRangesAndArm = [this] { ApplyRangesAndArm(); };
    h.UpdateAxes = [this] { UpdateAxes(); };
    RunStartup(h, Settings.IniWertebeiStart);
}

void TFoGX514::UpdateModeControls()
{
    const TSeriesEdits e = SeriesEdits();
    const TModeControls c = ModeControls(
        GetOperatingMode(), {e.Pulse.LastStrom, e.MaxStromA, e.Pulse.StartwertA, e.MaxStromT, e.Pulse.StartwertT});
    Series->ShowMode(c);
    Pulse->ShowMode(c);
    Family.ShowStoredCurves();
}

bool TFoGX514::ApplyRangesAndArm()
{
    // Arming before every shot keeps the rows the operator chose with the trackers.
    if (Ranges.Arm(Pulse->VoltageRange(), [this](TActiveCalibration& active) {
            return Binding.ConfigureAcquisition(Settings.Acquisition, active, Settings.Levels);
        })) {
        // The record may need a lower frequency than the operator set; the
        // setting stays, the memo says what the acquisition runs at.
        if (Binding.SampleHz() != shownSampleHz_) {
            shownSampleHz_ = Binding.SampleHz();
            DebugLog(QStringLiteral("Samplerate = %1 Hz (Setup %2 Hz)")
                         .arg(shownSampleHz_)
                         .arg(Settings.Acquisition.Samplerate_Hz));
        }
        return true;
    }
    DebugLog(QStringLiteral("ADC failed"));
    return false;
}

// ---- measurement cycle ----

TCycleHooks TFoGX514::CycleHooks()
{
    TCycleHooks h;
    h.OperatingMode = [this] { return GetOperatingMode(); };
    h.Edits = [this] { return SeriesEdits(); };
    h.SendDeviceCommand = [this](const QString& c) { return Link.SendDeviceCommand(c); };
    h.EnsurePortOpen = [this] { return Link.EnsurePortOpen(); };
    h.ApplyRangesAndArm = [this] { return ApplyRangesAndArm(); };
    h.ArmedRecordMs = [this] { return Binding.PostTriggerMs(); };
    h.DrawShot = [this] {
        const std::shared_ptr<const TSchuss> shot = Shots.Last();
        if (!shot)
            return;
        DrawShot(shot);
        if (FoOriginal)
            UpdateRawView(*FoOriginal, shot, RawViewLook());
    };
    h.ShowOperatingPoint = [this](const TShotResult& shot) { Readouts->ShowOperatingPoint(Axes.Layout(), shot); };
    h.AppendPoint = [this](double x, double y) { Family.AppendWorkingPoint(x, y); };
    h.ClearShot = [this] { ClearShot(); };
    h.ShowInfo = [](const QString& t) { zv::ShowInfo(t); };
    h.ShowError = [](const QString& t) { zv::ShowError(t); };
    h.DebugLog = [this](const QString& t) { DebugLog(t); };
    return h;
}

TSeriesEdits TFoGX514::SeriesEdits() const
{
    TSeriesEdits e;
    e.Pulse = Pulse->PulseValues();
    Series->TakeEdits(e);
    e.TransferAbbrechenStrom = Settings.Colors.Transfer_abbrechen_STrom;
    e.LoeschenBeimStart = Pulse->ClearAtStart();
    e.VoltageFullRange = Ranges.VoltageFullRange(Pulse->VoltageRange());
    return e;
}

void TFoGX514::StartStop()
{
    Cycle.StartStop();
}

void TFoGX514::TogglePause()
{
    Cycle.TogglePause();
    Pausenpanel->setVisible(Cycle.Paused());
    if (Cycle.Paused())
        Pausenpanel->raise();
}

TRawViewLook TFoGX514::RawViewLook() const
{
    const TChartColors& c = Settings.Colors;
    TRawViewLook look;
    look.FarbeVSkala = ColorOfValue(c.FarbeVSkala);
    look.FarbeASkala = ColorOfValue(c.FarbeASkala);
    look.FarbeVgSkala = ColorOfValue(c.FarbeVgSkala);
    look.FarbeTSkala = ColorOfValue(c.FarbeTSkala);
    look.Farbescope = ColorOfValue(c.Farbescope);
    look.FarbeWall = ColorOfValue(c.FarbeWall);
    const ScaleRow& gate = Settings.Scales.Scale_Vg;
    look.GateEinheit = gate.Einheit;
    look.GateSkalaMax = gate.SkalaMax;
    look.GateTicks = gate.Ticks;
    look.GateFormat = gate.Format;
    look.VoltageFormat = Axes.VoltageRow().Format;
    look.CurrentFormat = Axes.CurrentRow().Format;
    look.VoltageAxis = XYChart->Axis(platform::BottomAxis);
    look.CurrentAxis = XYChart->Axis(platform::LeftAxis);
    return look;
}

TPollHooks TFoGX514::PollHooks()
{
    TPollHooks h;
    h.InstrumentState = [this] { return Binding.GetInstrumentState(); };
    h.InstrumentPresent = [this] { return Binding.InstrumentPresent(); };
    h.ShowDeviceStatus = [this](int state) {
        // The LED says "Offline" while either device is gone, and until the
        // GX 514 has answered on its open line.
        ShowDeviceStatus(Link.Online() ? state : StateNoInstrument);
    };
    h.RecordComplete = [this] { Saved = false; };
    h.ReadShot = [this](TSchuss& shot) {
        const TConversion conversion =
            ShotConversion(Ranges.Active(), Settings.Acquisition.Oversampling, Pulse->PulseValues().Lastdauer,
                           Settings.Acquisition.Messpunkt_Offset);
        const TScopedFlag reading = Link.ReadingShot();
        return Binding.ReadShot(
            shot, conversion, {[](const QString& t) { zv::ShowError(t); }, [](const QString& t) { zv::ShowInfo(t); }});
    };
    h.ShowError = [](const QString& t) { zv::ShowError(t); };
    h.DebugLog = [this](const QString& t) { DebugLog(t); };
    return h;
}

void TFoGX514::EditBetriebsartChange()
{
    UpdateModeControls();
    Status->FocusLed();
}

void TFoGX514::MessbereichVChange()
{
    if (ControlsUpdating)
        return;
    const TScopedFlag updating(ControlsUpdating);
    const int range = Pulse->VoltageRange();
    Ranges.SelectVoltageRange(range);
    UpdateAxes();
    WriteMessbereichV(range);
    ApplyRangesAndArm();
    Status->FocusLed();
}

// ---- curve family ----

void TFoGX514::NeueMessreiheClick()
{
    if (!Family.NewSeries(UnsavedData(), Questions().AskYesNo))
        return;
    ClearShot();  // ShotShown := false
    Curves->NewSeriesStarted();
}

TNewSeriesInputs TFoGX514::UnsavedData() const
{
    return {ShotShown, Settings.EndeOhneSpeichern, Saved};
}

void TFoGX514::StopAllTimers()
{
    Poll.Stop();
    Startuptimer.SetEnabled(false);
    Startuptimer.OnTimer = nullptr;
    // The delayed parameter send too: an interval of 0 never fires. The
    // values it would have stored are stored now.
    if (paramSender_.Pending())
        WritePulseSettings(PulseEdits());
    paramSender_.SetDelay(0);
    // A pending series step is dropped as a changed start value drops it.
    Cycle.StartValueChanged();
}

void TFoGX514::ShutDown()
{
    // The question and the waits below pump messages: a second End must not
    // start a second shutdown inside this one.
    if (shuttingDown_)
        return;
    const TScopedFlag running(shuttingDown_);
    if (Family.DataWouldBeLost(UnsavedData()) &&
        !Questions().AskYesNo(zv::Translate(QStringLiteral("Beenden ohne Speichern ?"))))
        return;
    zv::ProgramTerminating = true;
    Binding.AbortAcquisition();
    StopAllTimers();
    zv::WaitMsThroughShutdown(ShutdownSettleMs);
    Link.CloseDevicePort();
    TakeControlsIntoSettings();
    WriteShutdownSettings(Settings, SettingsAtStart);
    zv::CloseSettings();
    close();
}

void TFoGX514::closeEvent(QCloseEvent* event)
{
    // The program ends only through ShutDown.
    if (!zv::ProgramTerminating) {
        event->ignore();
        return;
    }
    const QRect g = geometry();
    WriteMainWindowBounds({g.left(), g.top(), g.right() + 1, g.bottom() + 1});
    // The raw-waveform window is a window of its own: left open, it would
    // keep the program running.
    if (FoOriginal)
        FoOriginal->close();
    event->accept();
}

bool TFoGX514::eventFilter(QObject* watched, QEvent* event)
{
    // The voltage tracker keeps to the chart's bottom right corner.
    if (watched == XYChart && event->type() == QEvent::Resize)
        UTracker->move(XYChart->width() - UTracker->width(), XYChart->height() - UTracker->height());
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
        return FormKeyDown(watched, static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

void TFoGX514::DebugLog(const QString& text)
{
    if (!zv::DebugModus || zv::ProgramTerminating)
        return;
    // The memo keeps its last lines by itself.
    Debugmemo->appendPlainText(text);
}

void TFoGX514::SetDefaultTestName()
{
    if (Curves->TestName().isEmpty())
        Curves->SetTestName(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

std::optional<TShotPoint> TFoGX514::FindNearestShotPoint(int series, int x, int y) const
{
    if (series < 0 || series >= XYChart->SeriesCount())
        return std::nullopt;
    const auto p = XYChart->NearestPoint(series, QPoint(x, y));
    if (!p)
        return std::nullopt;
    return TShotPoint{int(p->Index), p->Pixel, p->Distance};
}

void TFoGX514::OriginalBtnClick()
{
    if (!FoOriginal)
        return;
    ToggleRawWindow();
}

void TFoGX514::IniDatei1Click()
{
    zv::EditSettingsFile();
}

// ---- chart ----

void TFoGX514::DrawShot(const std::shared_ptr<const TSchuss>& record)
{
    if (!record)
        return;
    const TSchuss& shot = *record;
    const TChartColors& c = Settings.Colors;
    const TOperatingMode mode = GetOperatingMode();
    const bool show = mode == TOperatingMode::Manual   ? c.Schussanzeige_manuell
                      : mode == TOperatingMode::Output ? c.Schussanzeige_oc
                                                       : c.Schussanzeige_tc;
    if (!show)
        return;
    if (Axes.RescalePending()) {
        UpdateAxes();
        Axes.ClearRescalePending();
    }
    try {
        // The record's own arrays, not a copy: the next record is never
        // converted into one the chart still holds (TShotRecords).
        const std::size_t n = std::size_t(std::max(shot.Points, 0));
        XYChart->SetValues(ShotSeries, {record, &shot.VoltageData}, {record, &shot.CurrentData}, n);
        const std::size_t measuring = std::size_t(std::max(shot.MeasureIndex, 0));
        XYChart->SetColorRuns(ShotSeries,
                              {{0, ColorOfValue(c.Farbeansteigend)}, {measuring, ColorOfValue(c.Farbeabfallend)}});
    } catch (const std::exception&) {
        // A shot that cannot be shown still counts as shown.
    }
    ShotShown = true;
    OverA->setVisible(shot.CurrentOverflow);
    OverV->setVisible(shot.VoltageOverflow);
    XYChart->update();
}

void TFoGX514::ClearShot()
{
    XYChart->Clear(ShotSeries);
    Family.ClearWorking();
    ShotShown = false;
}

void TFoGX514::ShowDeviceStatus(int state)
{
    Status->ShowDeviceStatus(state);
}

void TFoGX514::UpdateAxes()
{
    const TChartColors& c = Settings.Colors;
    try {
        DebugLog(QStringLiteral("Skala A = %1 MB A = %2")
                     .arg(Axes.CurrentScaleRow())
                     .arg(zv::FloatToStrDec(Ranges.Active().CurrentFullRange, 1)));
        DebugLog(QStringLiteral("Skala V = %1 MB V = %2")
                     .arg(Axes.VoltageScaleRow())
                     .arg(zv::FloatToStrDec(Ranges.Active().VoltageFullRange, 4)));

        const bool cursorOn = Readouts->CursorOn();
        XYChart->SetCursorTool({cursorOn, ShotSeries, ColorOfValue(c.FarbeCursor)});
        XYChart->SetNearestTool({cursorOn, ShotSeries, ColorOfValue(c.FarbeCursor), true});

        platform::TChartLook look = XYChart->Look();
        look.BackWall = true;
        look.BackWallColor = ColorOfValue(c.Farbescope);
        look.PanelColor = ColorOfValue(c.FarbeWall);
        look.NumberFormat.DecimalSeparator = zv::DecimalSeparator();
        XYChart->SetLook(look);
        for (platform::TVrTrackBar* t : {ITracker, UTracker})
            t->SetBackgroundColor(ColorOfValue(c.FarbeWall));

        const TAxesLayout& axes = Ranges.UpdateAxes(GetOperatingMode() == TOperatingMode::Transfer);
        XYChart->SetAxis(platform::BottomAxis,
                         WithScaling(XYChart->Axis(platform::BottomAxis), axes.Bottom, c.FarbeVSkala));
        XYChart->SetAxis(platform::LeftAxis, WithScaling(XYChart->Axis(platform::LeftAxis), axes.Left, c.FarbeASkala));
        if (FoOriginal)
            FoOriginal->TakeMainAxes(XYChart->Axis(platform::BottomAxis), XYChart->Axis(platform::LeftAxis));
    } catch (const std::exception& e) {
        DebugLog(QString::fromUtf8(e.what()));
    }
    const TScopedFlag updating(TrackersUpdating);
    ITracker->SetPosition(Axes.CurrentScaleRow());
    UTracker->SetPosition(Axes.VoltageScaleRow());
}

void TFoGX514::TrackerChange(bool currentAxis, int position)
{
    if (TrackersUpdating)
        return;
    Axes.ChooseRow(currentAxis, position);
    UpdateAxes();
}

void TFoGX514::RunAxisDialog(char axis, QPoint mouse)
{
    if (!FoAxisSetup)
        return;
    const std::optional<TUserLimits> limits = FoAxisSetup->RunAt(axis, mouse, Axes.DialogLimits());
    if (!limits)
        return;
    Axes.TakeUserLimits(*limits);
    UpdateAxes();
}

void TFoGX514::ShowChartEditor()
{
    // Titles, colours and visibility of the curves are the family's, and
    // the chart follows it; the title field shows the selected curve's title.
    gx514::ShowChartEditor(*XYChart, this, [this](int series, const platform::TSeriesStyle& style) {
        const int curve = CurveOfSeries(series);
        if (curve < 0) {
            XYChart->SetSeriesStyle(series, style);
            return;
        }
        Family.SetTitle(curve, style.Title);
        Family.SetColor(curve, style.Color);
        Family.SetVisible(curve, style.Active);
    });
}

void TFoGX514::xychartMouseMove(QPoint pixel)
{
    if (!Readouts->CursorOn() || !ShotShown || !XYChart->PlotRect().contains(pixel))
        return;
    const auto p = FindNearestShotPoint(ShotSeries, pixel.x(), pixel.y());
    if (!p)
        return;
    const auto x = XYChart->XValues(ShotSeries);
    const auto y = XYChart->YValues(ShotSeries);
    Readouts->ShowCursor(Axes.Layout(), y[std::size_t(p->Index)], x[std::size_t(p->Index)]);
}

}  // namespace gx514
