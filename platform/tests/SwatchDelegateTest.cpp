/*
 * Paints a real list view through the swatch delegate and checks its pixels. Each row must show
 * the colour stored in its decoration role. After one item's colour changes, that row must show
 * only the new colour and the other rows keep theirs.
 */
#include "platform/widgets/SwatchDelegate.h"

#include <QImage>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Whether row `row` of the painted list shows `colour` anywhere.
bool RowShows(QListView& list, int row, const QColor& colour)
{
    // Grabs the viewport as it is painted at this moment. The row's rect is clipped to the image
    // so that pixels outside the grab are never read.
    const QImage image = list.viewport()->grab().toImage();
    const QRect rect = list.visualRect(list.model()->index(row, 0)) & image.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

}  // namespace

TEST(SwatchDelegateTest, EachEntryShowsItsOwnColourAlsoAfterARecolour)
{
    QStandardItemModel model;
    const QColor red(220, 20, 20), blue(20, 20, 220), green(20, 200, 20);
    for (const QColor& c : {red, blue, red}) {
        auto item = std::make_unique<QStandardItem>(QStringLiteral("trace"));
        item->setData(c, Qt::DecorationRole);
        model.appendRow(item.release());
    }
    QListView list;
    list.setItemDelegate(new TSwatchDelegate(&list));
    list.setModel(&model);
    list.resize(200, 200);
    list.show();
    // Pixels can only be grabbed once the window is really on screen, so the test stops here if it
    // never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    EXPECT_TRUE(RowShows(list, 0, red));
    EXPECT_FALSE(RowShows(list, 0, blue));
    EXPECT_TRUE(RowShows(list, 1, blue));
    EXPECT_TRUE(RowShows(list, 2, red));
    // The swatch of an entry follows its colour; the others keep theirs.
    model.item(2)->setData(green, Qt::DecorationRole);
    EXPECT_TRUE(RowShows(list, 2, green));
    EXPECT_FALSE(RowShows(list, 2, red));
    EXPECT_TRUE(RowShows(list, 0, red));
}
