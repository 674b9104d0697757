// The raw-waveform window on the offscreen platform: what a shot shows, the
// menu and check boxes, and the keys it swallows.
#include "tracer/forms/uFoOriginal.h"
#include "tracer/tests/support/FoOriginalComponents.h"

#include "applib/tests/AppFixture.h"

#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLIB_STR.h"
#include "applib/forms/uFoMsg.h"

#include <QApplication>
#include <QMenu>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

using namespace gx514;

namespace {

// Each sample i gets time lastTime·i/(points−1), voltage 2+i, current 100+i and a constant gate of
// 15; max(points−1, 1) keeps a one-point shot from dividing by zero. With 101 points, measureIndex
// 50 and lastTime 10, the measuring point reads 52 V, 150 A at time 5, which are the marker values
// the shot test expects.
std::shared_ptr<TSchuss> ShotOf(int points, int measureIndex, double lastTime)
{
    auto s = std::make_shared<TSchuss>();
    s->Points = points;
    for (int i = 0; i < points; ++i) {
        s->TimeData.push_back(lastTime * i / std::max(points - 1, 1));
        s->VoltageData.push_back(2.0 + i);
        s->CurrentData.push_back(100.0 + i);
        s->GateData.push_back(15.0);
    }
    s->MeasureIndex = measureIndex;
    s->LastTime = lastTime;
    return s;
}

// The voltage and current axes the raw view takes over from the characteristic chart; the gate
// axis is expected to copy the voltage axis range, and the current channel the FarbeASkala colour.
TRawViewLook Look()
{
    TRawViewLook look;
    look.VoltageAxis.Title = QStringLiteral("V");
    look.VoltageAxis.Minimum = -2.2;
    look.VoltageAxis.Maximum = 22.2;
    look.VoltageAxis.Increment = 2;
    look.VoltageAxis.LabelFormat = QStringLiteral("#0.00");
    look.CurrentAxis.Title = QStringLiteral("A");
    look.CurrentAxis.Minimum = -22;
    look.CurrentAxis.Maximum = 222;
    look.CurrentAxis.Increment = 20;
    look.CurrentAxis.LabelFormat = QStringLiteral("#0.0");
    look.FarbeASkala = Qt::darkGreen;
    return look;
}

// A fresh window for each test, made only after Start(), so the application already runs when the
// window writes its settings.
class FoOriginal : public zvtest::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Start();
        view = std::make_unique<TFoOriginal>();
    }
    // The window goes first, then any message box, and only then the application fixture, the
    // reverse of the order in which SetUp built them.
    void TearDown() override
    {
        view.reset();
        // A message a test opened goes with it, also when the test stopped early.
        zv::FinalizeMsgUnit();
        AppFixture::TearDown();
    }
    platform::TChart& Chart() { return view->UrwertChart(); }
    TFoOriginalComponents ui() const { return TFoOriginalComponents(*view); }
    std::unique_ptr<TFoOriginal> view;
};

}  // namespace

// The margins follow the ini keys as left 65, top 10, right 10, bottom 10, which is QMargins'
// left, top, right, bottom order.
TEST_F(FoOriginal, CreationWritesTheDesignSettings)
{
    const QString ini = IniText();
    for (const char* line : {"Rand_Unten=10", "Rand_Links=65", "Rand_Rechts=10", "Rand_Oben=10", "Pos_Gateachse=-60"})
        EXPECT_TRUE(ini.contains(QLatin1String(line))) << line;
    EXPECT_EQ(Chart().Axis(ui().GateAxis).Position, -60);
    EXPECT_EQ(Chart().Look().Margins, QMargins(65, 10, 10, 10));
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("XY-Zeit"));
    // Room for three axes and the time labels when it first opens.
    view->show();
    EXPECT_EQ(view->size(), QSize(800, 600));
}

TEST_F(FoOriginal, LabelsAndMarksUseTheProgramsDecimalSeparator)
{
    // A window is built under each separator, so the chart must take it at construction and keep
    // it after a shot redraws the labels.
    for (const QChar separator : {QLatin1Char(','), QLatin1Char('.')}) {
        zv::SetDecimalSeparator(separator);
        TFoOriginal fresh;
        EXPECT_EQ(fresh.UrwertChart().Look().NumberFormat.DecimalSeparator, separator);  // before the first shot
        fresh.show();
        UpdateRawView(fresh, ShotOf(100, 50, 10), Look());
        EXPECT_EQ(fresh.UrwertChart().Look().NumberFormat.DecimalSeparator, separator);
    }
    // Back to the comma, so tests run after this one see the separator the others were written
    // for.
    zv::SetDecimalSeparator(QLatin1Char(','));
}

