// The main window's commands through its keys and buttons, on the offscreen
// platform: files where the settings say, the Saved flag, printing to a PDF
// file, the setup dialog's OK and cancel, the data folder, the store dialog
// and the key map's dispatch.
#include "tracer/forms/uChartEditor.h"
#include "tracer/forms/uFoOriginal.h"
#include "tracer/forms/uFogx514.h"

#include "tracer/core/CurveFamily.h"
#include "tracer/forms/UFoScopeSetup.h"
#include "tracer/forms/ufoTrace.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/uFoEingabe.h"
#include "applib/forms/uFoMsg.h"
#include "applib/forms/uPathdialog.h"
#include "applib/tests/ModalDriver.h"
#include "platform/Clock.h"
#include "platform/widgets/Chart.h"
#include "tracer/tests/support/MainWindowFixture.h"
#include "tracer/tests/support/RecordedQuestions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDate>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace gx514;
using gx514test::FileBytes;
using zvtest::ModalDriver;

namespace {

class CommandsTest : public gx514test::TMainWindowFixture {
protected:
    void Create(const QByteArray& ini = QByteArray("[PROGRAMM]\r\n"))
    {
        CreateWindow(ini, {.Original = &original, .Trace = &trace, .ScopeSetup = &setup});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
    }

    // The working characteristic: (1.5 V, 100 A), (-0.25 V, 3 A).
    void FillWorking()
    {
        Access::Family(*window).ClearWorking();
        Access::Family(*window).AppendWorkingPoint(1.5, 100);
        Access::Family(*window).AppendWorkingPoint(-0.25, 3);
    }

    static QString LastFolder()
    {
        return zv::ReadSettingString(QStringLiteral("Programm"), QStringLiteral("LetzterVersuchsPfad"), QString());
    }

    QString Today() const { return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")); }

    static QString MessageShown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<zv::TFoMsg*>(w))
                return m->MsgLabel->text();
        return {};
    }

    static void Answer(ModalDriver& driver, bool yes)
    {
        driver.Then<zv::TFoEingabe>(
            [yes](zv::TFoEingabe& d) { d.done(yes ? zv::TFoEingabe::mrOk : zv::TFoEingabe::mrCancel); });
    }

    TFoTrace trace;
    TFoScopeSetup setup;
    TFoOriginal original;
};

}  // namespace

// F3 saves the working characteristic without any question and sets Saved;
// the button asks about an existing series and remembers its folder.
TEST_F(CommandsTest, SaveAllByKeyAndButton)
{
    Create();
    FillWorking();
    ui().EditKennlinientitle->setText(QStringLiteral("Diode 1"));
    ui().editTestname->clear();
    ui().editTestname->setFocus();
    Access::Saved(*window) = false;
    const QString lastFolderBefore = LastFolder();

    QTest::keyClick(ui().editTestname, Qt::Key_F3);
    EXPECT_TRUE(Access::Saved(*window));
    EXPECT_EQ(ui().editTestname->text(), Today());  // F3 never reached the field
    const QString folder = zv::Datapath + u'/' + Today();
    EXPECT_EQ(FileBytes(folder + QStringLiteral("/DIODE1.csv")), QByteArray("1,500;100,000\r\n-0,250;3,000\r\n"));
    const QImage jpeg(folder + QStringLiteral("/DIODE1.jpg"));
    EXPECT_EQ(jpeg.size(), QSize(800, 600));
    EXPECT_EQ(LastFolder(), lastFolderBefore);

    // The button with the curve family: curve 3 stored, the folder exists.
    ui().KLSchar->setChecked(true);
    StoreCurve(3, 2, 20, QStringLiteral("Ugate = 12,5 V"));
    const QString curveFile = folder + QStringLiteral("/K03 (UGATE125V).csv");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Access::Saved(*window) = false;
        {
            ModalDriver driver;
            Answer(driver, yes);
            ui().SaveallBtn->click();
        }
        EXPECT_EQ(Access::Saved(*window), yes);
        EXPECT_EQ(QFileInfo::exists(curveFile), yes);
        EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/K03 (UGATE125V).jpg")), yes);
    }
    EXPECT_EQ(FileBytes(curveFile), QByteArray("2,000;20,000\r\n"));
    EXPECT_EQ(LastFolder(), folder);
}

