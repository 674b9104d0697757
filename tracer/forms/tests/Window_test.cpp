// The main window on its own (no instrument, no device), on virtual time:
// closing, the shutdown question, the debug memo, the LED, the axes, a drawn
// shot checked by its pixels, the curve list and the operator panel.
#include "tracer/forms/uChartEditor.h"
#include "tracer/forms/uFoAxisSetup.h"
#include "tracer/forms/uFoOriginal.h"
#include "tracer/forms/uFogx514.h"

#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/uFoEingabe.h"
#include "applib/kqPolyglotCore.h"
#include "platform/Clock.h"
#include "platform/widgets/Chart.h"
#include "platform/widgets/VrArrow.h"
#include "platform/widgets/VrCheckLed.h"
#include "platform/widgets/VrTrackBar.h"
#include "tracer/core/KeyedTexts.h"
#include "tracer/tests/support/FindComponent.h"
#include "tracer/tests/support/MainWindowFixture.h"

#include "applib/forms/ZvTranslatorForm.h"
#include "applib/forms/uFoMsg.h"
#include "testsupport/ChildProcess.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPixmap>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace gx514;

namespace {

// A limit field of the axis dialog, by its name.
QDoubleSpinBox* LimitField(const TFoAxisSetup& dialog, const char* name)
{
    return FindComponent<QDoubleSpinBox>(dialog, name);
}

class WindowTest : public gx514test::TMainWindowFixture {
protected:
    // The window on a settings file; the start-up timer stays unfired.
    void Create(const QByteArray& ini = QByteArray("[PROGRAMM]\r\n"), const TFoGX514Dialogs& dialogs = {})
    {
        CreateWindow(ini, dialogs);
    }

    // Answers the next question dialog; `asked` tells whether one came.
    // `whileOpen` runs while it shows, before the answer.
    void AnswerQuestion(bool yes, std::function<void()> whileOpen = {})
    {
        asked = false;
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, yes, whileOpen] {
            if (auto* d = qobject_cast<zv::TFoEingabe*>(QApplication::activeModalWidget())) {
                asked = d->windowTitle() == QStringLiteral("Frage");
                if (whileOpen)
                    whileOpen();
                d->done(yes ? zv::TFoEingabe::mrOk : zv::TFoEingabe::mrCancel);
                poll->deleteLater();
            }
        });
        poll->start(5);
    }

    bool asked = false;
};

// A shot rising along I = 10 A/V to 10 V, 100 A and falling back along I = 5 A/V.
TSchuss TestShot(bool currentOverflow, bool voltageOverflow)
{
    TSchuss s;
    const int half = 500;
    s.Points = 2 * half;
    for (int i = 0; i < half; ++i) {
        const double v = 10.0 * i / half;
        s.VoltageData.push_back(v);
        s.CurrentData.push_back(10 * v);
    }
    for (int i = 0; i < half; ++i) {
        const double v = 10.0 - 10.0 * i / half;
        s.VoltageData.push_back(v);
        s.CurrentData.push_back(5 * v);
    }
    s.TimeData.assign(s.VoltageData.size(), 0);
    s.GateData.assign(s.VoltageData.size(), 0);
    s.MeasureIndex = half;
    s.CurrentOverflow = currentOverflow;
    s.VoltageOverflow = voltageOverflow;
    return s;
}

// Whether a colour lies within a pixel of a point of the image.
bool ColourNear(const QImage& image, QPointF at, const QColor& colour)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QPoint p(int(std::lround(at.x())) + dx, int(std::lround(at.y())) + dy);
            if (image.rect().contains(p) && image.pixelColor(p) == colour)
                return true;
        }
    return false;
}

}  // namespace

TEST_F(WindowTest, CloseBoxIsRefusedAndTheEndKeyEndsTheProgram)
{
    Create();
    window->show();
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(zv::ProgramTerminating);

    // End ends it also while an edit, which uses the key itself, has the focus.
    QTest::keyClick(ui().editTestname, Qt::Key_End);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(zv::ProgramTerminating);
    zv::CloseSettings();
    EXPECT_TRUE(IniText().contains(QStringLiteral(".bounds=")));
    EXPECT_TRUE(IniText().contains(QStringLiteral("[KALIBRIERWERTE]")));
}

TEST_F(WindowTest, ShutdownQuestion)
{
    struct {
        const char* name;
        bool shotShown, workingPoints, endeOhneSpeichern, saved, answer;
        bool asks, ends;
    } const cases[] = {
        {"no shot", false, false, false, false, false, false, true},
        {"unsaved shot, No", true, false, false, false, false, true, false},
        {"unsaved shot, Yes", true, false, false, false, true, true, true},
        // The shot display flags are off by default: the series drew no shot.
        {"unsaved points, no shot drawn, No", false, true, false, false, false, true, false},
        {"ending without saving allowed", true, true, true, false, false, false, true},
        {"saved", true, true, false, true, false, false, true},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zv::ProgramTerminating = false;
        window.reset();
        zv::WriteSettingBool(QStringLiteral("Programm"), QStringLiteral("EndeOhneSpeichern"), c.endeOhneSpeichern);
        window.Make();
        Access::Startuptimer(*window).SetEnabled(false);
        window->show();
        Access::ShotShown(*window) = c.shotShown;
        if (c.workingPoints)
            Access::Family(*window).AppendWorkingPoint(1, 10);
        Access::Saved(*window) = c.saved;
        AnswerQuestion(c.answer);
        ui().ExitBtn->click();
        EXPECT_EQ(asked, c.asks);
        EXPECT_EQ(bool(zv::ProgramTerminating), c.ends);
        EXPECT_EQ(window->isVisible(), !c.ends);
    }
}

// The core outlives the window it was handed to: a reply, a lost line or a
// timer after the window has ended reaches nothing of the window.
TEST_F(WindowTest, TheCoreGoesOnWithoutTheWindowItWasHandedTo)
{
    Start();
    TTracerCore core;
    {
        TFoGX514 ended(core);
        Access::Startuptimer(ended).SetEnabled(false);
        core.Link.ReceiveCharacters("K: 20000,0,40000,0,100000,0,200000,0,1000,0,2000,0,4000,0,8000,0,200000,0,#");
        Access::Ui(ended).EditBetriebsart->setCurrentIndex(int(TOperatingMode::Output));
        Access::StartStop(ended);
        ASSERT_TRUE(core.Cycle.StepPending());
        core.Poll.Start();
    }
    EXPECT_FALSE(core.Cycle.StepPending());
    EXPECT_FALSE(core.Poll.Running());
    // A reply that would set the edits and the axes, an error that would show.
    core.Link.ReceiveCharacters("G:123,500,100,1000,3,#E1#");
    clock.Advance(1'000'000);
    QCoreApplication::processEvents();
    EXPECT_EQ(core.Link.CurrentRangeIndex(), 3);
}

