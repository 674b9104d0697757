/*
 * Tests the gradient header panel: its two colours split into bands, the pixels it paints down one
 * column, the clamp of the band count to at least one, and a caption label that shows markup
 * literally, centred.
 */
#include "platform/widgets/GradientHeader.h"

#include "platform/tests/QtPrint.h"

#include <QImage>
#include <QLabel>
#include <QSet>

#include <gtest/gtest.h>

using namespace platform;

TEST(GradientHeaderTest, DrawsTheGradientInItsBands)
{
    TGradientHeaderPanel panel;
    panel.resize(200, 33);
    panel.SetGradient(QColor(255, 128, 128), QColor(255, 0, 0));
    EXPECT_EQ(panel.GradientSteps(), 15);
    EXPECT_EQ(panel.BandColor(0), QColor(255, 128, 128));
    EXPECT_EQ(panel.BandColor(14), QColor(255, 0, 0));
    // Band 7 of 0..14 lies halfway, so green and blue each go from 128 to 128 - 128 * 7 / 14 = 64.
    EXPECT_EQ(panel.BandColor(7), QColor(255, 64, 64));

    const QImage image = panel.grab().toImage();
    ASSERT_EQ(image.height(), 33);
    // Away from the caption, a column runs through all bands from top to bottom.
    QSet<QRgb> seen;
    QRgb previous = image.pixel(1, 0);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb c = image.pixel(1, y);
        EXPECT_LE(qGreen(c), qGreen(previous)) << y;  // towards the end colour only
        previous = c;
        seen.insert(c);
    }
    // Fifteen distinct colours in 33 rows means every band got at least one row.
    EXPECT_EQ(seen.size(), 15);
    EXPECT_EQ(QColor(image.pixel(1, 0)), QColor(255, 128, 128));
    EXPECT_EQ(QColor(image.pixel(1, 32)), QColor(255, 0, 0));

    // With one band, even the bottom row shows the start colour rather than the end colour.
    panel.SetGradientSteps(0);  // at least one band: a plain start colour
    EXPECT_EQ(panel.GradientSteps(), 1);
    EXPECT_EQ(QColor(panel.grab().toImage().pixel(1, 32)), QColor(255, 128, 128));
}

TEST(GradientHeaderTest, CaptionIsCentredPlainText)
{
    TGradientHeaderPanel panel;
    panel.SetCaption(QStringLiteral("<b>F e h l e r</b>"));
    EXPECT_EQ(panel.Caption(), QStringLiteral("<b>F e h l e r</b>"));
    EXPECT_EQ(panel.CaptionLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel.CaptionLabel()->alignment(), Qt::AlignCenter);
}
