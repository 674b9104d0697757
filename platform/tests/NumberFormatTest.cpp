#include "platform/NumberFormat.h"

#include "platform/tests/QtPrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

namespace {

const TNumberFormatSettings Point{QLatin1Char('.'), QChar()};
const TNumberFormatSettings PointComma{QLatin1Char('.'), QLatin1Char(',')};
const TNumberFormatSettings Comma{QLatin1Char(','), QChar()};  // the program's own: "," and no grouping
const TNumberFormatSettings CommaDot{QLatin1Char(','), QLatin1Char('.')};

struct TFormatCase {
    const char* Pattern;
    double Value;
    TNumberFormatSettings Settings;
    const char* Expected;
};

const TFormatCase FormatCases[] = {
    // The patterns of the scale tables, read-outs and axis dialog.
    {"#0.00", 3.14159, Point, "3.14"},
    {"#0.00", 3.14159, Comma, "3,14"},
    {"#0.00", -3.14159, Point, "-3.14"},
    {"#0.0", 200, Point, "200.0"},
    {"#0", 0.4, Point, "0"},
    {"#0", 1234567, PointComma, "1234567"},  // no "," in the pattern: no grouping
    {"#0.00 V", -1, Comma, "-1,00 V"},
    {",0.000 A", 1234.5, CommaDot, "1.234,500 A"},
    {",0.000 A", 1234.5, Comma, "1234,500 A"},  // grouping asked, but no separator set
    {",0.000 V", 0.0005, Comma, "0,001 V"},
    {",0.0 A;-,0.0 A", 5, Comma, "5,0 A"},
    {",0.0 A;-,0.0 A", -1234.56, CommaDot, "-1.234,6 A"},
    {",0.00 V;-,0.00 V", -0.004, Comma, "0,00 V"},  // rounds to zero: positive section, no sign
    {"#,##0.000", 1234567.25, PointComma, "1,234,567.250"},
    {"#,##0.000", -0.0505, PointComma, "-0.051"},
    {"#,##0", 999.5, PointComma, "1,000"},
    {"#,##0.00", 12, PointComma, "12.00"},
    // Rounding: halves away from zero, never a negative zero.
    {"#0.00", 0.125, Point, "0.13"},
    {"#0.00", -0.125, Point, "-0.13"},
    {"#0.0", 0.25, Point, "0.3"},
    {"#0.00", -0.001, Point, "0.00"},
    {"0", -0.4, Point, "0"},
    {"#0.00", 1e20, Point, "100000000000000000000.00"},
    // Optional digits and fixed digits.
    {"#.##", 0.5, Point, ".5"},
    {"#.##", 1, Point, "1"},
    {"#", 0, Point, ""},
    {"0.0#", 1.5, Point, "1.5"},
    {"0.0#", 1.256, Point, "1.26"},
    {"#0.###", 2, Point, "2"},
    {"000", 7, Point, "007"},
    {"000", -7, Point, "-007"},
    // Sections and literals.
    {"0.00;(0.00);zero", -2.5, Point, "(2.50)"},
    {"0.00;(0.00);zero", 0.001, Point, "zero"},
    {"0.00;(0.00);zero", -0.001, Point, "zero"},
    {"0.0;;-", -1.5, Point, "-1.5"},  // empty negative section: the first with a sign
    {"'V='0.0", 2, Point, "V=2.0"},
    {"\"#,.;\"0", 5, PointComma, "#,.;5"},
    {"0E0", 5, Point, "0E5"},  // no exponent forms: each "0" is a digit, "E" literal
    // No pattern: the general form.
    {"", 2.5, Comma, "2,5"},
    {"", -1234567.125, Point, "-1234567.125"},
};

}  // namespace

TEST(NumberFormatTest, FormatsTheTable)
{
    for (const TFormatCase& c : FormatCases) {
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Pattern), c.Value, c.Settings), QString::fromUtf8(c.Expected))
            << c.Pattern << " " << c.Value;
    }
}

TEST(NumberFormatTest, NonFiniteValuesAreNamed)
{
    EXPECT_EQ(FormatFloat(QStringLiteral("#0.00"), std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NAN"));
    EXPECT_EQ(FormatFloat(QStringLiteral("#0.00"), HUGE_VAL), QStringLiteral("INF"));
    EXPECT_EQ(FormatFloat(QStringLiteral("#0.00"), -HUGE_VAL), QStringLiteral("-INF"));
}