TEST_F(CommandsTest, F4PrintsTheTitledChartThroughThePreviewToAPdfPage)
{
    Create();
    FillWorking();
    const QString pdf = dir.path() + QStringLiteral("/print.pdf");
    bool previewed = false;
    {
        ModalDriver driver;
        driver.Then<zv::TFoEingabe>([](zv::TFoEingabe& d) {
            d.StrEdit->setText(QStringLiteral("Diode 7"));
            d.done(zv::TFoEingabe::mrOk);
        });
        driver.Then<QPrintPreviewDialog>([&](QPrintPreviewDialog& d) {
            previewed = true;
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Druckvorschau - Durchlasskennlinie"));
            EXPECT_EQ(ui().XYChart->Look().Title, QStringLiteral("Diode 7"));
            EXPECT_TRUE(ui().XYChart->Look().Legend);
            d.printer()->setOutputFormat(QPrinter::PdfFormat);
            d.printer()->setOutputFileName(pdf);
            auto* preview = d.findChild<QPrintPreviewWidget*>();
            ASSERT_NE(preview, nullptr);
            preview->updatePreview();
            EXPECT_EQ(preview->pageCount(), 1);
            preview->print();
            d.reject();
        });
        QTest::keyClick(window.get(), Qt::Key_F4);
    }
    EXPECT_TRUE(previewed);
    const QByteArray bytes = FileBytes(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_TRUE(bytes.contains("/Page"));
    EXPECT_TRUE(ui().XYChart->Look().Title.isEmpty());
    EXPECT_FALSE(ui().XYChart->Look().Legend);
}

// A print that cannot start, here into a folder that does not exist, is told.
TEST_F(CommandsTest, APrintThatCannotStartIsTold)
{
    Create("[PROGRAMM]\r\nKommentareingeben=nein\r\n");
    FillWorking();
    const QString pdf = dir.path() + QStringLiteral("/fehlt/print.pdf");
    {
        ModalDriver driver;
        driver.Then<QPrintPreviewDialog>([&](QPrintPreviewDialog& d) {
            d.printer()->setOutputFormat(QPrinter::PdfFormat);
            d.printer()->setOutputFileName(pdf);
            d.findChild<QPrintPreviewWidget*>()->print();
            d.reject();
        });
        QTest::keyClick(window.get(), Qt::Key_F4);
    }
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(MessageShown(), QStringLiteral("Der Druck konnte nicht gestartet werden: ") + pdf);
}

// The curve list and the chart show the same family: a curve hidden by its
// check mark is shown again by saving and by printing, in the list as in
// the chart; a title or colour edited in the chart editor reaches the family
// and so the list and the title field.
TEST_F(CommandsTest, CurveListAgreesWithTheSeriesAfterSavePrintAndTheChartEditor)
{
    Create("[PROGRAMM]\r\nAutoTraceInc=ja\r\nKommentareingeben=nein\r\n");
    platform::TChart& chart = *ui().XYChart;
    for (int k : {1, 2})
        StoreCurve(k, k, 10 * k);
    Access::UpdateModeControls(*window);
    const auto expectAgreement = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int curve = WorkingCurve; curve <= CurveCount; ++curve) {
            const platform::TSeriesStyle& st = chart.SeriesStyle(CurveSeries(curve));
            EXPECT_EQ(ListChecked(curve), st.Active) << curve;
            EXPECT_EQ(ListTitle(curve), st.Title) << curve;
            EXPECT_EQ(ListColour(curve), st.Color) << curve;
        }
        // The family's curves are shown again, as saving and printing show them.
        EXPECT_TRUE(chart.SeriesStyle(CurveSeries(2)).Active);
    };

    ClickCheckMark(2);
    ASSERT_FALSE(chart.SeriesStyle(CurveSeries(2)).Active);
    ASSERT_FALSE(ListChecked(2));
    QTest::keyClick(window.get(), Qt::Key_F3);
    expectAgreement("after saving");

    ClickCheckMark(2);
    ASSERT_FALSE(ListChecked(2));
    {
        ModalDriver driver;
        driver.Then<QPrintPreviewDialog>([](QPrintPreviewDialog& d) { d.reject(); });
        QTest::keyClick(window.get(), Qt::Key_F4);
    }
    expectAgreement("after printing");

    ui().KennlinienNr->setValue(2);
    {
        ModalDriver driver;
        driver.Then<TChartEditor>([](TChartEditor& e) {
            e.SeriesRows[std::size_t(CurveSeries(2))].Title->setText(QStringLiteral("Diode B"));
            e.SeriesRows[std::size_t(CurveSeries(1))].Chosen = QColor(40, 50, 60);
            e.SeriesRows[std::size_t(CurveSeries(WorkingCurve))].Visible->setChecked(false);
            e.SeriesRows[std::size_t(ShotSeries)].Title->setText(QStringLiteral("Schuss"));
            e.accept();
        });
        Access::ShowChartEditor(*window);
    }
    EXPECT_EQ(Access::Family(*window).Title(2), "Diode B");
    EXPECT_EQ(Access::Family(*window).Color(1), QColor(40, 50, 60));
    EXPECT_FALSE(Access::Family(*window).Visible(WorkingCurve));
    EXPECT_EQ(chart.SeriesStyle(CurveSeries(2)).Title, "Diode B");
    EXPECT_EQ(ui().EditKennlinientitle->text(), "Diode B");
    EXPECT_EQ(chart.SeriesStyle(CurveSeries(1)).Color, QColor(40, 50, 60));
    EXPECT_EQ(chart.SeriesStyle(ShotSeries).Title, "Schuss");
    expectAgreement("after the chart editor");
}