// End's question while a series runs: no step fires behind it however long
// it stays open; answered No, the series goes on.
TEST_F(WindowTest, ShutdownQuestionHoldsTheRunningSeries)
{
    Create();
    window->show();
    // The device's calibration, as its reply to "K" gives it.
    Access::Link(*window).ReceiveCharacters(
        "K: 20000,0,40000,0,100000,0,200000,0,1000,0,2000,0,4000,0,8000,0,200000,0,#");
    ASSERT_TRUE(Access::Link(*window).CalibrationReceived());
    ui().EditBetriebsart->setCurrentIndex(int(TOperatingMode::Output));
    TMeasurementCycle& cycle = Access::Cycle(*window);
    Access::StartStop(*window);
    ASSERT_TRUE(cycle.SeriesRunning());
    ASSERT_TRUE(cycle.StepPending());
    Access::ShotShown(*window) = true;
    Access::Saved(*window) = false;
    bool heldWhileOpen = false;
    AnswerQuestion(false, [&] {
        clock.Advance(4'000'000);
        heldWhileOpen = cycle.SeriesRunning() && cycle.StepPending() && !cycle.FireShotBusy();
    });
    ui().ExitBtn->click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(heldWhileOpen);
    EXPECT_FALSE(zv::ProgramTerminating);
    EXPECT_TRUE(cycle.StepPending());
}

TEST_F(WindowTest, DebugMemoOnlyInDebugModeAndAtMostAThousandLines)
{
    Create();
    Access::DebugLog(*window, QStringLiteral("nicht gezeigt"));
    EXPECT_TRUE(ui().Debugmemo->toPlainText().isEmpty());

    zv::DebugModus = true;
    for (int i = 0; i < 1005; ++i)
        Access::DebugLog(*window, QStringLiteral("Zeile %1").arg(i));
    Access::DebugLog(*window, QString());
    const QStringList lines = ui().Debugmemo->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 1000);
    EXPECT_EQ(lines.front(), "Zeile 6");
    EXPECT_EQ(lines.back(), "");
}

