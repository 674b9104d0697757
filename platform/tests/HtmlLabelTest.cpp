/*
 * Tests THTMLabel, which keeps the text given to SetHTMLText unchanged but shows it as plain text.
 * Only BR tags become line breaks, in any letter case and with or without a slash; other tags,
 * entities and near misses stay literal.
 */
#include "platform/widgets/HtmlLabel.h"

#include "platform/tests/QtPrint.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(HtmlLabelTest, OnlyLineBreaksAreMarkup)
{
    struct Case {
        const char* html;
        const char* shown;
    } const cases[] = {
        {"eins<BR>zwei", "eins\nzwei"},
        {"eins<br>zwei<Br/>drei<bR />vier", "eins\nzwei\ndrei\nvier"},
        {"<BR><BR>", "\n\n"},
        {"<b>fett</b> &amp; <a href=\"x\">link</a>", "<b>fett</b> &amp; <a href=\"x\">link</a>"},
        {"<img src=\"/etc/passwd\">", "<img src=\"/etc/passwd\">"},
        {"<BRx> <B R>", "<BRx> <B R>"},
        {"", ""},
    };
    // One label serves all cases, so each SetHTMLText must replace the previous text completely.
    THTMLabel label;
    for (const Case& c : cases) {
        label.SetHTMLText(QString::fromUtf8(c.html));
        EXPECT_EQ(label.HTMLText(), QString::fromUtf8(c.html));
        EXPECT_EQ(label.text(), QString::fromUtf8(c.shown)) << c.html;
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
    }
}

// The label resizes itself on each change of text or font. A second line of the same word adds
// height only, and one longer line adds width only.
TEST(HtmlLabelTest, SizesItselfToItsText)
{
    THTMLabel label;
    label.SetHTMLText(QStringLiteral("kurz"));
    const QSize one = label.size();
    label.SetHTMLText(QStringLiteral("kurz<BR>kurz"));
    const QSize two = label.size();
    EXPECT_EQ(two.width(), one.width());
    EXPECT_GT(two.height(), one.height());
    label.SetHTMLText(QStringLiteral("ein deutlich längerer Text"));
    EXPECT_GT(label.width(), one.width());
    EXPECT_EQ(label.height(), one.height());

    QFont big = label.font();
    big.setPixelSize(40);
    label.setFont(big);
    EXPECT_GT(label.height(), one.height());
}
