// The main window's commands: the test folder, saving and printing the
// characteristics, the setup and store dialogs, and the key map. The work
// itself lives in gx514core (CurveCommands, KeyMap, ScopeSetup); here the
// window passes what its controls show and applies the answers.
#include "tracer/forms/uFogx514.h"

#include "tracer/forms/CurveListPanel.h"
#include "tracer/forms/PulsePanel.h"
#include "tracer/forms/SeriesPanel.h"
#include "tracer/forms/StatusPanel.h"
#include "tracer/forms/uFoOriginal.h"

#include "tracer/core/CurveFiles.h"
#include "tracer/core/KeyMap.h"
#include "tracer/core/ScopeSetup.h"
#include "tracer/core/ScopedFlag.h"
#include "tracer/forms/CurveCommands.h"
#include "tracer/forms/PrintPreview.h"
#include "tracer/forms/UFoScopeSetup.h"
#include "tracer/forms/ufoTrace.h"

#include "platform/widgets/Chart.h"
#include "tracer/core/CurveFamily.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/uPathdialog.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace gx514 {

void TFoGX514::ConnectCommands()
{
    connect(Curves, &TCurveListPanel::FolderButtonClicked, this, [this] { testpfadButtonClick(); });
    connect(Curves, &TCurveListPanel::TestPathChanged, this, [this] { testpfadChange(); });
    connect(SaveallBtn, &QPushButton::clicked, this, [this] { SaveallBtnClick(); });
    connect(printallBtn, &QPushButton::clicked, this, [this] { PrintCurves(); });
    connect(SetupBtn, &QPushButton::clicked, this, [this] { RunSetupDialog(); });
    connect(Chartpopup->actions().at(0), &QAction::triggered, this, [this] { StoreCurve(); });
}

TSaveQuestions TFoGX514::Questions()
{
    TSaveQuestions q = LibrarySaveQuestions();
    // A question pumps events: the series waits behind it instead of pulsing on.
    q.AskYesNo = [this, ask = std::move(q.AskYesNo)](const QString& question) {
        return Cycle.Ask([&] { return ask(question); });
    };
    return q;
}

// ---- test folder ----

void TFoGX514::testpfadButtonClick()
{
    const QString chosen =
        zv::ChooseFolder(zv::Translate(QStringLiteral("Pfad für Datenablage")), Curves->Folder(), zv::Datapath);
    if (!TakeDataFolder(chosen, Curves->TestName(), Curves->CurveNumber(), Questions()))
        return;
    zv::Datapath = chosen;
    Curves->SetFolder(chosen);
}

void TFoGX514::testpfadChange()
{
    Status->ShowPath(Curves->TestPath());
}

// ---- saving ----

TCurveView TFoGX514::CurveView() const
{
    return Curves->View();
}

TCurveCommands TFoGX514::CurveCommands()
{
    TCurveFileSettings s;
    s.DataPath = zv::Datapath;
    s.CsvExtension = zv::CsvExtension;
    s.SaveAsJpeg = Settings.SpeichernalsJPG;
    s.AskPrintTitle = Settings.Kommentareingeben;
    s.DecimalSeparator = zv::DecimalSeparator();
    s.ListSeparator = zv::ListSeparator();
    return TCurveCommands(*XYChart, Family, s, Questions());
}

void TFoGX514::SaveCurve(int curve)
{
    SetDefaultTestName();
    CurveCommands().SaveCurve(CurveView(), curve);
}

void TFoGX514::SaveallBtnClick()
{
    SaveSeries(TSaveAllStart::Button);
}

void TFoGX514::SaveSeries(TSaveAllStart start)
{
    SetDefaultTestName();
    const TSeriesSave outcome = CurveCommands().SaveSeries(CurveView(), start, Curves->CurveNumber());
    if (outcome != TSeriesSave::Kept)
        Saved = outcome == TSeriesSave::Saved;
}

// ---- storing the working characteristic ----