// F3 with the curve family, curve 1's text file kept ("Nein"): the notice to
// rename it, shown between two questions, sat behind the next one and was
// gone once that was answered. It shows once the save asks nothing more,
// where it can be read, and names the file.
TEST_F(CommandsTest, TheNoticeOfAKeptFileShowsAfterTheSavesQuestions)
{
    Create("[PROGRAMM]\r\nAutoTraceInc=ja\r\n");
    for (int k : {1, 2})
        StoreCurve(k, k, 10 * k, QStringLiteral("Kurve %1").arg(k));
    Access::UpdateModeControls(*window);
    QTest::keyClick(window.get(), Qt::Key_F3);
    const QString folder = zv::Datapath + u'/' + Today();
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/K01 (KURVE1).csv")));

    const auto notice = [] { return zv::FoMsg && zv::FoMsg->isVisible() ? zv::FoMsg->MsgLabel->text() : QString(); };
    QStringList noticesAtQuestions;
    {
        ModalDriver driver;
        // The text files of curves 1 and 2, then their images.
        for (const bool yes : {false, true, true, true})
            driver.Then<zv::TFoEingabe>([yes, &noticesAtQuestions, &notice](zv::TFoEingabe& d) {
                noticesAtQuestions << notice();
                d.done(yes ? zv::TFoEingabe::mrOk : zv::TFoEingabe::mrCancel);
            });
        QTest::keyClick(window.get(), Qt::Key_F3);
    }
    EXPECT_EQ(noticesAtQuestions, QStringList(4, QString()));
    EXPECT_EQ(notice(), QStringLiteral("K01 (KURVE1) bitte umbenennen!"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// OK takes the fields back, closing the dialog keeps the values; both write
// the settings and re-arm.
TEST_F(CommandsTest, F5SetupDialogOkAndCancel)
{
    struct {
        const char* name;
        bool ok;
        int sampleTime;
        bool shotInTransfer;
    } const cases[] = {
        {"closed", false, 10000000, true},
        {"OK", true, 5000000, false},
    };
    Create("[PROGRAMM]\r\n[Charteinstellungen]\r\nSchussanzeige_tc=ja\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ModalDriver driver;
            driver.Then<TFoScopeSetup>([&](TFoScopeSetup& d) {
                EXPECT_EQ(d.findChild<QDoubleSpinBox*>(QStringLiteral("EditTBase"))->value(), 10);
                d.findChild<QDoubleSpinBox*>(QStringLiteral("EditTBase"))->setValue(5);
                d.findChild<QCheckBox*>(QStringLiteral("checkT"))->setChecked(false);
                if (c.ok)
                    d.accept();
                else
                    d.reject();
            });
            QTest::keyClick(window.get(), Qt::Key_F5);
        }
        EXPECT_EQ(Access::Settings(*window).Acquisition.SampleTime_ns, c.sampleTime);
        EXPECT_EQ(Access::Settings(*window).Colors.Schussanzeige_tc, c.shotInTransfer);
        zv::CloseSettings();
        EXPECT_TRUE(IniText().contains(QStringLiteral("SampleTime_ns=%1").arg(c.sampleTime)));
    }
    // The cleared flag stops shots from being drawn in transfer characteristics.
    ui().EditBetriebsart->setCurrentIndex(int(TOperatingMode::Transfer));
    auto shot = std::make_shared<TSchuss>();
    shot->Points = 2;
    shot->VoltageData = shot->CurrentData = shot->TimeData = shot->GateData = {1, 2};
    Access::DrawShot(*window, shot);
    EXPECT_FALSE(Access::ShotShown(*window));
    EXPECT_EQ(ui().XYChart->XValues(ShotSeries).size(), 0u);
}

// Colours keep what the operator chose: a system colour picked for the
// chart panel is painted through the palette and offered again by the next
// setup, and the working characteristic's colour changed in the curve list
// is stored and comes back at the next start.
TEST_F(CommandsTest, ChosenColoursSurviveTheSetupDialogAndARestart)
{
    const TColorValue buttonFace = 0xFF00000F;
    Create(QStringLiteral("[Charteinstellungen]\r\nFarbeWall=%1\r\n").arg(int(buttonFace)).toLatin1());
    Access::UpdateAxes(*window);
    const QColor palette = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(ui().XYChart->Look().PanelColor, palette);
    {
        ModalDriver driver;
        driver.Then<TFoScopeSetup>([](TFoScopeSetup& d) {
            EXPECT_EQ(d.findChild<TColorPickBox*>(QStringLiteral("editFarbepanel"))->currentText(), "Button Face");
            d.accept();
        });
        QTest::keyClick(window.get(), Qt::Key_F5);
    }
    EXPECT_EQ(Access::Settings(*window).Colors.FarbeWall, buttonFace);
    EXPECT_EQ(ui().XYChart->Look().PanelColor, palette);

    // The working characteristic recoloured by a double click on its entry.
    {
        ModalDriver driver;
        driver.Then<QColorDialog>([](QColorDialog& d) {
            d.setCurrentColor(QColor(10, 20, 30));
            d.accept();
        });
        Access::ChartListBox1DblClick(*window, 0);
    }
    ui().ExitBtn->click();
    ASSERT_TRUE(zv::ProgramTerminating);
    zv::CloseSettings();
    EXPECT_TRUE(IniText().contains(QStringLiteral("FarbeaKennlinie=%1").arg(0x1E140A)));
    EXPECT_TRUE(IniText().contains(QStringLiteral("FarbeWall=%1").arg(int(buttonFace))));

    window.reset();
    zv::ProgramTerminating = false;
    window.Make();
    Access::Startuptimer(*window).SetEnabled(false);
    EXPECT_EQ(ui().XYChart->SeriesStyle(WorkingSeries).Color, QColor(10, 20, 30));
    EXPECT_EQ(ListColour(WorkingCurve), QColor(10, 20, 30));
}

TEST_F(CommandsTest, DataFolderFromTheFolderButton)
{
    Create();
    const QString chosen = dir.path() + QStringLiteral("/Messungen");
    QDir().mkpath(chosen);
    ui().editTestname->setText(QStringLiteral("Probe 4"));
    {
        ModalDriver driver;
        driver.Then<zv::TPathdialog>([&](zv::TPathdialog& d) {
            d.EditPath->setText(chosen);
            d.BitBtn1->click();
        });
        ui().testpfadButton->trigger();
    }
    EXPECT_EQ(zv::Datapath, chosen);
    EXPECT_EQ(ui().testpfad->text(), chosen);
    EXPECT_EQ(ui().Pfadanzeige->text(), chosen + QStringLiteral("/Probe 4"));
    EXPECT_EQ(zv::ReadSettingString(QStringLiteral("PATH"), QStringLiteral("DataPath"), QString()), chosen);
    EXPECT_EQ(LastFolder(), chosen + QStringLiteral("/Probe 4"));

    // A folder that does not exist is reported and changes nothing.
    const QString missing = dir.path() + QStringLiteral("/fehlt");
    {
        ModalDriver driver;
        driver.Then<zv::TPathdialog>([&](zv::TPathdialog& d) {
            d.EditPath->setText(missing);
            d.BitBtn1->click();
        });
        ui().testpfadButton->trigger();
    }
    EXPECT_EQ(zv::Datapath, chosen);
    EXPECT_EQ(ui().testpfad->text(), chosen);
    EXPECT_TRUE(MessageShown().contains(missing)) << MessageShown().toStdString();
}

// The key map's commands that need no measurement: each key once, also when
// a text field has the focus and lets the key travel up to the window.
TEST_F(CommandsTest, KeysWithoutMeasurement)
{
    Create();
    ui().editTestname->setText(QStringLiteral("ab"));
    ui().editTestname->setFocus();
    ui().editTestname->setCursorPosition(0);

    // F1: the memo, with its note when debugging is off.
    ASSERT_FALSE(ui().Debugmemo->isVisible());
    QTest::keyClick(ui().editTestname, Qt::Key_F1);
    EXPECT_TRUE(ui().Debugmemo->isVisible());
    EXPECT_EQ(ui().Debugmemo->toPlainText(), "Debugmodus ist aus");
    QTest::keyClick(ui().editTestname, Qt::Key_F1);
    EXPECT_FALSE(ui().Debugmemo->isVisible());

    // F2: the raw-waveform window, toggled once per key although a read-out
    // passes the key on to the window (two receivers).
    QTest::keyClick(ui().Stromcursor, Qt::Key_F2);
    EXPECT_TRUE(original.isVisible());
    QTest::keyClick(ui().Stromcursor, Qt::Key_F2);
    EXPECT_FALSE(original.isVisible());

    // Delete alone reaches the field; with Ctrl it clears the shot.
    Access::ShotShown(*window) = true;
    QTest::keyClick(ui().editTestname, Qt::Key_Delete);
    EXPECT_EQ(ui().editTestname->text(), "b");
    EXPECT_TRUE(Access::ShotShown(*window));
    QTest::keyClick(ui().editTestname, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ui().editTestname->text(), "b");
    EXPECT_FALSE(Access::ShotShown(*window));

    // P in manual operation only keeps the pause panel hidden, and is typed.
    ui().Pausenpanel->show();
    QTest::keyClick(ui().editTestname, Qt::Key_P);
    EXPECT_FALSE(ui().Pausenpanel->isVisible());
    EXPECT_FALSE(Access::Cycle(*window).Paused());
    EXPECT_EQ(ui().editTestname->text(), "pb");
}

// Insert stores the working characteristic through the store dialog: the
// family, the buttons, the list and, with SpeichernSofort, the curve's files;
// a cancelled dialog and a window without curve family change nothing.
TEST_F(CommandsTest, InsertStoresTheWorkingCharacteristic)
{
    Create();
    FillWorking();
    ui().KLSchar->setChecked(true);
    ui().editTestname->setText(QStringLiteral("Serie 2"));
    Access::Saved(*window) = false;
    {
        ModalDriver driver;
        driver.Then<TFoTrace>([&](TFoTrace& d) {
            EXPECT_EQ(d.findChild<QSpinBox*>(QStringLiteral("edittracenr"))->value(), 1);
            EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("edittracename"))->text(),
                      QStringLiteral("Ugate = ") + ui().EditGateSpannung->text() + QStringLiteral(" V"));
            d.findChild<QLineEdit*>(QStringLiteral("edittracename"))->setText(QStringLiteral("Diode A"));
            d.accept();
        });
        QTest::keyClick(window.get(), Qt::Key_Insert);
    }
    EXPECT_TRUE(Access::Family(*window).StoredCurves().Contains(1));
    EXPECT_EQ(Access::Family(*window).CurrentCurveNo(), 1);
    EXPECT_EQ(ui().KennlinienNr->value(), 1);
    EXPECT_TRUE(ui().NeueMessreihe->isEnabled());
    EXPECT_TRUE(ui().Datenloeschen->isEnabled());
    EXPECT_EQ(ListTitle(1), "Diode A");
    EXPECT_EQ(ui().ChartListBox1->currentIndex().row(), 1);
    EXPECT_EQ(ui().EditKennlinientitle->text(), "Diode A");
    EXPECT_EQ(ui().XYChart->SeriesStyle(CurveSeries(1)).Title, "Diode A");
    EXPECT_TRUE(ui().XYChart->SeriesStyle(CurveSeries(1)).Active);
    EXPECT_FALSE(Access::Saved(*window));  // storing is no saving
    const QString folder = zv::Datapath + QStringLiteral("/SERIE2");
    // Curve 1 keeps its points sorted by voltage.
    EXPECT_EQ(FileBytes(folder + QStringLiteral("/K01 (DIODEA).csv")), QByteArray("-0,250;3,000\r\n1,500;100,000\r\n"));
    EXPECT_EQ(QImage(folder + QStringLiteral("/K01 (DIODEA).jpg")).size(), QSize(800, 600));

    {
        ModalDriver driver;
        driver.Then<TFoTrace>([](TFoTrace& d) {
            EXPECT_EQ(d.findChild<QSpinBox*>(QStringLiteral("edittracenr"))->value(), 2);
            d.reject();
        });
        // The chart menu's "Kennlinie speichern" is the same command.
        ui().Chartpopup->actions().at(0)->trigger();
    }
    EXPECT_EQ(Access::Family(*window).CurrentCurveNo(), 1);
    EXPECT_FALSE(Access::Family(*window).StoredCurves().Contains(2));

    ui().KLSchar->setChecked(false);
    {
        ModalDriver noDialog;  // fails when one opens
        QTest::keyClick(window.get(), Qt::Key_Insert);
    }
    EXPECT_EQ(Access::Family(*window).CurrentCurveNo(), 1);
}

