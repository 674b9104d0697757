// Nothing measured is discarded unasked: against the emulated bench, driven
// by the program's keys, the end asks "Beenden ohne Speichern ?" whenever a
// point shown is in no file the last save wrote.
#include "tracer/forms/uFogx514.h"

#include "tracer/tests/support/BenchWindowFixture.h"

#include "tracer/forms/ufoTrace.h"

#include "applib/forms/uFoEingabe.h"
#include "applib/tests/ModalDriver.h"
#include "platform/widgets/Chart.h"
#include "platform/widgets/HtmlLabel.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace gx514;
using Access = gx514::TFoGX514TestAccess;
using testsupport::TBenchProcess;
using zvtest::ModalDriver;

namespace {

class SavedStateTest : public gx514test::TBenchWindowTest {
protected:
    // The questions the keys below bring up, answered in order; each text is recorded.
    static void Answer(ModalDriver& driver, bool yes, QStringList& asked)
    {
        driver.Then<zv::TFoEingabe>([yes, &asked](zv::TFoEingabe& d) {
            asked << d.Label1->HTMLText();
            d.done(yes ? zv::TFoEingabe::mrOk : zv::TFoEingabe::mrCancel);
        });
    }

    // Insert, the store dialog confirmed as it proposes.
    static void Store(TFoGX514& window)
    {
        ModalDriver driver;
        driver.Then<TFoTrace>([](TFoTrace& d) { d.accept(); });
        QTest::keyClick(&window, Qt::Key_Insert);
    }

    // End, answered No; true when the question came and the program goes on.
    static bool EndIsRefused(TFoGX514& window)
    {
        QStringList asked;
        {
            ModalDriver driver;
            Answer(driver, false, asked);
            QTest::keyClick(&window, Qt::Key_End);
        }
        EXPECT_EQ(asked, QStringList{QStringLiteral("Beenden ohne Speichern ?")});
        return asked.size() == 1 && !zv::ProgramTerminating && window.isVisible();
    }
};

}  // namespace

TEST_F(SavedStateTest, EndAsksWhileAPointShownIsInNoFileTheSaveWrote)
{
    TBenchProcess bench;
    ASSERT_TRUE(bench.Ready());
    const QString data = dir.path() + QStringLiteral("/Daten");
    // Manual shots at a gate voltage that turns the bench's device under test
    // on, with the curve family; curves are saved only on request.
    StartOnBench(
        bench, data,
        QStringLiteral("AutoTraceInc=ja\r\nSpeichernSofort=nein\r\nLetzterVersuchsPfad=%1/Lauf 1\r\n").arg(data),
        QStringLiteral("[Betriebsart]\r\nBetriebsart=0\r\nGatespannung=12\r\n"));
    const QString folder = data + QStringLiteral("/LAUF1");
    gx514test::TShownMainWindow shown;
    TFoGX514& window = shown.window;
    const auto memo = [&] { return Access::Ui(window).Debugmemo->toPlainText().toStdString(); };
    ASSERT_TRUE(WaitStarted(window)) << memo();

    // Two manual shots: two points of the working characteristic.
    for (std::size_t shot = 1; shot <= 2; ++shot) {
        QTest::keyClick(&window, Qt::Key_Space);
        ASSERT_TRUE(platform::WaitUntil(
            [&] {
                return Access::Ui(window).XYChart->XValues(WorkingSeries).size() == shot &&
                       !Access::Cycle(window).FireShotBusy() && Access::PollRunning(window);
            },
            15000))
            << memo();
    }

    // With the curve family F3 writes stored curves only: nothing here.
    QTest::keyClick(&window, Qt::Key_F3);
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(Access::Saved(window));
    ASSERT_TRUE(EndIsRefused(window));

    // Stored and saved: the end would ask nothing. A curve stored after that is on no disk.
    Store(window);
    QTest::keyClick(&window, Qt::Key_F3);
    EXPECT_TRUE(Access::Saved(window));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("K01 (UGATE1200V).csv"), QStringLiteral("K01 (UGATE1200V).jpg")}));
    Store(window);
    EXPECT_TRUE(Access::Family(window).StoredCurves().Contains(2));
    ASSERT_TRUE(EndIsRefused(window));
    // A new series weighs the same: it asks before it discards.
    {
        QStringList asked;
        ModalDriver driver;
        Answer(driver, false, asked);
        Access::Ui(window).NeueMessreihe->click();
        EXPECT_EQ(asked, QStringList{QString::fromUtf8("Alle Daten löschen ?")});
    }
    EXPECT_TRUE(Access::Family(window).StoredCurves().Contains(2));

    // Saved again, but curve 1's files are kept ("Nein"): its file is an older save's.
    QStringList asked;
    {
        ModalDriver driver;
        Answer(driver, false, asked);  // K01 text file
        Answer(driver, false, asked);  // K01 image
        QTest::keyClick(&window, Qt::Key_F3);
    }
    ASSERT_EQ(asked.size(), 2) << asked.join(u'|').toStdString();
    for (const QString& file :
         {folder + QStringLiteral("/K01 (UGATE1200V).csv"), folder + QStringLiteral("/K01 (UGATE1200V).jpg")})
        EXPECT_EQ(asked.filter(file + QString::fromUtf8("<BR>existiert bereits, überschreiben ?")).size(), 1)
            << file.toStdString();
    EXPECT_EQ(
        QDir(folder).entryList({QStringLiteral("K02 (*).csv"), QStringLiteral("K02 (*).jpg")}, QDir::Files).size(), 2)
        << QDir(folder).entryList().join(u'|').toStdString();
    ASSERT_TRUE(EndIsRefused(window));

    // Yes ends the program.
    {
        ModalDriver driver;
        Answer(driver, true, asked);
        QTest::keyClick(&window, Qt::Key_End);
    }
    EXPECT_TRUE(zv::ProgramTerminating);
    EXPECT_FALSE(window.isVisible());
}
