// The main path of the program against the emulated bench, driven only by
// its keys: a series of output characteristics (Space), storing it (Insert),
// saving everything (F3), printing to a PDF file (F4) and the end (End); the
// files are then looked for where the settings say.
//
// The instrument library stays loaded for the life of a process: ctest runs
// this test in a process of its own.
#include "tracer/forms/uFoOriginal.h"
#include "tracer/forms/uFogx514.h"

#include "tracer/tests/support/BenchWindowFixture.h"

#include "tracer/core/CurveFiles.h"
#include "tracer/forms/ufoTrace.h"

#include "testsupport/BenchProcess.h"
#include "tracer/tests/support/RecordedQuestions.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/ZvTranslatorForm.h"
#include "applib/forms/uFoEingabe.h"
#include "applib/forms/uFoMsg.h"
#include "applib/tests/AppFixture.h"
#include "applib/tests/ModalDriver.h"
#include "platform/Wait.h"
#include "platform/widgets/Chart.h"
#include "platform/widgets/VrCheckLed.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace gx514;
using Access = gx514::TFoGX514TestAccess;
using gx514test::FileBytes;
using testsupport::TBenchProcess;
using zvtest::ModalDriver;

namespace {

class MainPathTest : public gx514test::TBenchWindowTest {};

}  // namespace