TEST_F(WindowTest, DefaultTestNameOnlyWhenEmpty)
{
    Create();
    ui().editTestname->setText(QStringLiteral("Probe"));
    Access::SetDefaultTestName(*window);
    EXPECT_EQ(ui().editTestname->text(), "Probe");
    ui().editTestname->clear();
    Access::SetDefaultTestName(*window);
    EXPECT_EQ(ui().editTestname->text(), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

TEST_F(WindowTest, LedStates)
{
    Create();
    struct {
        int state;
        const char* caption;
        QColor lamp;
        bool checked;
    } const cases[] = {
        {0, "  Offline ", QColor(255, 0, 0), false},
        {1, "  Online ", QColor(0, 128, 0), false},
        {2, "  Aktiv ", QColor(0, 255, 0), true},
        {3, "  Daten ", QColor(0, 255, 0), true},
    };
    for (const auto& c : cases) {
        Access::ShowDeviceStatus(*window, c.state);
        EXPECT_EQ(ui().StatusLed->State().Caption, QString::fromLatin1(c.caption));
        EXPECT_EQ(ui().StatusLed->State().Checked, c.checked) << c.state;
        EXPECT_EQ(ui().StatusLed->LampColor(), c.lamp) << c.state;
    }
    EXPECT_EQ(ui().StatusLed->State().Low, QColor(255, 255, 0));
    // Another state leaves the LED as it was.
    Access::ShowDeviceStatus(*window, 7);
    EXPECT_EQ(ui().StatusLed->State().Caption, "  Daten ");
}

TEST_F(WindowTest, AxesFollowTheTablesTheTrackersAndTheOperatorLimits)
{
    Create("[BETRIEBSART]\r\nBetriebsart=1\r\n[CHARTEINSTELLUNGEN]\r\nUser_Umax=10\r\nUser_Umin=0\r\nUser_UTicks=1\r\n"
           "User_Imax=100\r\nUser_Imin=0\r\nUser_ITicks=10\r\n");
    Access::UpdateAxes(*window);
    const platform::TAxisSettings bottom = ui().XYChart->Axis(platform::BottomAxis);
    EXPECT_NEAR(bottom.Minimum, -2.2, 1e-9);
    EXPECT_NEAR(bottom.Maximum, 22.2, 1e-9);
    EXPECT_DOUBLE_EQ(bottom.Increment, 2);
    EXPECT_EQ(bottom.Title, "V");
    EXPECT_EQ(bottom.LabelFormat, "#0.00");
    EXPECT_EQ(bottom.LabelAngle, 90);
    // The shipped 400 A range names row 11, which the table lacks: the
    // 1000 A row is the smallest that holds it.
    const platform::TAxisSettings left = ui().XYChart->Axis(platform::LeftAxis);
    EXPECT_NEAR(left.Maximum, 1110, 1e-9);
    EXPECT_EQ(ui().ITracker->Position(), 1);
    EXPECT_EQ(ui().UTracker->Position(), 4);

    Access::ApplyRangesAndArm(*window);  // as the start-up arms
    ui().UTracker->SetPosition(3);
    EXPECT_NEAR(ui().XYChart->Axis(platform::BottomAxis).Maximum, 11.1, 1e-9);
    ui().ITracker->SetPosition(0);
    EXPECT_NEAR(ui().XYChart->Axis(platform::LeftAxis).Maximum, 222, 1e-9);
    // Arming before the next shot keeps the operator's rows; a new current range takes its own.
    Access::ApplyRangesAndArm(*window);
    Access::UpdateAxes(*window);
    EXPECT_EQ(ui().ITracker->Position(), 0);
    EXPECT_EQ(ui().UTracker->Position(), 3);
    EXPECT_NEAR(ui().XYChart->Axis(platform::LeftAxis).Maximum, 222, 1e-9);
    // The device names current range 3 (800 A) in its reply to "G".
    Access::Link(*window).ReceiveCharacters(
        QStringLiteral("G:%1,500,100,1000,3,#").arg(Access::Link(*window).Pulse().LoadCurrentTenths).toLatin1());
    Access::ApplyRangesAndArm(*window);
    Access::UpdateAxes(*window);
    EXPECT_EQ(ui().ITracker->Position(), 1);
    EXPECT_EQ(ui().UTracker->Position(), 3);
    ui().ITracker->SetPosition(0);

    // The stored limits taken as the axis dialog's OK takes them.
    Access::Axes(*window).TakeUserLimits(Access::Axes(*window).DialogLimits());
    Access::UpdateAxes(*window);
    EXPECT_NEAR(ui().XYChart->Axis(platform::BottomAxis).Minimum, -0.55, 1e-9);
    EXPECT_NEAR(ui().XYChart->Axis(platform::BottomAxis).Maximum, 10.55, 1e-9);
    EXPECT_DOUBLE_EQ(ui().XYChart->Axis(platform::BottomAxis).Increment, 1);
    ui().ITracker->SetPosition(1);
    EXPECT_FALSE(Access::Axes(*window).UserLimitsActive());
    EXPECT_NEAR(ui().XYChart->Axis(platform::BottomAxis).Maximum, 11.1, 1e-9);
    EXPECT_NEAR(ui().XYChart->Axis(platform::LeftAxis).Maximum, 1110, 1e-9);
}

TEST_F(WindowTest, DrawnShotShowsRisingAndFallingColoursAndOverflowArrows)
{
    // Output mode shows shots; rising blue, falling magenta on a white wall; current row 0 (200 A).
    Create("[BETRIEBSART]\r\nBetriebsart=1\r\n[ADC_A]\r\nScale_02=0\r\n"
           "[CHARTEINSTELLUNGEN]\r\nSchussanzeige_oc=ja\r\nFarbeansteigend=16711680\r\nFarbeabfallend=16711935\r\n"
           "Farbescope=16777215\r\n");
    window->resize(1900, 1000);
    window->show();
    const auto drawn = std::make_shared<TSchuss>(TestShot(true, false));
    Access::DrawShot(*window, drawn);
    EXPECT_TRUE(Access::ShotShown(*window));
    // The chart shows the shot's own arrays, not a copy of them.
    EXPECT_EQ(ui().XYChart->XValues(ShotSeries).data(), drawn->VoltageData.data());
    EXPECT_EQ(ui().XYChart->YValues(ShotSeries).data(), drawn->CurrentData.data());
    EXPECT_EQ(ui().XYChart->XValues(ShotSeries).size(), drawn->VoltageData.size());
    EXPECT_EQ(ui().UTracker->geometry().bottomRight(), ui().XYChart->rect().bottomRight());
    EXPECT_TRUE(ui().OverA->isVisible());
    EXPECT_FALSE(ui().OverV->isVisible());

    const QImage image = ui().XYChart->grab().toImage();
    const QColor blue(0, 0, 255), magenta(255, 0, 255), arrow(255, 128, 128);
    platform::TChart& chart = *ui().XYChart;
    EXPECT_TRUE(ColourNear(image, chart.ToPixel(ShotSeries, 5, 50), blue));
    EXPECT_FALSE(ColourNear(image, chart.ToPixel(ShotSeries, 5, 50), magenta));
    EXPECT_TRUE(ColourNear(image, chart.ToPixel(ShotSeries, 8, 40), magenta));
    EXPECT_FALSE(ColourNear(image, chart.ToPixel(ShotSeries, 8, 40), blue));
    EXPECT_EQ(image.pixelColor(ui().OverA->geometry().center()), arrow);
    EXPECT_NE(image.pixelColor(ui().OverV->geometry().center()), arrow);

    // The next shot's flags; clearing keeps the arrows as they are.
    Access::DrawShot(*window, std::make_shared<TSchuss>(TestShot(false, true)));
    EXPECT_FALSE(ui().OverA->isVisible());
    EXPECT_TRUE(ui().OverV->isVisible());
    Access::ClearShot(*window);
    EXPECT_FALSE(Access::ShotShown(*window));
    EXPECT_TRUE(ui().OverV->isVisible());
    EXPECT_TRUE(chart.XValues(ShotSeries).empty());

    // In manual mode (display flag off) a shot changes nothing.
    ui().EditBetriebsart->setCurrentIndex(0);
    Access::DrawShot(*window, std::make_shared<TSchuss>(TestShot(true, false)));
    EXPECT_FALSE(Access::ShotShown(*window));
    EXPECT_TRUE(chart.XValues(ShotSeries).empty());
    EXPECT_FALSE(ui().OverA->isVisible());
}

TEST_F(WindowTest, ShotWithMeasuringPointZeroIsAllFalling)
{
    Create("[BETRIEBSART]\r\nBetriebsart=1\r\n[ADC_A]\r\nScale_02=0\r\n"
           "[CHARTEINSTELLUNGEN]\r\nSchussanzeige_oc=ja\r\nFarbeansteigend=16711680\r\nFarbeabfallend=16711935\r\n"
           "Farbescope=16777215\r\n");
    window->resize(1200, 800);
    window->show();
    auto shot = std::make_shared<TSchuss>(TestShot(false, false));
    shot->MeasureIndex = 0;
    Access::DrawShot(*window, shot);
    const QImage image = ui().XYChart->grab().toImage();
    EXPECT_TRUE(ColourNear(image, ui().XYChart->ToPixel(ShotSeries, 5, 50), QColor(255, 0, 255)));
    EXPECT_FALSE(ColourNear(image, ui().XYChart->ToPixel(ShotSeries, 5, 50), QColor(0, 0, 255)));
}

// The input ranges' start values win over the stored ones, yet schedule no
// parameter send: nothing goes out and nothing is stored before the start-up
// sends the parameters.
TEST_F(WindowTest, InputDefaultsWinButScheduleNoSend)
{
    Create(
        "[PROGRAMM]\r\nDebugModus=ja\r\n[BETRIEBSART]\r\nLastdauer=700\r\n"
        "[EINGABEBEREICH]\r\nEDITLASTDAUER_Default=1500\r\nEDITGATESTROM_Default=250\r\nEDITGATESPANNUNG_Inc=0,05\r\n"
        "EDITLASTDAUER_Min=50\r\n");
    EXPECT_DOUBLE_EQ(ui().editLastdauer->value(), 1500);
    EXPECT_DOUBLE_EQ(ui().editLastdauer->minimum(), 50);
    EXPECT_DOUBLE_EQ(ui().EditGateStrom->value(), 250);
    EXPECT_DOUBLE_EQ(ui().EditGateSpannung->singleStep(), 0.05);
    clock.Advance(2'000'000);
    EXPECT_FALSE(ui().Debugmemo->toPlainText().contains(QStringLiteral("->")));
    EXPECT_FALSE(ui().Debugmemo->toPlainText().contains(QStringLiteral("Open")));
    zv::CloseSettings();
    EXPECT_TRUE(IniText().contains(QStringLiteral("Lastdauer=700")));
}

// The end writes back what the operator changed; every other key it writes
// keeps the text the file held, however the program bounded or rounded it.
TEST_F(WindowTest, EndKeepsTheStoredTextOfWhatTheOperatorLeftAlone)
{
    const QByteArray kept[] = {"Samplerate_Hz=0",  "TriggerOffset=500",        "Oversampling=0",
                               "SampleTime_ns=-1", "Triggersource=300",        "Betriebsart=7",
                               "MessbereichV=7",   "Automatik_IncWert=12,345", "Transfer_StartWert=99999"};
    QByteArray file = "[PROGRAMM]\r\nUseCursor=true\r\n[BETRIEBSART]\r\nTransfer_IncWert=5\r\n";
    for (const QByteArray& line : kept)
        file += line + "\r\n";
    Create(file);
    ui().EditIncwert_T->setValue(7);
    Access::ShutDown(*window);
    clock.Advance(2'000'000);
    zv::CloseSettings();
    const QString ini = IniText();
    for (const QByteArray& line : kept)
        EXPECT_TRUE(ini.contains(QString::fromLatin1(line + "\r\n"))) << line.constData();
    EXPECT_TRUE(ini.contains(QStringLiteral("UseCursor=true\r\n")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Transfer_IncWert=7,00\r\n")));
}

// A shutdown stops the delayed parameter send but keeps the edit it was
// waiting to store; it also closes the raw-waveform window (a window of its
// own would keep the program running), and an End pressed during its
// question starts no second shutdown.
TEST_F(WindowTest, ShutdownStoresThePendingEditClosesTheRawWindowAndRunsOnce)
{
    TFoOriginal raw;
    Create("[PROGRAMM]\r\nDebugModus=ja\r\n", {.Original = &raw});
    window->show();
    ui().OriginalBtn->click();
    EXPECT_TRUE(raw.isVisible());
    Access::ShotShown(*window) = true;  // a shot shown and not saved: the question comes
    Access::Saved(*window) = false;
    ui().editLastdauer->setValue(900);

    int questions = 0;
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, poll, [this, &questions] {
        if (auto* d = qobject_cast<zv::TFoEingabe*>(QApplication::activeModalWidget())) {
            ++questions;
            Access::ShutDown(*window);  // End again while the question is open
            d->done(zv::TFoEingabe::mrOk);
        }
    });
    poll->start(5);
    Access::ShutDown(*window);
    delete poll;
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(zv::ProgramTerminating);
    EXPECT_FALSE(raw.isVisible());
    clock.Advance(2'000'000);
    zv::CloseSettings();
    EXPECT_TRUE(IniText().contains(QStringLiteral("Lastdauer=900")));
}

TEST_F(WindowTest, CursorReadoutShowsTheNearestShotPoint)
{
    Create(
        "[BETRIEBSART]\r\nBetriebsart=1\r\n[ADC_A]\r\nScale_02=0\r\n[CHARTEINSTELLUNGEN]\r\nSchussanzeige_oc=ja\r\n");
    window->resize(1200, 800);
    window->show();
    platform::TChart& chart = *ui().XYChart;
    Access::UpdateAxes(*window);
    const QPoint top = chart.ToPixel(ShotSeries, 10, 100).toPoint();

    // Nothing is shown before a shot.
    emit chart.MouseMoved(top, {});
    EXPECT_TRUE(ui().Stromcursor->text().isEmpty());

    auto shot = std::make_shared<TSchuss>();
    shot->Points = 3;
    shot->VoltageData = {2, 10, 10};
    shot->CurrentData = {20, 100, 50};
    shot->MeasureIndex = 1;
    Access::DrawShot(*window, shot);
    emit chart.MouseMoved(top + QPoint(3, 2), {});
    EXPECT_EQ(ui().Stromcursor->text(), "100,0 A");
    EXPECT_EQ(ui().Spannungcursor->text(), "10,00 V");

    // With the cursor switched off, or outside the plot, nothing changes.
    ui().usecursor->setChecked(false);
    emit chart.MouseMoved(chart.ToPixel(ShotSeries, 2, 20).toPoint(), {});
    EXPECT_EQ(ui().Stromcursor->text(), "100,0 A");
    ui().usecursor->setChecked(true);
    emit chart.MouseMoved(QPoint(1, 1), {});
    EXPECT_EQ(ui().Stromcursor->text(), "100,0 A");
    emit chart.MouseMoved(chart.ToPixel(ShotSeries, 3, 25).toPoint(), {});
    EXPECT_EQ(ui().Stromcursor->text(), "20,0 A");
    EXPECT_EQ(ui().Spannungcursor->text(), "2,00 V");
}

TEST_F(WindowTest, AxisDialogRefusesLimitsThatCannotScaleAndStoresTheOthers)
{
    TFoAxisSetup dialog;
    Create("[BETRIEBSART]\r\nBetriebsart=1\r\n", {.AxisSetup = &dialog});
    Access::UpdateAxes(*window);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    // A tool window; each row with the decimals and unit its limits are stored with.
    EXPECT_EQ(dialog.windowTitle(), "Achsenskalen einstellen");
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::Tool));
    QStringList captions;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        captions << label->text();
    EXPECT_EQ(captions, (QStringList{"I - Max", "Ticks", "Min", "U - Max", "Ticks", "Min"}));
    for (const QDoubleSpinBox* e :
         {LimitField(dialog, "editimax"), LimitField(dialog, "editIticks"), LimitField(dialog, "EditImin")}) {
        EXPECT_EQ(e->decimals(), 1);
        EXPECT_EQ(e->suffix(), " A");
    }
    for (const QDoubleSpinBox* e :
         {LimitField(dialog, "EditUMax"), LimitField(dialog, "EditUTicks"), LimitField(dialog, "EditUmin")}) {
        EXPECT_EQ(e->decimals(), 2);
        EXPECT_EQ(e->suffix(), " V");
    }

    // Already the first use places it by the mouse: above it for the voltage
    // axis, the voltage row's maximum to type into.
    QRect placed;
    const QWidget* focused = nullptr;
    QTimer::singleShot(0, [&] {
        placed = dialog.frameGeometry();
        focused = dialog.focusWidget();
        dialog.reject();
    });
    Access::RunAxisDialog(*window, 'U', QPoint(100, 400));
    EXPECT_EQ(placed.left(), 80);
    EXPECT_EQ(placed.bottom() + 1, 380);
    EXPECT_EQ(focused, LimitField(dialog, "EditUMax"));

    // Cancelled near the bottom right corner: placed on the screen, nothing changes.
    QTimer::singleShot(0, [&] { dialog.reject(); });
    Access::RunAxisDialog(*window, 'U', screen.bottomRight() - QPoint(5, 5));
    EXPECT_TRUE(screen.contains(dialog.geometry())) << dialog.x() << "," << dialog.y();
    EXPECT_FALSE(Access::Axes(*window).UserLimitsActive());
    EXPECT_NEAR(ui().XYChart->Axis(platform::BottomAxis).Maximum, 22.2, 1e-9);
    // The presets came from the tables (20 V row, the 1000 A row of the 400 A range).
    EXPECT_DOUBLE_EQ(LimitField(dialog, "EditUMax")->value(), 20);
    EXPECT_DOUBLE_EQ(LimitField(dialog, "editimax")->value(), 1000);

    bool refused = false;
    QTimer::singleShot(0, [&] {
        placed = dialog.frameGeometry();
        focused = dialog.focusWidget();
        LimitField(dialog, "EditUMax")->setValue(10);
        LimitField(dialog, "EditUmin")->setValue(0);
        LimitField(dialog, "EditUTicks")->setValue(0);
        dialog.accept();
        refused = dialog.isVisible();
        LimitField(dialog, "EditUTicks")->setValue(1);
        LimitField(dialog, "editimax")->setValue(100);
        LimitField(dialog, "EditImin")->setValue(100);
        dialog.accept();
        refused = refused && dialog.isVisible();
        LimitField(dialog, "EditImin")->setValue(0);
        // 0.04 A would be stored as "0,0": no step to scale by.
        LimitField(dialog, "editIticks")->setValue(0.04);
        dialog.accept();
        refused = refused && dialog.isVisible();
        LimitField(dialog, "editIticks")->setValue(10);
        dialog.accept();
    });
    Access::RunAxisDialog(*window, 'I', QPoint(100, 100));
    // Below the mouse for the current axis, at the current row's maximum.
    EXPECT_EQ(placed.topLeft(), QPoint(80, 80));
    EXPECT_EQ(focused, LimitField(dialog, "editimax"));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(Access::Axes(*window).UserLimitsActive());
    EXPECT_NEAR(ui().XYChart->Axis(platform::BottomAxis).Minimum, -0.55, 1e-9);
    EXPECT_NEAR(ui().XYChart->Axis(platform::BottomAxis).Maximum, 10.55, 1e-9);
    EXPECT_NEAR(ui().XYChart->Axis(platform::LeftAxis).Maximum, 105.5, 1e-9);
    zv::CloseSettings();
    EXPECT_TRUE(IniText().contains(QStringLiteral("User_Umax=10,00")));
    EXPECT_TRUE(IniText().contains(QStringLiteral("User_UTicks=1,00")));
    EXPECT_TRUE(IniText().contains(QStringLiteral("User_ITicks=10,0")));
}

// The axis dialog's limits are read and typed with the program's separator,
// whatever the system's locale; the dialog, made once, follows a separator
// changed since.
TEST_F(WindowTest, AxisDialogUsesTheProgramsSeparator)
{
    const struct TRestore {
        QLocale locale;
        QChar separator;
        ~TRestore()
        {
            QLocale::setDefault(locale);
            zv::SetDecimalSeparator(separator);
        }
    } restore{QLocale(), zv::DecimalSeparator()};
    QLocale::setDefault(QLocale(QLocale::English));
    zv::SetDecimalSeparator(QLatin1Char('.'));
    TFoAxisSetup dialog;
    zv::SetDecimalSeparator(QLatin1Char(','));
    dialog.SetLimits({12.5, 0, 2.5, 20, 0, 0.25});
    EXPECT_EQ(LimitField(dialog, "editimax")->text(), QStringLiteral("12,5 A"));
    EXPECT_EQ(LimitField(dialog, "EditUTicks")->text(), QStringLiteral("0,25 V"));
    // Typed as the operator types it.
    auto* field = LimitField(dialog, "EditUMax")->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("7,25 V"));
    LimitField(dialog, "EditUMax")->interpretText();
    EXPECT_DOUBLE_EQ(dialog.Limits().User_Umax, 7.25);
}