// P holds a series and shows the pause panel; Space while paused neither
// starts anything nor reaches a text field.
TEST_F(CommandsTest, PauseKeyAndSpaceWhilePaused)
{
    Create();
    zv::DebugModus = true;
    ui().EditBetriebsart->setCurrentIndex(int(TOperatingMode::Output));
    ui().editTestname->setText(QStringLiteral("ab"));
    ui().editTestname->setFocus();
    QTest::keyClick(ui().editTestname, Qt::Key_P);
    EXPECT_TRUE(Access::Cycle(*window).Paused());
    EXPECT_TRUE(ui().Pausenpanel->isVisible());
    EXPECT_EQ(ui().editTestname->text(), "ab");

    ui().Debugmemo->clear();
    QTest::keyClick(ui().editTestname, Qt::Key_Space);
    EXPECT_EQ(ui().editTestname->text(), "ab");
    EXPECT_TRUE(ui().editTestname->hasFocus());
    EXPECT_FALSE(ui().Debugmemo->toPlainText().contains("Start/Stop"));
    // From another control the focus goes to the chart.
    ui().Stromcursor->setFocus();
    QTest::keyClick(ui().Stromcursor, Qt::Key_Space);
    EXPECT_TRUE(ui().XYChart->hasFocus());

    QTest::keyClick(ui().editTestname, Qt::Key_P);
    EXPECT_FALSE(Access::Cycle(*window).Paused());
    EXPECT_FALSE(ui().Pausenpanel->isVisible());
    EXPECT_TRUE(ui().Debugmemo->toPlainText().contains("Pause on/off"));
}