void TFoGX514::StoreCurve()
{
    if (!Curves->CurveFamilyOn() || !FoTrace)
        return;
    TStoreTitleInputs inputs;
    inputs.Mode = GetOperatingMode();
    inputs.SpannungTText = Series->TargetVoltageText();
    inputs.GateSpannungText = Pulse->GateVoltageText();
    const auto request = FoTrace->Ask(Family.ProposeStore(inputs), Family.StoredCurves(), QCursor::pos());
    if (!request)
        return;  // the family is changed only by a confirmed dialog

    const int k = Family.StoreWorking(request->Number, request->Title);
    // The new curve is on no disk yet, also when the series was saved before.
    Saved = false;
    Curves->CurveStored(k);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (Settings.SpeichernSofort)
        SaveCurve(k);
}

// ---- printing ----

void TFoGX514::PrintCurves()
{
    CurveCommands().PrintCurves(
        CurveView(),
        [](QString& title) {
            title.clear();
            return zv::InputString(zv::Translate(QStringLiteral("Titel für Ausdruck")), title);
        },
        [this](platform::TChart& chart) { RunChartPreview(chart, this); });
}

// ---- setup dialog ----

void TFoGX514::RunSetupDialog()
{
    TChartColors& c = Settings.Colors;
    // Offered as the chart shows them, so changes made in the chart editor stay.
    c.Farbescope = ColorValueOf(XYChart->Look().BackWallColor, c.Farbescope);
    c.FarbeWall = ColorValueOf(XYChart->Look().PanelColor, c.FarbeWall);
    if (FoScopeSetup)
        RunScopeSetupDialog(*FoScopeSetup, Settings.Acquisition, c);
    // Also after a cancel: the axes, the settings and the acquisition as they stand.
    UpdateAxes();
    WriteScopeSetupSettings(Settings);
    if (const auto shot = LastShot(); ShotShown && shot)
        DrawShot(shot);
    ApplyRangesAndArm();
}

// ---- raw-waveform window ----

void TFoGX514::ToggleRawWindow()
{
    if (!FoOriginal)
        return;
    if (FoOriginal->isVisible()) {
        FoOriginal->hide();
    } else {
        FoOriginal->show();
        FoOriginal->ShowShot(LastShot(), RawViewLook());
    }
    show();
    raise();
    activateWindow();
}

// ---- key map ----

bool TFoGX514::FormKeyDown(QObject* receiver, QKeyEvent* event)
{
    // A key a control leaves alone travels up to its parents, and each of
    // them passes this preview again: a key is mapped once, where it landed.
    if (event == keySeen_ && keySeenAt_ && keySeenAt_ != receiver && receiver->isWidgetType() &&
        keySeenAt_->isWidgetType() &&
        static_cast<QWidget*>(receiver)->isAncestorOf(static_cast<QWidget*>(keySeenAt_.data()))) {
        keySeenAt_ = receiver;
        return false;
    }
    keySeen_ = event;
    keySeenAt_ = receiver;

    TKeyInput in;
    in.Key = event->key();
    in.Modifiers = event->modifiers();
    const QWidget* focus = QApplication::focusWidget();
    in.Focus = Curves->FocusOf(focus);
    in.Mode = GetOperatingMode();
    in.Paused = Cycle.Paused();
    const TKeyAction a = MapKey(in);

    if (a.FocusChart)
        XYChart->setFocus();
    if (!a.DebugText.isEmpty())
        DebugLog(zv::Translate(a.DebugText));
    switch (a.Command) {
    case TKeyCommand::None: break;
    case TKeyCommand::StartStop: StartStop(); break;
    case TKeyCommand::ShutDown: ShutDown(); break;
    case TKeyCommand::StoreCurve: StoreCurve(); break;
    case TKeyCommand::ClearShot: ClearShot(); break;
    case TKeyCommand::TogglePause: TogglePause(); break;
    case TKeyCommand::ToggleDebugMemo:
        Debugmemo->setVisible(!Debugmemo->isVisible());
        if (!zv::DebugModus && Debugmemo->isVisible())
            Debugmemo->appendPlainText(zv::Translate(QStringLiteral("Debugmodus ist aus")));
        break;
    case TKeyCommand::ToggleRawWindow: ToggleRawWindow(); break;
    case TKeyCommand::SaveAll: SaveSeries(TSaveAllStart::Key); break;
    case TKeyCommand::Print: PrintCurves(); break;
    case TKeyCommand::Setup: RunSetupDialog(); break;
    }
    if (a.PausePanelVisible)
        Pausenpanel->setVisible(Cycle.Paused());
    return a.Consumed;
}

}  // namespace gx514