TEST_F(WindowTest, RawViewAxesFollowTheChartAxes)
{
    TFoOriginal raw;
    Create("[BETRIEBSART]\r\nBetriebsart=1\r\n[CHARTEINSTELLUNGEN]\r\nUser_Umax=10\r\nUser_Umin=0\r\nUser_UTicks=1\r\n"
           "User_Imax=100\r\nUser_Imin=0\r\nUser_ITicks=10\r\n",
           {.Original = &raw});
    const auto expectSame = [&](platform::TAxisId rawAxis, platform::TAxisId mainAxis) {
        const platform::TAxisSettings& r = raw.UrwertChart().Axis(rawAxis);
        const platform::TAxisSettings& m = ui().XYChart->Axis(mainAxis);
        EXPECT_EQ(r.Title, m.Title);
        EXPECT_EQ(r.Minimum, m.Minimum);
        EXPECT_EQ(r.Maximum, m.Maximum);
        EXPECT_EQ(r.Increment, m.Increment);
        EXPECT_EQ(r.LabelFormat, m.LabelFormat);
    };
    // From the tables (row 0 of the current table: "#0.0"), then from the operator's limits.
    Access::UpdateAxes(*window);
    ui().ITracker->SetPosition(0);
    EXPECT_NEAR(raw.UrwertChart().Axis(platform::RightAxis).Maximum, 222, 1e-9);
    EXPECT_EQ(raw.UrwertChart().Axis(platform::RightAxis).LabelFormat, "#0.0");
    expectSame(platform::LeftAxis, platform::BottomAxis);
    expectSame(platform::RightAxis, platform::LeftAxis);
    // The stored limits taken as the axis dialog's OK takes them.
    Access::Axes(*window).TakeUserLimits(Access::Axes(*window).DialogLimits());
    Access::UpdateAxes(*window);
    EXPECT_NEAR(raw.UrwertChart().Axis(platform::LeftAxis).Maximum, 10.55, 1e-9);
    expectSame(platform::LeftAxis, platform::BottomAxis);
    expectSame(platform::RightAxis, platform::LeftAxis);
}