// A shot sent to a hidden window fills no series and does not show the window.
TEST_F(FoOriginal, HiddenWindowShowsNothing)
{
    UpdateRawView(*view, ShotOf(100, 50, 10), Look());
    EXPECT_TRUE(Chart().XValues(ui().ChannelV).empty());
    EXPECT_FALSE(view->isVisible());
}

TEST_F(FoOriginal, ShotWithMarkersAxesAndStayingOnTop)
{
    view->show();
    const auto shot = ShotOf(101, 50, 10);
    UpdateRawView(*view, shot, Look());
    EXPECT_EQ(Chart().YValues(ui().ChannelV).size(), 101u);
    // The same data pointer proves the current series is drawn straight from the shot's own
    // vector.
    EXPECT_EQ(Chart().YValues(ui().ChannelA).data(), shot->CurrentData.data());  // shared, not copied
    ASSERT_EQ(Chart().YValues(ui().MPv).size(), 1u);
    EXPECT_DOUBLE_EQ(Chart().YValues(ui().MPv)[0], 52);
    EXPECT_DOUBLE_EQ(Chart().YValues(ui().MPa)[0], 150);
    EXPECT_DOUBLE_EQ(Chart().XValues(ui().MPVg)[0], 5);
    const auto& bottom = Chart().Axis(platform::BottomAxis);
    // The time axis spans the shot's 0..10 plus 0.0505 on each side, with a step of 1.
    EXPECT_DOUBLE_EQ(bottom.Minimum, -0.0505);
    EXPECT_DOUBLE_EQ(bottom.Maximum, 10.0505);
    EXPECT_DOUBLE_EQ(bottom.Increment, 1);
    // Voltage and current axes as the characteristic chart's.
    EXPECT_DOUBLE_EQ(Chart().Axis(platform::LeftAxis).Maximum, 22.2);
    EXPECT_DOUBLE_EQ(Chart().Axis(platform::RightAxis).Minimum, -22);
    EXPECT_EQ(Chart().Axis(platform::RightAxis).LabelFormat, QStringLiteral("#0.0"));
    EXPECT_EQ(Chart().SeriesStyle(ui().ChannelA).Color, QColor(Qt::darkGreen));
    const auto& gate = Chart().Axis(ui().GateAxis);
    EXPECT_DOUBLE_EQ(gate.Minimum, -2.2);
    EXPECT_DOUBLE_EQ(gate.Maximum, 22.2);
    EXPECT_TRUE(view->StaysOnTop());
    EXPECT_TRUE(view->isVisible());

    // Closing drops the stay-on-top state the shot set.
    view->close();
    EXPECT_FALSE(view->StaysOnTop());
}

TEST_F(FoOriginal, MeasuringPointAtTheFirstPointOrOutsideHasNoMarker)
{
    view->show();
    // Index 0 is the first point, −1 lies before it, and 100 lies past the last index (99) of a
    // 100-point shot: the channels are still drawn, but none of the three markers is.
    for (int index : {0, -1, 100}) {
        UpdateRawView(*view, ShotOf(100, index, 10), Look());
        EXPECT_EQ(Chart().YValues(ui().ChannelVg).size(), 100u) << index;
        EXPECT_TRUE(Chart().YValues(ui().MPa).empty()) << index;
        EXPECT_TRUE(Chart().YValues(ui().MPv).empty()) << index;
        EXPECT_TRUE(Chart().YValues(ui().MPVg).empty()) << index;
    }
}

TEST_F(FoOriginal, UncheckedCurrentComesBackWithTheNextShotButNotItsMarker)
{
    view->show();
    UpdateRawView(*view, ShotOf(100, 50, 10), Look());
    // Unchecking the current entry hides both the current channel and its marker.
    ui().ZeigStrom->trigger();
    EXPECT_FALSE(ui().ZeigStrom->isChecked());
    EXPECT_FALSE(Chart().SeriesStyle(ui().ChannelA).Active);
    EXPECT_FALSE(Chart().SeriesStyle(ui().MPa).Active);
    // The next shot turns the channel on again, while the marker stays off because the entry is
    // still unchecked; checking it again brings the marker back.
    UpdateRawView(*view, ShotOf(100, 50, 10), Look());
    EXPECT_TRUE(Chart().SeriesStyle(ui().ChannelA).Active);
    EXPECT_FALSE(Chart().SeriesStyle(ui().MPa).Active);
    EXPECT_FALSE(ui().ZeigStrom->isChecked());
    ui().ZeigStrom->trigger();
    EXPECT_TRUE(Chart().SeriesStyle(ui().MPa).Active);
}