TEST_F(MainPathTest, SeriesStoreSaveAllPrintAndEndByKeys)
{
    TBenchProcess bench;
    ASSERT_TRUE(bench.Ready());
    const QString data = dir.path() + QStringLiteral("/Daten");
    // Output characteristics from 10 A in steps of 10 A up to 30 A at a gate
    // voltage that turns the bench's device under test on, into the curve
    // family; curves are saved only on request, the print asks for a title.
    StartOnBench(bench, data,
                 QStringLiteral("AutoTraceInc=ja\r\nSpeichernSofort=nein\r\nKommentareingeben=ja\r\n"
                                "LetzterVersuchsPfad=%1/Lauf 1\r\n")
                     .arg(data),
                 QStringLiteral("[Betriebsart]\r\nBetriebsart=1\r\nAutomatik_autoinc=ja\r\nAutomatik_StartWert="
                                "10\r\nAutomatik_IncWert=10\r\nAutomatik_MaxStrom=30\r\nGatespannung=12\r\n"));
    const QString pdf = dir.path() + QStringLiteral("/Ausdruck.pdf");
    QStringList expectedLines;
    {
        gx514test::TShownMainWindow shown;
        TFoGX514& window = shown.window;
        ASSERT_TRUE(WaitStarted(window)) << Access::Ui(window).Debugmemo->toPlainText().toStdString();
        ASSERT_EQ(Access::Ui(window).editTestname->text(), "Lauf 1");

        // The series: three shots, then it stops by itself.
        QTest::keyClick(&window, Qt::Key_Space);
        EXPECT_TRUE(Access::Cycle(window).SeriesRunning());
        ASSERT_TRUE(platform::WaitUntil([&] { return !Access::Cycle(window).SeriesRunning(); }, 20000))
            << Access::Ui(window).Debugmemo->toPlainText().toStdString();
        const auto x = Access::Ui(window).XYChart->XValues(WorkingSeries);
        const auto y = Access::Ui(window).XYChart->YValues(WorkingSeries);
        ASSERT_EQ(y.size(), 3u) << Access::Ui(window).Debugmemo->toPlainText().toStdString();
        for (std::size_t i = 0; i < y.size(); ++i)
            EXPECT_NEAR(y[i], 10.0 * double(i + 1), 1.0) << i;  // the currents the series stepped through
        expectedLines = CurveLines(x, y, u',', u';');
        EXPECT_FALSE(Access::Saved(window));

        {
            ModalDriver driver;
            driver.Then<TFoTrace>([](TFoTrace& d) {
                d.findChild<QLineEdit*>(QStringLiteral("edittracename"))->setText(QStringLiteral("Diode E"));
                d.accept();
            });
            QTest::keyClick(&window, Qt::Key_Insert);
        }
        EXPECT_TRUE(Access::Family(window).StoredCurves().Contains(1));
        EXPECT_FALSE(Access::Saved(window));

        QTest::keyClick(&window, Qt::Key_F3);
        EXPECT_TRUE(Access::Saved(window));

        {
            ModalDriver driver;
            driver.Then<zv::TFoEingabe>([](zv::TFoEingabe& d) {
                d.StrEdit->setText(QStringLiteral("Lauf 1, Diode E"));
                d.done(zv::TFoEingabe::mrOk);
            });
            // The printer stand-in: the preview's printer writes a PDF file.
            driver.Then<QPrintPreviewDialog>([&](QPrintPreviewDialog& d) {
                d.printer()->setOutputFormat(QPrinter::PdfFormat);
                d.printer()->setOutputFileName(pdf);
                d.findChild<QPrintPreviewWidget*>()->print();
                d.accept();
            });
            QTest::keyClick(&window, Qt::Key_F4);
        }

        // Saved: the end asks nothing.
        QTest::keyClick(&window, Qt::Key_End);
        EXPECT_TRUE(zv::ProgramTerminating);
        EXPECT_FALSE(window.isVisible());
    }

    const QString folder = data + QStringLiteral("/LAUF1");
    // Curve 1 keeps its points sorted by voltage: the working characteristic's
    // lines, in the order of their voltages.
    const QByteArray text = FileBytes(folder + QStringLiteral("/K01 (DIODEE).csv"));
    EXPECT_TRUE(text.endsWith("\r\n"));
    QStringList lines = QString::fromLatin1(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_LE(lines[i - 1].section(u';', 0, 0).replace(u',', u'.').toDouble(),
                  lines[i].section(u';', 0, 0).replace(u',', u'.').toDouble());
    lines.sort();
    expectedLines.sort();
    EXPECT_EQ(lines, expectedLines);
    EXPECT_EQ(QImage(folder + QStringLiteral("/K01 (DIODEE).jpg")).size(), QSize(800, 600));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
    const QByteArray printed = FileBytes(pdf);
    EXPECT_TRUE(printed.startsWith("%PDF"));
    EXPECT_TRUE(printed.contains("/Page"));
    EXPECT_TRUE(IniText().contains(QStringLiteral("[KALIBRIERWERTE]")));
}

// The first run of scripts/demo: its settings file as the script fills it in,
// one manual shot by Space. The window starts maximised, the shot is drawn,
// the working point shown, and the current axis is the one of the range the
// shot was taken in: the whole shot on it, its peak not lost at the bottom.
TEST_F(MainPathTest, ManualShotWithTheDemoSettingsIsDrawnOnTheCurrentAxisOfItsRange)
{
    TBenchProcess bench;
    ASSERT_TRUE(bench.Ready());
    qputenv("QV7_DEVICES", QByteArray::fromStdString(bench.Socket()));
    QByteArray ini = FileBytes(QStringLiteral(GX514_DEMO_SETTINGS));
    ASSERT_FALSE(ini.isEmpty());
    ini.replace("@LIBRARY@", QByteArray(GX514_TEST_QV7_LIBRARY));
    ini.replace("@DATA@", (dir.path() + QStringLiteral("/Data")).toUtf8());
    ini.replace("@PORT@", QByteArray::fromStdString(bench.Link()));
    Start(ini);

    TWindowOnCore made;
    TFoGX514& window = made.Make();
    TFoOriginal original;
    window.TakeDialogs({.Original = &original});
    window.show();
    ASSERT_TRUE(platform::WaitUntil(
        [&] { return Access::Ui(window).StatusLed->State().Caption == QStringLiteral("  Aktiv "); }, 15000));
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(Access::Link(window).ErrorTexts()[1], QStringLiteral("Laststrom außerhalb 0 bis 720 A"));

    QTest::keyClick(&window, Qt::Key_Space);
    ASSERT_TRUE(platform::WaitUntil(
        [&] { return Access::ShotShown(window) && !Access::Ui(window).StromKPunkt->text().isEmpty(); }, 15000));
    const auto current = Access::Ui(window).XYChart->YValues(ShotSeries);
    ASSERT_GT(current.size(), 100u);
    EXPECT_EQ(Access::Ui(window).XYChart->XValues(WorkingSeries).size(), 1u);  // the working point
    EXPECT_TRUE(Access::Ui(window).StromKPunkt->text().endsWith(QStringLiteral(" A")));

    const auto [low, high] = std::minmax_element(current.begin(), current.end());
    const platform::TAxisSettings& axis = Access::Ui(window).XYChart->Axis(platform::LeftAxis);
    EXPECT_GE(*low, axis.Minimum);
    EXPECT_LE(*high, axis.Maximum);
    // The default load current, 100 A, is shot in the 200 A range.
    EXPECT_NEAR(*high, Access::Ui(window).editlaststrom->value(), 5);
    EXPECT_GE(*high, 0.25 * axis.Maximum) << "axis up to " << axis.Maximum << " A";

    Access::Saved(window) = true;  // ends without the question for the unsaved shot
    Access::ShutDown(window);
    EXPECT_FALSE(window.isVisible());
}