TEST_F(WindowTest, GrafikSetupOpensTheChartEditorOnTheChart)
{
    Create();
    QAction* setup = nullptr;
    for (QAction* a : ui().Chartpopup->actions())
        if (a->text() == QStringLiteral("Grafik Setup"))
            setup = a;
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(setup->isEnabled());
    int seriesListed = -1;
    QTimer::singleShot(0, [&] {
        if (auto* e = qobject_cast<TChartEditor*>(QApplication::activeModalWidget())) {
            seriesListed = int(e->SeriesRows.size());
            e->SeriesRows[0].Title->setText(QStringLiteral("Schuss"));
            e->accept();
        }
    });
    setup->trigger();
    EXPECT_EQ(seriesListed, ui().XYChart->SeriesCount());
    EXPECT_EQ(ui().XYChart->SeriesStyle(0).Title, "Schuss");
}

TEST_F(WindowTest, CurveListShowsHidesRetitlesAndRecoloursTheSeries)
{
    Create("[PROGRAMM]\r\nAutoTraceInc=ja\r\n");
    window->show();
    QListView& list = *ui().ChartListBox1;
    platform::TChart& chart = *ui().XYChart;
    // The working characteristic, then the 16 curves (hidden until stored).
    ASSERT_EQ(list.model()->rowCount(), CurveCount + 1);
    EXPECT_EQ(ListTitle(0), chart.SeriesStyle(WorkingSeries).Title);
    EXPECT_TRUE(ListChecked(0));
    EXPECT_EQ(ListTitle(3), "trace03");
    EXPECT_FALSE(ListChecked(3));

    // The check mark shows and hides its series.
    ClickCheckMark(0);
    EXPECT_FALSE(chart.SeriesStyle(WorkingSeries).Active);
    EXPECT_FALSE(ListChecked(0));
    ClickCheckMark(3);
    EXPECT_TRUE(chart.SeriesStyle(CurveSeries(3)).Active);
    EXPECT_TRUE(ListChecked(3));

    // A click selects: title and number follow; the title edit renames series and entry.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(ListRow(3)).center());
    EXPECT_EQ(ui().EditKennlinientitle->text(), "trace03");
    EXPECT_EQ(ui().KennlinienNr->value(), 3);
    ui().EditKennlinientitle->setText(QStringLiteral("Vge 15 V"));
    EXPECT_EQ(chart.SeriesStyle(CurveSeries(3)).Title, "Vge 15 V");
    EXPECT_EQ(ListTitle(3), "Vge 15 V");
    // The number field selects too.
    ui().KennlinienNr->setValue(5);
    EXPECT_EQ(list.currentIndex().row(), 5);
    EXPECT_EQ(list.selectionModel()->selectedRows(), QModelIndexList{ListRow(5)});
    EXPECT_EQ(ui().EditKennlinientitle->text(), "trace05");

    // Without the curve family: no number field, title edits stay in the field.
    ui().KLSchar->setChecked(false);
    EXPECT_FALSE(ui().KennlinienNr->isVisible());
    ui().EditKennlinientitle->setText(QStringLiteral("nicht übernommen"));
    EXPECT_EQ(chart.SeriesStyle(CurveSeries(5)).Title, "trace05");
    EXPECT_EQ(ListTitle(5), "trace05");

    // A double click lets the operator pick the colour; cancelled, nothing changes.
    const QColor before = chart.SeriesStyle(CurveSeries(2)).Color;
    const auto pick = [](const QColor& colour, bool accept) {
        QTimer::singleShot(0, [colour, accept] {
            if (auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
                d->setCurrentColor(colour);
                accept ? d->accept() : d->reject();
            }
        });
    };
    pick(QColor(10, 20, 30), false);
    Access::ChartListBox1DblClick(*window, 2);
    EXPECT_EQ(chart.SeriesStyle(CurveSeries(2)).Color, before);
    pick(QColor(10, 20, 30), true);
    Access::ChartListBox1DblClick(*window, 2);
    EXPECT_EQ(chart.SeriesStyle(CurveSeries(2)).Color, QColor(10, 20, 30));
    EXPECT_EQ(ListColour(2), QColor(10, 20, 30));
    // The operator's double click on an entry's title picks its colour as well.
    pick(QColor(40, 50, 60), true);
    // As a window system delivers it: click, press, double click, release.
    const QPoint title = list.visualRect(ListRow(4)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, title);
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, title);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, title);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(chart.SeriesStyle(CurveSeries(4)).Color, QColor(40, 50, 60));
    EXPECT_EQ(ListColour(4), QColor(40, 50, 60));
}

