// The decimal spin edit: shown and read with its own separator, whatever
// the system's locale says.
#include "platform/widgets/SpinEdit.h"

#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

using platform::TSpinEdit;

namespace {

// The system's locale for one test, restored after it.
struct TScopedLocale {
    explicit TScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TScopedLocale() { QLocale::setDefault(previous); }
    QLocale previous;
};

}  // namespace

TEST(SpinEditTest, ShowsAndReadsWithItsSeparatorUnderAnyLocale)
{
    struct TCase {
        QLocale::Language System;
        char16_t Separator;
        int Decimals;
        double Value;
        const char* Shown;
    };
    const TCase cases[] = {
        {QLocale::English, u',', 2, 1234.5, "1234,50"},  // no grouping either
        {QLocale::German, u'.', 1, 12.25, "12.3"},      {QLocale::English, u',', 1, -0.04, "0,0"},  // no "-0,0"
        {QLocale::German, u',', 0, 500, "500"},         {QLocale::English, u',', 2, -20, "-20,00"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Shown);
        const TScopedLocale system{QLocale(c.System)};
        TSpinEdit edit{QChar(c.Separator)};
        edit.setRange(-10000, 10000);
        edit.setDecimals(c.Decimals);
        edit.setValue(c.Value);
        EXPECT_EQ(edit.cleanText(), QString::fromLatin1(c.Shown));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.Shown));
    }
}

TEST(SpinEditTest, TypedTextIsReadWithItsSeparator)
{
    const TScopedLocale system{QLocale(QLocale::English)};
    struct TCase {
        const char* Typed;
        QValidator::State State;
        double Value;  // typed key by key and finished: a refused key is left out, a refused text keeps the value
    };
    const TCase cases[] = {
        {"7,25", QValidator::Acceptable, 7.25},
        {"7.5", QValidator::Acceptable, 7.5},  // a key pad's point
        {"-3,1", QValidator::Acceptable, -3.1},
        {"1,234", QValidator::Invalid, 1.23},  // three places of two
        {"1,2,3", QValidator::Invalid, 1.23},
        {"", QValidator::Intermediate, 1},
        {"-", QValidator::Intermediate, 1},
        {"50", QValidator::Intermediate, 5},  // the key beyond the maximum is refused
        {"1a", QValidator::Invalid, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        TSpinEdit edit{QLatin1Char(',')};
        edit.setRange(-20, 20);
        edit.setDecimals(2);
        edit.setValue(1);
        QString typed = QString::fromLatin1(c.Typed);
        int pos = int(typed.size());
        EXPECT_EQ(edit.validate(typed, pos), c.State);
        edit.selectAll();
        QTest::keyClicks(&edit, QString::fromLatin1(c.Typed));
        edit.interpretText();
        EXPECT_DOUBLE_EQ(edit.value(), c.Value);
    }
}

TEST(SpinEditTest, ANewSeparatorShowsAtOnce)
{
    TSpinEdit edit{QLatin1Char('.')};
    edit.setDecimals(1);
    edit.setValue(2.5);
    edit.SetDecimalSeparator(QLatin1Char(','));
    EXPECT_EQ(edit.text(), QStringLiteral("2,5"));
    EXPECT_DOUBLE_EQ(edit.value(), 2.5);
}