TEST_F(FoOriginal, BoxesInvertAxesAndShowMarks)
{
    // Each box acts only on its own axis or marker series: inverting V leaves the right axis as it
    // was, and the voltage marks leave the gate marker without marks.
    ui().Invert_V->setChecked(true);
    EXPECT_TRUE(Chart().Axis(platform::LeftAxis).Inverted);
    EXPECT_FALSE(Chart().SeriesStyle(ui().MPv).Marks);
    ui().Marks_V->setChecked(true);
    EXPECT_TRUE(Chart().SeriesStyle(ui().MPv).Marks);
    ui().marks_A->setChecked(true);
    EXPECT_TRUE(Chart().SeriesStyle(ui().MPa).Marks);
    EXPECT_FALSE(Chart().Axis(platform::RightAxis).Inverted);
    ui().Invert_Vg->setChecked(true);
    EXPECT_TRUE(Chart().Axis(ui().GateAxis).Inverted);
    EXPECT_FALSE(Chart().SeriesStyle(ui().MPVg).Marks);
}

TEST_F(FoOriginal, HundredPercentUndoesTheZoom)
{
    view->resize(600, 400);
    view->show();
    UpdateRawView(*view, ShotOf(100, 50, 10), Look());
    const QRect plot = Chart().PlotRect();
    // A zoom onto the lower right quarter of the plot area, which the 100 % entry must undo.
    Chart().ZoomTo(QRect(plot.center(), plot.bottomRight()));
    ASSERT_TRUE(Chart().IsZoomed());
    ui().N1001->trigger();
    EXPECT_FALSE(Chart().IsZoomed());
}

TEST_F(FoOriginal, KeysDoNothingThere)
{
    // A shortcut of the program (F2 toggles this window in the main window).
    QWidget main;
    int f2 = 0;
    // An application-wide F2 shortcut on another window stands for the program's own; it fires
    // only if the raw view lets the key through.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F2), &main);
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++f2; });
    main.show();
    view->show();
    view->activateWindow();
    ui().Invert_V->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Space would toggle a focused check box, so the box staying unchecked shows that the window
    // swallows it, like F2 sent to the box and to the window.
    QTest::keyClick(ui().Invert_V, Qt::Key_Space);
    QTest::keyClick(ui().Invert_V, Qt::Key_F2);
    QTest::keyClick(view.get(), Qt::Key_F2);
    EXPECT_FALSE(ui().Invert_V->isChecked());
    EXPECT_EQ(f2, 0);
    // The same shortcut works from elsewhere, so the test could have seen it.
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F2);
    EXPECT_EQ(f2, 1);
}

TEST_F(FoOriginal, MenuKeyOpensThePopupWhoseKeysDriveAndCloseItAndEscapeClosesTheWindow)
{
    view->show();
    view->activateWindow();
    ui().Invert_V->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QMenu& menu = view->Chartpopup();
    // Both the Menu key and Shift+F10 open the chart popup from the focused box.
    for (const auto& open : {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)}) {
        QTest::keyClick(ui().Invert_V, open.key(), open.keyboardModifiers());
        ASSERT_TRUE(menu.isVisible());
        // Escape in the open popup closes only the popup, and the window stays.
        QTest::keyClick(&menu, Qt::Key_Escape);
        EXPECT_FALSE(menu.isVisible());
        EXPECT_TRUE(view->isVisible());  // the menu's Escape is the menu's
    }
    // Down to "Strom" (past "100 %") and Enter: the current channel goes.
    QTest::keyClick(ui().Invert_V, Qt::Key_Menu);
    ASSERT_EQ(menu.activeAction(), ui().Grafiksetup1);
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Down);
    ASSERT_EQ(menu.activeAction(), ui().ZeigStrom);
    // Return triggers the highlighted entry and closes the popup, as a click would.
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(ui().ZeigStrom->isChecked());
    EXPECT_FALSE(Chart().SeriesStyle(ui().ChannelA).Active);

    // Escape closes the window, as its close box does.
    QTest::keyClick(ui().Invert_V, Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(view->StaysOnTop());
}

// Under a window manager the raw-waveform window stays on top while it shows
// a shot: a message, in the ordinary layer, opened behind it and hid again
// unread. The message joins the layer of the program's windows, and stands
// by the window the operator works in.
TEST_F(FoOriginal, AMessageStandsAboveTheWindowShowingAShot)
{
    view->show();
    UpdateRawView(*view, ShotOf(101, 50, 10), Look());
    ASSERT_TRUE(view->StaysOnTop());
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The error message is opened while the raw view is active and stays on top.
    zv::ShowError(QStringLiteral("Fehler"));
    ASSERT_NE(zv::FoMsg, nullptr);
    EXPECT_TRUE(zv::FoMsg->isVisible());
    // The message must carry the stay-on-top flag and be transient for the raw view's window, so
    // it stands above it and is not hidden behind it.
    EXPECT_TRUE(zv::FoMsg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_NE(zv::FoMsg->windowHandle(), nullptr);
    EXPECT_EQ(zv::FoMsg->windowHandle()->transientParent(), view->windowHandle());
}