TEST_F(WindowTest, RepaintingTheCurveListAddsNothingToThePixmapCache)
{
    // Qt's pixmap cache is shared by the whole program and only bounded by
    // its limit: a list that leaves a new entry with every repaint fills it
    // within minutes of series and evicts what the styles cached.
    struct TLimit {
        int Kept = QPixmapCache::cacheLimit();
        ~TLimit()
        {
            QPixmapCache::clear();
            QPixmapCache::setCacheLimit(Kept);
        }
    } limit;
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(256);  // KB
    Create();
    window->resize(1920, 1080);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QListView& list = *ui().ChartListBox1;
    ASSERT_FALSE(list.viewport()->visibleRegion().isEmpty()) << "a list that is not shown paints nothing";
    TCurveFamily& family = Access::Family(*window);
    list.viewport()->repaint();  // the swatches of the first paint stay as long as the list shows them
    QPixmap sentinel(32, 32);
    sentinel.fill(Qt::magenta);
    const QPixmapCache::Key key = QPixmapCache::insert(sentinel);

    // As in a long series: every shot adds a point, and the list is painted again.
    for (int shot = 0; shot < 300; ++shot) {
        family.AppendWorkingPoint(shot, shot);
        list.viewport()->repaint();
    }
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(key, &found)) << "the list's repaints pushed older entries out";
}

TEST_F(WindowTest, DeleteAndNewSeriesButtons)
{
    Create("[PROGRAMM]\r\nAutoTraceInc=ja\r\n");
    window->show();
    platform::TChart& chart = *ui().XYChart;
    EXPECT_FALSE(ui().Datenloeschen->isEnabled());
    EXPECT_FALSE(ui().NeueMessreihe->isEnabled());
    // Curves 3 and 5 stored, as the store command leaves them.
    for (int k : {3, 5})
        StoreCurve(k, 1, 10);
    ASSERT_EQ(Access::Family(*window).CurrentCurveNo(), 5);
    ui().NeueMessreihe->setEnabled(true);
    Access::UpdateModeControls(*window);
    EXPECT_TRUE(chart.SeriesStyle(CurveSeries(5)).Active);
    EXPECT_TRUE(ListChecked(5));

    ui().KennlinienNr->setValue(5);
    ASSERT_TRUE(ui().Datenloeschen->isEnabled());
    ui().Datenloeschen->click();
    EXPECT_FALSE(Access::Family(*window).StoredCurves().Contains(5));
    EXPECT_EQ(Access::Family(*window).CurrentCurveNo(), 4);
    EXPECT_TRUE(chart.XValues(CurveSeries(5)).empty());
    EXPECT_FALSE(chart.SeriesStyle(CurveSeries(5)).Active);
    EXPECT_FALSE(ListChecked(5));
    EXPECT_FALSE(ui().Datenloeschen->isEnabled());
    EXPECT_TRUE(ui().NeueMessreihe->isEnabled());
    ui().KennlinienNr->setValue(3);
    ui().Datenloeschen->click();
    EXPECT_EQ(Access::Family(*window).CurrentCurveNo(), 0);
    EXPECT_FALSE(ui().NeueMessreihe->isEnabled());

    // A new series asks while an unsaved shot is shown; No keeps everything.
    StoreCurve(2, 1, 10);
    Access::Family(*window).AppendWorkingPoint(1, 10);
    ui().KennlinienNr->setValue(2);
    ui().EditKennlinientitle->setText(QStringLiteral("bleibt"));
    ui().editTestname->setText(QStringLiteral("Probe"));
    ui().NeueMessreihe->setEnabled(true);
    Access::ShotShown(*window) = true;
    Access::Saved(*window) = false;
    AnswerQuestion(false);
    ui().NeueMessreihe->click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Access::Family(*window).StoredCurves().Contains(2));
    EXPECT_EQ(ui().editTestname->text(), "Probe");
    AnswerQuestion(true);
    ui().NeueMessreihe->click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Access::Family(*window).StoredCurves().Empty());
    EXPECT_TRUE(chart.XValues(CurveSeries(2)).empty());
    EXPECT_TRUE(chart.XValues(WorkingSeries).empty());
    EXPECT_FALSE(chart.SeriesStyle(CurveSeries(2)).Active);
    EXPECT_FALSE(ListChecked(2));
    EXPECT_FALSE(Access::ShotShown(*window));
    EXPECT_TRUE(ui().editTestname->text().isEmpty());
    EXPECT_EQ(ui().KennlinienNr->value(), 0);
    EXPECT_FALSE(ui().NeueMessreihe->isEnabled());
    EXPECT_FALSE(ui().Datenloeschen->isEnabled());
    EXPECT_EQ(chart.SeriesStyle(CurveSeries(2)).Title, "bleibt");
}

