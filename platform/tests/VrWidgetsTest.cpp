/*
 * Tests three small widgets by sending them synthetic mouse and key events and checking their
 * signals, their state and the pixels of a grabbed image. The check LED's case table pairs a low
 * colour and a checked flag with the colour the lamp must show, and a click must emit exactly one
 * Clicked. The track bar test checks clamping, change signals, the vertical pixel-to-position
 * mapping and the painted colours. The arrow test checks filled and transparent pixels for two
 * directions and sizes.
 */
#include "platform/widgets/VrArrow.h"
#include "platform/widgets/VrCheckLed.h"
#include "platform/widgets/VrTrackBar.h"

#include "platform/tests/QtPrint.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Sends a left-button event straight to the widget, without a window system; on a release no
// button is held any more, as Qt reports it.
void Click(QWidget& w, QPoint at, QEvent::Type type)
{
    QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

}  // namespace

TEST(VrCheckLedTest, ShowsTheColourOfItsStateAndOnlyReportsClicks)
{
    struct TCase {
        const char* Caption;
        QColor Low;
        bool Checked;
        QColor Shown;
    };
    const QColor lime(0, 255, 0);
    // An unchecked LED must show its low colour and a checked one lime, whatever its low colour:
    // the last case has a yellow low colour but is checked, so lime is expected.
    const TCase cases[] = {
        {"  Offline ", QColor(255, 0, 0), false, QColor(255, 0, 0)},
        {"  Online ", QColor(0, 128, 0), false, QColor(0, 128, 0)},
        {"  Aktiv ", QColor(0, 128, 0), true, lime},
        {"  Daten ", QColor(255, 255, 0), true, lime},
    };
    TVrCheckLed led;
    led.resize(100, 21);
    for (const TCase& c : cases) {
        // Lime is passed as the second colour in every case, so only the checked flag decides
        // whether it or the low colour appears.
        led.SetState({QString::fromUtf8(c.Caption), lime, c.Low, c.Checked});
        EXPECT_EQ(led.State().Caption, QString::fromUtf8(c.Caption));
        EXPECT_EQ(led.LampColor(), c.Shown) << c.Caption;
        const QImage image = led.grab().toImage();
        // The painted pixel at the lamp's centre must match LampColor, so painting follows the
        // same colour choice as the getter.
        EXPECT_EQ(QColor(image.pixel(led.LampRect().center())), c.Shown) << c.Caption;
    }

    QSignalSpy clicked(&led, &TVrCheckLed::Clicked);
    Click(led, QPoint(5, 10), QEvent::MouseButtonPress);
    Click(led, QPoint(5, 10), QEvent::MouseButtonRelease);
    // A press and a release at the same point make one click.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(led.State().Checked);  // the owner decides
}

TEST(VrTrackBarTest, KeepsItsPositionInRangeAndReportsEveryChange)
{
    TVrTrackBar bar(Qt::Vertical);
    bar.resize(31, 80);
    bar.SetRange(0, 4);
    QSignalSpy changed(&bar, &TVrTrackBar::Changed);

    bar.SetPosition(11);  // a row beyond the table
    // 11 lies above the range 0..4 and is clamped to its maximum.
    EXPECT_EQ(bar.Position(), 4);
    // Setting 4 again changes nothing and emits nothing; -1 is then clamped to 0, so exactly two
    // signals are expected, 4 and then 0.
    bar.SetPosition(4);
    bar.SetPosition(-1);
    EXPECT_EQ(bar.Position(), 0);
    ASSERT_EQ(changed.count(), 2);  // set by the program too, but not when unchanged
    EXPECT_EQ(changed.at(0).at(0).toInt(), 4);

    // Vertical: the minimum at the bottom.
    EXPECT_EQ(bar.PositionAt(QPoint(15, 79)), 0);
    EXPECT_EQ(bar.PositionAt(QPoint(15, 0)), 4);
    // Row 40 of an 80-row bar lies halfway, which is position 2 of 0..4.
    EXPECT_EQ(bar.PositionAt(QPoint(15, 40)), 2);
    Click(bar, QPoint(15, 2), QEvent::MouseButtonPress);
    EXPECT_EQ(bar.Position(), 4);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&bar, &down);
    EXPECT_EQ(bar.Position(), 3);

    // Narrowing the range to 0..2 pulls position 3 down to the new maximum.
    bar.SetRange(0, 2);
    EXPECT_EQ(bar.Position(), 2);

    bar.SetGutterColor(Qt::blue);
    bar.SetBackgroundColor(Qt::gray);
    const QImage image = bar.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(15, 70)), QColor(Qt::blue));  // the gutter, below the thumb
    EXPECT_EQ(QColor(image.pixel(2, 40)), QColor(Qt::gray));
}

TEST(VrArrowTest, PointsItsWayOnATransparentGround)
{
    TVrArrow arrow(TArrowDirection::Up);
    arrow.resize(41, 35);
    arrow.SetColors(QColor(255, 128, 128), QColor(255, 0, 0));
    QImage image = arrow.grab().toImage();
    // Only the first colour passed to SetColors is checked, at the head and at the shaft.
    EXPECT_EQ(QColor(image.pixel(20, 10)), QColor(255, 128, 128));  // the head
    EXPECT_EQ(QColor(image.pixel(20, 30)), QColor(255, 128, 128));  // the shaft
    EXPECT_EQ(qAlpha(image.pixel(2, 30)), 0);                       // beside the shaft

    // After turning right and resizing, both top corners must still be transparent.
    arrow.SetDirection(TArrowDirection::Right);
    arrow.resize(36, 45);
    image = arrow.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(30, 22)), QColor(255, 128, 128));
    EXPECT_EQ(qAlpha(image.pixel(3, 3)), 0);
    EXPECT_EQ(qAlpha(image.pixel(33, 3)), 0);
}