TEST_F(WindowTest, OperatorPanelFollowsTheModeAndSpaceNeverChangesTheRange)
{
    Create("[BETRIEBSART]\r\nBetriebsart=1\r\nMessbereichV=1\r\nLastStrom=200\r\n");
    window->show();
    Access::UpdateModeControls(*window);
    EXPECT_TRUE(ui().outputbox->isVisible());
    EXPECT_FALSE(ui().transferbox->isVisible());
    EXPECT_TRUE(ui().MessbereichV->isEnabled());
    EXPECT_EQ(ui().MessbereichV->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(ui().editlaststrom->singleStep(), 1);
    // A stored curve hidden by its check mark shows again with the next mode change.
    StoreCurve(1, 1, 10);
    ClickCheckMark(1);
    ASSERT_FALSE(ui().XYChart->SeriesStyle(CurveSeries(1)).Active);

    // Transfer mode measures in the 20 V range, and the range cannot be changed.
    ui().EditBetriebsart->setCurrentIndex(2);
    EXPECT_FALSE(ui().outputbox->isVisible());
    EXPECT_TRUE(ui().transferbox->isVisible());
    EXPECT_EQ(ui().MessbereichV->currentIndex(), 3);
    EXPECT_FALSE(ui().MessbereichV->isEnabled());
    EXPECT_DOUBLE_EQ(Access::Active(*window).VoltageFullRange, 20);
    EXPECT_TRUE(ui().XYChart->SeriesStyle(CurveSeries(1)).Active);
    EXPECT_TRUE(ListChecked(1));
    ui().EditBetriebsart->setCurrentIndex(0);
    EXPECT_TRUE(ui().MessbereichV->isEnabled());
    EXPECT_EQ(ui().MessbereichV->currentIndex(), 3);
    EXPECT_TRUE(ui().editlaststrom->isEnabled());

    // Space on the range list neither opens nor changes it.
    ui().MessbereichV->setCurrentIndex(2);
    ui().MessbereichV->setFocus();
    QTest::keyClick(ui().MessbereichV, Qt::Key_Space);
    EXPECT_EQ(ui().MessbereichV->currentIndex(), 2);
    EXPECT_FALSE(ui().MessbereichV->view()->isVisible());
    // Another key still works.
    QTest::keyClick(ui().MessbereichV, Qt::Key_Down);
    EXPECT_EQ(ui().MessbereichV->currentIndex(), 3);
}

TEST_F(WindowTest, PauseShowsAndHidesThePanel)
{
    Create();
    window->show();
    EXPECT_FALSE(ui().Pausenpanel->isVisible());
    Access::TogglePause(*window);
    EXPECT_TRUE(Access::Cycle(*window).Paused());
    EXPECT_TRUE(ui().Pausenpanel->isVisible());
    EXPECT_TRUE(ui().Pausenpanel->text().contains(QStringLiteral("Unterbrechung")));
    EXPECT_TRUE(ui().Pausenpanel->text().contains(QStringLiteral("[Pause]-Taste")));
    EXPECT_EQ(ui().Pausenpanel->geometry(), QRect(310, 285, 541, 196));
    Access::TogglePause(*window);
    EXPECT_FALSE(Access::Cycle(*window).Paused());
    EXPECT_FALSE(ui().Pausenpanel->isVisible());
}

// The cycle fires a shot only when this answers true: without an instrument
// nothing is armed, and it must say so, once for each failure, also when the
// cycle arms again after a manual shot.
TEST_F(WindowTest, ArmingWithoutInstrumentAnswersFalse)
{
    Create("[PROGRAMM]\r\nDebugModus=ja\r\n");
    const auto failures = [&] {
        return ui().Debugmemo->toPlainText().split(QLatin1Char('\n')).count(QStringLiteral("ADC failed"));
    };
    EXPECT_FALSE(Access::ApplyRangesAndArm(*window));
    EXPECT_EQ(failures(), 1);
    ASSERT_EQ(Access::Settings(*window).Betriebsart, 0);
    Access::Cycle(*window).PrepareNextStep({});
    EXPECT_EQ(failures(), 2);
}

// With another language file the main window shows that file's captions and
// hints, and a text the program names by its key shows the file's text; the
// German file without such an entry leaves the shipped German text.
TEST_F(WindowTest, AnotherLanguageFileTranslatesTheWindowAndKeyedTexts)
{
    // The translation engine keeps its open file across windows: a fresh one
    // reads this test's files.
    const auto freshEngine = [] {
        zv::DestroyZvTranslator();
        zv::TkqCorePolyglot::FinalizeUnit();
        zv::TkqCorePolyglot::InitializeUnit();
    };
    freshEngine();
    const QString resource = appFolder + QStringLiteral("/Resource/");
    QDir().mkpath(resource);
    const auto writeLng = [&](const char* name, const QByteArray& content) {
        QFile f(resource + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    const QByteArray abortKey = zv::TextToKey(QStringLiteral("Abbruch_Meldung1")).toLatin1();
    writeLng("1031.lng", "[Global]\r\n");
    writeLng("1033.lng", "[TFoGX514]\r\n"
                         "ExitBtn.Caption=Quit\r\n"
                         "ExitBtn.Hint=(End) Quit the program\r\n"
                         "outputbox.Caption=Output characteristics\r\n"
                         "KLSchar.Caption=Curve family\r\n"
                         "[Global]\r\n" +
                             abortKey + "=Series aborted: no gate voltage reaches the target voltage\r\n");
    Create("[PROGRAMM]\r\nLanguage=1033\r\n");
    ASSERT_EQ(zv::CurrentLCID(), 1033);
    EXPECT_EQ(ui().ExitBtn->text(), "Quit");
    EXPECT_EQ(ui().ExitBtn->toolTip(), "(End) Quit the program");
    EXPECT_EQ(ui().outputbox->title(), "Output characteristics");
    EXPECT_EQ(ui().KLSchar->text(), "Curve family");
    EXPECT_EQ(ui().SaveallBtn->text(), "Speichern");  // the file names no other caption
    EXPECT_EQ(TranslateKeyed(QStringLiteral("Abbruch_Meldung1")),
              "Series aborted: no gate voltage reaches the target voltage");

    zv::SetLanguage(1031);
    EXPECT_EQ(TranslateKeyed(QStringLiteral("Abbruch_Meldung1")),
              "! Messreihe abgebrochen !<BR>Zielspannung mit keiner Gatespannung erreicht");
    window.reset();
    freshEngine();
}

// The operator's numbers and texts are the program's: the spin edits show the
// program's decimal separator whatever the system's locale, and the texts are
// its German ones.
TEST_F(WindowTest, EditsShowTheProgramsSeparatorWhateverTheSystemsLocale)
{
    const QLocale system;
    QLocale::setDefault(QLocale(QLocale::English));
    zv::SetDecimalSeparator(QLatin1Char(','));
    Create("[BETRIEBSART]\r\nGatespannung=12,5\r\n");
    QLocale::setDefault(system);
    EXPECT_EQ(ui().EditGateSpannung->cleanText(), QStringLiteral("12,50"));
    // The stop message of a series names the maximum as the edit shows it.
    ui().EditMaxStrom_A->setDecimals(1);
    ui().EditMaxStrom_A->setValue(7.5);
    EXPECT_EQ(ui().EditMaxStrom_A->cleanText(), QStringLiteral("7,5"));
    EXPECT_EQ(ui().loeschenbeimstart->text(), QStringLiteral("Löschen beim Start"));
}

// The caption in the row of a group that holds `field`.
QString CaptionBeside(const QWidget& field)
{
    for (const QHBoxLayout* row : field.parentWidget()->findChildren<QHBoxLayout*>())
        if (row->indexOf(&field) == 1)
            if (const auto* label = qobject_cast<QLabel*>(row->itemAt(0)->widget()))
                return label->text();
    return {};
}

// Every row of the spin edit table is one edit of the window, named,
// captioned and ranged as its row and the settings say: a row no panel makes,
// or a range or caption that lands on another edit, shows here.
TEST_F(WindowTest, EverySpinEditIsMadeOnceFromItsRow)
{
    // Ranges the rows do not share, so that one on the wrong edit differs.
    Create("[EINGABEBEREICH]\r\nEDITMESSRATE_Max=2500\r\nEDITINCWERT_T_Inc=2\r\nEDITSTARTWERT_A_Default=33\r\n");
    EXPECT_EQ(window->findChildren<QDoubleSpinBox*>().size(), SpinEdits.size());
    for (std::size_t i = 0; i < SpinEdits.size(); ++i) {
        const TSpinEditDesign& row = SpinEdits[i];
        const auto found = window->findChildren<QDoubleSpinBox*>(QString::fromLatin1(row.Name));
        ASSERT_EQ(found.size(), 1) << row.Name;
        const QDoubleSpinBox& edit = *found.front();
        const TSpinRange& range = Access::Settings(*window).InputRanges[i];
        EXPECT_EQ(edit.decimals(), row.Decimals) << row.Name;
        EXPECT_DOUBLE_EQ(edit.minimum(), range.Minimum) << row.Name;
        EXPECT_DOUBLE_EQ(edit.maximum(), range.Maximum) << row.Name;
        EXPECT_DOUBLE_EQ(edit.singleStep(), range.Step) << row.Name;
        EXPECT_DOUBLE_EQ(edit.value(), range.Value) << row.Name;
        EXPECT_EQ(CaptionBeside(edit), QString::fromUtf8(row.Label)) << row.Name;
    }
}

// Whether a line edit shows its whole text: the room inside its frame and
// margins (and the two pixels the edit keeps on either side) holds it.
bool ShowsWholeText(const QLineEdit& field)
{
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = field.rect();
    option.lineWidth = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field);
    const QRect contents = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    const QMargins m = field.textMargins();
    const int room = contents.width() - m.left() - m.right() - 2 * 2;
    return field.fontMetrics().horizontalAdvance(field.text()) <= room;
}

// With a long test path beside them, at the window's own size and on a
// 1280 x 1024 screen: the read-outs show values at the far end of their axes
// whole, and the LED shows every one of its captions.
TEST_F(WindowTest, ReadoutsAndLedKeepTheirRoomBesideALongPath)
{
    Create();
    ui().testpfad->setText(QStringLiteral("/home/operator/Messungen/Kennlinien/Halbleiter/2026/Dezember/Los_4711"));
    ui().editTestname->setText(QStringLiteral("Vorserie_Gatespannung_Schrittweite_klein"));
    window->show();
    Access::UpdateAxes(*window);
    TShotResult point;
    point.Valid = true;
    point.Current = -100000;  // the largest current row, "#0 A"
    point.Voltage = -21.99;
    point.GateVoltage = -21.99;
    Access::Cycle(*window).RecordRead(point);
    ui().Stromcursor->setText(ui().StromKPunkt->text());
    ui().Spannungcursor->setText(ui().SpannungKPunkt->text());
    ASSERT_EQ(ui().StromKPunkt->text(), QStringLiteral("-100000 A"));

    for (const QSize size : {QSize(), QSize(1280, 1024)}) {
        if (size.isValid())
            window->resize(size);
        window->layout()->activate();
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(window->width()).arg(window->height()).toStdString());
        for (QLineEdit* field :
             {ui().Stromcursor, ui().Spannungcursor, ui().StromKPunkt, ui().SpannungKPunkt, ui().GatespannungKpunkt}) {
            EXPECT_TRUE(ShowsWholeText(*field))
                << field->objectName().toStdString() << ": " << field->text().toStdString() << " in " << field->width();
        }
        for (int state = 0; state <= 3; ++state) {
            Access::ShowDeviceStatus(*window, state);
            window->layout()->activate();
            const QString caption = ui().StatusLed->State().Caption;
            EXPECT_GE(ui().StatusLed->width(), ui().StatusLed->WidthFor(caption)) << caption.toStdString();
        }
    }
}

// Bounds stored on a larger screen, and the window's own default size, come
// back wholly onto a 1280 x 1024 screen. The offscreen platform's screen is
// smaller than the window can be, so the test runs again in a helper process
// whose platform has that screen; without an instrument library the start-up
// ends the program right after placing the window.
TEST_F(WindowTest, StoredBoundsAndTheDefaultSizeFitA1280By1024Screen)
{
    const char* helperVariable = "GX514_TEST_SCREEN_1280";
    if (!qEnvironmentVariableIsSet(helperVariable)) {
        const QString config = dir.path() + QStringLiteral("/screen.json");
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96}]})");
        f.close();
        testsupport::TChildCommand again = testsupport::ThisProgram(
            {"--gtest_filter=WindowTest.StoredBoundsAndTheDefaultSizeFitA1280By1024Screen"},
            {{helperVariable, "1"}, {"QT_QPA_PLATFORM", "offscreen:configfile=" + config.toStdString()}});
        const testsupport::TChildResult helper = testsupport::RunChild(std::move(again), std::chrono::seconds(60));
        EXPECT_EQ(helper.ExitCode, 0) << helper.Output;
        EXPECT_NE(helper.Output.find("[  PASSED  ] 1 test"), std::string::npos) << helper.Output;
        return;
    }
    for (const char* bounds : {"[FORMS]\r\nFOGX514.bounds=200,100,2100,1200\r\n", ""}) {
        SCOPED_TRACE(bounds);
        Create(QByteArray("[PROGRAMM]\r\nFullscreen=nein\r\nQuintavox_dll=/kein/libqv7.so\r\n") + bounds);
        window->show();
        const QRect available = window->screen()->availableGeometry();
        ASSERT_EQ(available.size(), QSize(1280, 1024));
        Access::StartuptimerTimer(*window);
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(available.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << " x " << frame.height();
        // As the fixture's tear-down, before the next start.
        window.reset();
        zv::ProgramTerminating = false;
        zv::FinalizeMsgUnit();
        zv::DestroyZvTranslator();
        zv::FinalizeStartUp();
    }
}
