/*
 * Tests the string helpers in zv: number-to-text with a settable decimal separator, loose number
 * parsing, field extraction from separated lists, CSV splitting, case-insensitive replacing, key
 * and identifier building, escaping of non-printable characters, and Boolean words. The separators
 * and Boolean words are process-wide state. The StrTest fixture saves them in SetUp and puts them
 * back in TearDown, so a test that changes them cannot affect the next one. SetUp also sets ',' as
 * the decimal separator, so expectations written with commas hold whatever ran before.
 */
#include "applib/ZVLIB_STR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace Qt::StringLiterals;

// Readable QString values in failure messages; internal so that no other test
// file's printer can clash with it.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace zv;

// Restores the process-wide number format and Boolean words after each test.
class StrTest : public ::testing::Test {
protected:
    // The current values are saved before ',' is set; in the reverse order TearDown would restore
    // ',' instead of the process's own value.
    void SetUp() override
    {
        savedDecimal_ = DecimalSeparator();
        savedList_ = ListSeparator();
        savedWords_ = BoolWords();
        SetDecimalSeparator(u',');
    }
    void TearDown() override
    {
        SetDecimalSeparator(savedDecimal_);
        SetListSeparator(savedList_);
        // BoolWords() is assigned to, so it hands out the shared words object itself; changes made
        // by BooleanWordsWritten are undone here.
        BoolWords() = savedWords_;
    }

private:
    // Copies taken in SetUp; they exist only to be written back in TearDown.
    QChar savedDecimal_;
    QChar savedList_;
    BooleanWords savedWords_;
};

TEST_F(StrTest, DefaultSeparators)
{
    // The defaults are what the process starts with; SetUp only overwrote the
    // decimal separator with the same value.
    EXPECT_EQ(DecimalSeparator(), QChar(u','));
    EXPECT_EQ(ListSeparator(), QChar(u';'));
    // Changing the list separator is safe here because TearDown restores the saved one.
    SetListSeparator(u'|');
    EXPECT_EQ(ListSeparator(), QChar(u'|'));
}

TEST_F(StrTest, TimeAndDateTexts)
{
    // TimeToStrMs separates all four parts with colons and pads milliseconds to three digits. For
    // example, 42 ms becomes "042".
    EXPECT_EQ(TimeToStrMs(QTime(13, 4, 5, 678)), u"13:04:05:678"_s);
    EXPECT_EQ(TimeToStrMs(QTime(9, 5, 3, 42)), u"09:05:03:042"_s);
    EXPECT_EQ(TimeToStrMs(QTime(0, 0, 0, 0)), u"00:00:00:000"_s);
    EXPECT_EQ(TimeToStrMs(QTime(23, 59, 59, 999)), u"23:59:59:999"_s);
    EXPECT_EQ(DateToYYYYMMDD(QDate(2024, 3, 7)), u"20240307"_s);
    // An invalid QDate gives an empty string, not a text of zeros.
    EXPECT_EQ(DateToYYYYMMDD(QDate()), QString());
}

// IntToZeroPadded pads on the left with zeros up to the width, then keeps only the first width
// characters. For example, 1234 with width 3 gives "123". The minus sign counts as a character, so
// -5 gives "0-5". A width of zero or below gives an empty text.
TEST_F(StrTest, IntToZeroPaddedPadsThenCuts)
{
    struct Case {
        qint64 value;
        int width;
        const char16_t* expected;
    };
    const Case cases[] = {
        {7, 3, u"007"},  {1234, 3, u"123"},  // cut, not rounded: callers rely on it
        {-5, 3, u"0-5"}, {42, 2, u"42"},    {0, 1, u"0"},
        {5, 0, u""},     {5, -2, u""},      {123456789012LL, 14, u"00123456789012"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntToZeroPadded(c.value, c.width), QString::fromUtf16(c.expected)) << c.value << "," << c.width;
}

// Character i is bit i, so the lowest bit comes first. For example, 0x0026 has bits 1, 2 and 5 set
// and gives "0110010000000000".
TEST_F(StrTest, WordToBitsStartsWithBitZero)
{
    EXPECT_EQ(WordToBits(0), QString(16, u'0'));
    EXPECT_EQ(WordToBits(0xFFFF), QString(16, u'1'));
    EXPECT_EQ(WordToBits(0x0001), u"1000000000000000"_s);
    EXPECT_EQ(WordToBits(0x8000), u"0000000000000001"_s);
    EXPECT_EQ(WordToBits(0x0026), u"0110010000000000"_s);
}

// IsDigitChar accepts only ASCII '0' to '9'. Characters that Unicode also counts as digits, such
// as superscript two or Arabic-Indic zero, are rejected.
TEST_F(StrTest, CharacterClassesAndPadding)
{
    for (char16_t c = u'0'; c <= u'9'; ++c)
        EXPECT_TRUE(IsDigitChar(c));
    for (char16_t c : {u'/', u':', u'a', u' ', u'\u0660' /* Arabic-Indic zero */, u'\u00B2'})
        EXPECT_FALSE(IsDigitChar(c)) << int(c);

    // PadRightTo cuts or pads with blanks to the width, but never beyond 255 characters: a width
    // of 1000 still gives 255.
    EXPECT_EQ(PadRightTo(u"abcdef"_s, 4), u"abcd"_s);
    EXPECT_EQ(PadRightTo(u"ab"_s, 4), u"ab  "_s);
    EXPECT_EQ(PadRightTo(u"ab"_s, 0), u""_s);
    EXPECT_EQ(PadRightTo(QString(), 3), u"   "_s);
    EXPECT_EQ(PadRightTo(u"x"_s, 1000).size(), 255);
}

// FloatToStrDec writes a fixed number of decimals with the current decimal separator and no
// thousands separator. Exact halves round away from zero. 2.675 is stored as a double just under
// 2.675, so it gives "2,67".
TEST_F(StrTest, FloatToStrDecFixedPoint)
{
    struct Case {
        double value;
        int decimals;
        const char16_t* expected;
    };
    const Case cases[] = {
        {3.14159, 2, u"3,14"},
        {3.14159, 0, u"3"},
        {0.5, 2, u"0,50"},
        {-2.5, 1, u"-2,5"},
        {1234567.891, 2, u"1234567,89"},  // no thousands separator
        {2.675, 2, u"2,67"},              // the double lies just below the half
        {0.125, 2, u"0,13"},              // exact halves round away from zero
        {-0.125, 2, u"-0,13"},
        {2.5, 0, u"3"},
        {-2.5, 0, u"-3"},
        {0.25, 1, u"0,3"},
        {1e20, 1, u"100000000000000000000,0"},
        {-0.001, 2, u"0,00"},  // no sign on a text that reads as zero
        {-0.0, 1, u"0,0"},
        {7.0, -3, u"7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrDec(c.value, c.decimals), QString::fromUtf16(c.expected)) << c.value << "," << c.decimals;

    // FloatToStrDecChar takes the separator as an argument and ignores the global one. After the
    // global separator becomes '.', passing ',' still gives a comma.
    EXPECT_EQ(FloatToStrDecChar(1.5, 3, u'.'), u"1.500"_s);
    SetDecimalSeparator(u'.');
    EXPECT_EQ(FloatToStrDec(3.14159, 2), u"3.14"_s);
    EXPECT_EQ(FloatToStrDecChar(3.14159, 2, u','), u"3,14"_s);

    EXPECT_EQ(FloatToStrDec(std::numeric_limits<double>::infinity(), 2), u"INF"_s);
    EXPECT_EQ(FloatToStrDec(-std::numeric_limits<double>::infinity(), 2), u"-INF"_s);
    EXPECT_EQ(FloatToStrDec(std::numeric_limits<double>::quiet_NaN(), 2), u"NAN"_s);
    // The largest double has 309 integer digits. With one separator and 100 decimals the text is
    // 410 characters long, so fixed-point output never switches to an exponent.
    EXPECT_EQ(FloatToStrDec(std::numeric_limits<double>::max(), 100).size(), 309 + 1 + 100);
}

// FloatToStrGeneral writes at most 15 significant digits and drops trailing zeros. It uses fixed
// notation from 1e-5 up to 15 integer digits; other values get a mantissa and an "E" exponent with
// no plus sign and no leading zeros. For example, 1.23456789012345678e17 rounds to 15 digits and
// gives "1,23456789012346E17".
TEST_F(StrTest, FloatToStrGeneralForm)
{
    struct Case {
        double value;
        const char16_t* expected;
    };
    const Case cases[] = {
        {2.0, u"2"},
        {0.5, u"0,5"},
        {-0.5, u"-0,5"},
        {0.0, u"0"},
        {-0.0, u"0"},
        {0.1 + 0.2, u"0,3"},  // 15 significant digits
        {1.0 / 3.0, u"0,333333333333333"},
        {123456.789, u"123456,789"},
        {0.00001, u"0,00001"},  // the smallest fixed-point magnitude
        {0.0000099, u"9,9E-6"},
        {-1.5e-7, u"-1,5E-7"},
        {999999999999999.0, u"999999999999999"},  // 15 integer digits
        {1e15, u"1E15"},                          // 16 integer digits
        {1e20, u"1E20"},
        {1.23456789012345678e17, u"1,23456789012346E17"},
        {100.0, u"100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrGeneral(c.value), QString::fromUtf16(c.expected)) << c.value;

    SetDecimalSeparator(u'.');
    EXPECT_EQ(FloatToStrGeneral(0.5), u"0.5"_s);
    EXPECT_EQ(FloatToStrGeneral(std::numeric_limits<double>::infinity()), u"INF"_s);
}

// Fifteen significant digits leave a relative error below 1e-14, so parsing the general text gives
// back a value within that bound.
TEST_F(StrTest, GeneralTextReadsBack)
{
    for (double v : {0.5, -12.25, 1e20, 3.5e-9, 1.0 / 7.0, 299792458.0}) {
        double back = 0;
        ASSERT_TRUE(StrToFloatLoose(FloatToStrGeneral(v), back)) << v;
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
    }
}

// StrToFloatLoose accepts ',' or '.' as the separator and drops blanks and unit letters. It keeps
// an E exponent only directly after a digit or separator, so "1,E2" is 100. In "1 E5" the blank
// comes first, so the E is dropped like any letter and "15" remains. Empty text reads as 0, and an
// exponent too small for a double gives 0.
TEST_F(StrTest, StrToFloatLooseReadsNumbers)
{
    struct Case {
        const char16_t* text;
        double expected;
    };
    const Case cases[] = {
        {u"1.5", 1.5},      {u"1,5", 1.5},       {u"1,5 V", 1.5},
        {u"12 mm", 12.0},   {u"- 3", -3.0},      {u"", 0.0},
        {u"0", 0.0},        {u"-0,25", -0.25},   {u"1E-99999999999999999999", 0.0},
        {u"12 EUR", 12.0},                    // letters of a unit are dropped
        {u"5 e", 5.0},      {u"1E20", 1e20},  // a well-formed exponent is kept
        {u"1,5E3", 1500.0}, {u"1.5e-3", 0.0015}, {u"2E+2", 200.0},
        {u"1,E2", 100.0},   {u"3E2 V", 300.0},   {u"1 E5", 15.0},  // not right after a digit: a letter like any other
        {u"1Ex", 1.0},      {u"4e", 4.0},        {u".5", 0.5},
        {u"1E-400", 0.0},  // too small for a double
    };
    for (const auto& c : cases) {
        // The start value -999 shows up in the result if a successful call failed to write it.
        double v = -999.0;
        EXPECT_TRUE(StrToFloatLoose(QString::fromUtf16(c.text), v)) << QString::fromUtf16(c.text).toStdString();
        EXPECT_DOUBLE_EQ(v, c.expected) << QString::fromUtf16(c.text).toStdString();
    }

    // With "." as the program's separator both characters still mean it.
    SetDecimalSeparator(u'.');
    for (const char16_t* t : {u"1.5", u"1,5"}) {
        double v = 0;
        EXPECT_TRUE(StrToFloatLoose(QString::fromUtf16(t), v));
        EXPECT_DOUBLE_EQ(v, 1.5);
    }
}

// Each text fails for a different reason: two different separators, no digits, a minus after a
// digit, a doubled minus, a second exponent, an exponent that overflows, Inf with a leading blank
// or a sign, and a fractional exponent.
TEST_F(StrTest, StrToFloatLooseFailsOnNonNumbers)
{
    for (const char16_t* t : {u"1.234,5", u"abc", u"-", u"V", u".", u"1-2", u"--3", u"1E2E3", u"1E400",
                              u"1E99999999999999999999", u" Inf", u"-Inf", u"1e5.5"}) {
        double v = 42.0;
        EXPECT_FALSE(StrToFloatLoose(QString::fromUtf16(t), v)) << QString::fromUtf16(t).toStdString();
        // On failure the output must keep the caller's value, so callers can preload a default.
        EXPECT_EQ(v, 42.0) << "result touched on failure";
    }
}

// Inf and NaN are read regardless of letter case. The NaN that comes back has its sign bit set.
TEST_F(StrTest, StrToFloatLooseInfinityAndNaN)
{
    for (const char16_t* t : {u"Inf", u"INF", u"inf"}) {
        double v = 0;
        ASSERT_TRUE(StrToFloatLoose(QString::fromUtf16(t), v));
        EXPECT_TRUE(std::isinf(v) && v > 0);
    }
    for (const char16_t* t : {u"NaN", u"nan", u"NAN"}) {
        double v = 0;
        ASSERT_TRUE(StrToFloatLoose(QString::fromUtf16(t), v));
        EXPECT_TRUE(std::isnan(v));
        EXPECT_TRUE(std::signbit(v));
    }
}

// ExtractField counts fields from 1. A count of zero or below, or one past the last field, gives
// an empty text. So does an empty field between separators or at either end. A text with no
// separator is field 1 as a whole.
TEST_F(StrTest, ExtractFields)
{
    struct Case {
        char16_t sep;
        int n;
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u',', 1, u"a,b,c", u"a"},   {u',', 2, u"a,b,c", u"b"}, {u',', 3, u"a,b,c", u"c"}, {u',', 4, u"a,b,c", u""},
        {u';', 2, u"a;;c", u""},     {u';', 3, u"a;;c", u"c"},  {u',', 3, u"a,b", u""},    {u',', 0, u"a,b", u""},
        {u',', -1, u"a,b", u""},     {u',', 1, u"", u""},       {u',', 1, u",x", u""},     {u',', 2, u"a,", u""},
        {u',', 1, u"only", u"only"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractField(c.sep, c.n, QString::fromUtf16(c.text)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString() << " #" << c.n;

    // ExtractCommaField does not trim, so field 2 keeps its leading blank.
    EXPECT_EQ(ExtractCommaField(u"10, 20,x"_s, 2), u" 20"_s);
}

// Field by field: "x" and 2147483648 (too big for int) give 0; " 7 " and "+3" are read; the empty
// field 10 and "1.5" give 0; field 12 does not exist and gives 0.
TEST_F(StrTest, ExtractCommaIntGivesZeroForNonIntegers)
{
    const QString rect = u"10,-20,810,620,x,2147483648,-2147483648, 7 ,+3,,1.5"_s;
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // an int before the minus is applied.
    const int expected[] = {10, -20, 810, 620, 0, 0, -2147483647 - 1, 7, 3, 0, 0, 0};
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(ExtractCommaInt(rect, n), expected[n - 1]) << "field " << n;
}

// CsvToLines turns each field into a line, joined by CRLF. Quoted fields keep their commas and
// lose their quotes, and blanks around a field or a quote are removed. A trailing comma adds no
// empty line. In a list that does not start with a quote, quote marks stay as text, but
// quote-comma-quote still splits.
TEST_F(StrTest, CsvToLines)
{
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"\"a\",\"b, c\",\"d\"", u"a\r\nb, c\r\nd"},
        {u"a,b,,c", u"a\r\nb\r\n\r\nc"},
        {u"a,b,", u"a\r\nb"},
        {u"  ", u""},
        {u"", u""},
        {u"  single  ", u"single"},
        {u"\"a\" , \"b\"", u"a\r\nb"},  // blanks beside quotes go
        {u"\"a b\",\"c\",", u"a b\r\nc"},
        {u"a\",\"b\",\"c", u"a\r\nb\r\nc"},  // quote-comma-quote inside an unquoted list
        {u"x,\"\",\"y", u"x\r\n\"\r\ny"},    // quotes stay in an unquoted list
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvToLines(QString::fromUtf16(c.text)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();

    // A long run of blanks beside a quote goes in one go, not blank by blank.
    const QString padded = u"\"a\""_s + QString(200000, u' ') + u",\"b\""_s;
    EXPECT_EQ(CsvToLines(padded), u"a\r\nb"_s);
}

// Unlike the replace functions below, RemoveAllChars compares letter case exactly.
TEST_F(StrTest, RemoveAllChars)
{
    EXPECT_EQ(RemoveAllChars(u'x', u"xxxx"_s), u""_s);
    EXPECT_EQ(RemoveAllChars(u',', u"1,2,,3"_s), u"123"_s);
    EXPECT_EQ(RemoveAllChars(u'a', u"AbA"_s), u"AbA"_s);  // letter case counts here
}

// ReplaceFirstText replaces only the first match. ASCII letters match without regard to case;
// other characters must match exactly, so "ärger" does not match "Ärger". An empty search text, or
// one longer than the text, leaves the text unchanged.
TEST_F(StrTest, ReplaceFirstTextIgnoresAsciiCaseOnly)
{
    struct Case {
        const char16_t* text;
        const char16_t* search;
        const char16_t* repl;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"Hello World hello", u"HELLO", u"Bye", u"Bye World hello"},
        {u"abc", u"x", u"y", u"abc"},
        {u"abc", u"", u"y", u"abc"},
        {u"1.5", u".", u",", u"1,5"},
        {u"\u00C4rger \u00E4rger", u"\u00E4rger", u"X", u"\u00C4rger X"},  // Ä and ä differ
        {u"ab", u"abc", u"x", u"ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ReplaceFirstText(QString::fromUtf16(c.text), QString::fromUtf16(c.search), QString::fromUtf16(c.repl)),
            QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
}

// ReplaceAllText keeps going until no match is left, including matches formed by a replacement.
// For example, "aab" with "ab" replaced by "b" first gives "ab", which then gives "b".
TEST_F(StrTest, ReplaceAllTextRepeatsOnWholeText)
{
    struct Case {
        const char16_t* text;
        const char16_t* search;
        const char16_t* repl;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"aabb", u"ab", u"", u""},  // occurrences formed by the removal go too
        {u"aaabbbc", u"AB", u"", u"c"},
        {u"a-b-c", u"-", u"/", u"a/b/c"},
        {u"$PATH/x/$path", u"$path", u"/opt", u"/opt/x//opt"},
        {u"abc", u"", u"z", u"abc"},
        {u"xAbyaB", u"ab", u"-", u"x-y-"},
        {u"aab", u"ab", u"b", u"b"},  // ab -> b forms ab again with the a before
        {u"line\r\nline", u"\r\n", u"<BR>", u"line<BR>line"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAllText(QString::fromUtf16(c.text), QString::fromUtf16(c.search), QString::fromUtf16(c.repl)),
                  QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
}

// When the replacement contains the search text, even in another letter case, scanning resumes
// behind the inserted text, so the loop ends. For example, "aaa" with "aa" replaced by "aaa" gives
// "aaaa": the scan resumes at position 3, where only one "a" is left.
TEST_F(StrTest, ReplaceAllTextEndsWhenReplacementHoldsSearch)
{
    struct Case {
        const char16_t* text;
        const char16_t* search;
        const char16_t* repl;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"$A/x", u"$A", u"$A/$A", u"$A/$A/x"},   {u"a a", u"a", u"A", u"A A"},      // differs only in letter case
        {u"ab ab", u"ab", u"xaby", u"xaby xaby"}, {u"aaa", u"aa", u"aaa", u"aaaa"},  // resumes behind the insertion
        {u"none", u"q", u"qq", u"none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAllText(QString::fromUtf16(c.text), QString::fromUtf16(c.search), QString::fromUtf16(c.repl)),
                  QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
}

TEST_F(StrTest, ReplaceAllTextLargeInputStaysFast)
{
    // 100000 nested pairs collapse one by one from the middle outwards, each
    // round forming the next occurrence; rescanning from the start each round
    // would be quadratic.
    const QString text = QString(100000, u'a') + QString(100000, u'b') + u"tail"_s;
    EXPECT_EQ(ReplaceAllText(text, u"ab"_s, QString()), u"tail"_s);
    const QString many = QString(200000, u'x');
    // Each of the 200000 "x" becomes "yx", giving 400000 characters; without resuming behind the
    // insertion the new "x" would match again forever.
    EXPECT_EQ(ReplaceAllText(many, u"x"_s, u"yx"_s).size(), 400000);
}

// SplitFilePath splits at the last '/' and cuts the name to 30 characters. A leading slash gives
// an empty folder. A path with no slash returns false and leaves both outputs unchanged.
TEST_F(StrTest, SplitFilePath)
{
    QString folder = u"keep"_s, name = u"keep"_s;
    ASSERT_TRUE(SplitFilePath(u"/data/curves/Test"_s, folder, name));
    EXPECT_EQ(folder, u"/data/curves"_s);
    EXPECT_EQ(name, u"Test"_s);

    ASSERT_TRUE(SplitFilePath(u"dir/"_s + QString(40, u'n'), folder, name));
    EXPECT_EQ(folder, u"dir"_s);
    EXPECT_EQ(name, QString(30, u'n'));

    ASSERT_TRUE(SplitFilePath(u"/top"_s, folder, name));
    EXPECT_EQ(folder, u""_s);
    EXPECT_EQ(name, u"top"_s);

    folder = u"keep"_s;
    name = u"keep"_s;
    EXPECT_FALSE(SplitFilePath(u"no-slash"_s, folder, name));
    EXPECT_EQ(folder, u"keep"_s);
    EXPECT_EQ(name, u"keep"_s);
}

// TextToIdent converts to upper case and spells out umlauts and ß (ü becomes UE, ß becomes SS). It
// removes tags, and an unclosed '<' drops the rest of the text. Blanks and punctuation are
// dropped, while a double quote becomes '_'. Characters with no spelling, such as € or é, vanish.
TEST_F(StrTest, TextToIdent)
{
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"M\u00FCller \"X\" 2", u"MUELLER_X_2"},
        {u"<b>Kennlinie</b> 1", u"KENNLINIE1"},
        {u"GX514", u"GX514"},
        {u"Fo \u00C4bc", u"FOAEBC"},
        {u"  .,;:-!  ", u""},
        {u"abc<def", u"ABC"},  // an unclosed tag drops the rest
        {u"a>b", u"AB"},
        {u"Stra\u00DFe \u00D6l \u00DCber", u"STRASSEOELUEBER"},
        {u"snake_case9", u"SNAKE_CASE9"},
        {u"\u20AC \u00B5 \u00E9", u""},  // € µ é have no place in an identifier
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToIdent(QString::fromUtf16(c.text)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
}

// TextToKey works like TextToIdent, but many signs become named markers instead of vanishing. For
// example, "Preis in € (netto)?" gives PREISIN, then _EUR_ for the euro sign, _KA_ and _KZ_ for
// the brackets and _FZ_ for '?'. A '>' before any '<' is a sign; "<z>" in "x>y<z>w" is a tag.
// Quotes, apostrophes, colons, minus signs, commas and dots are dropped.
TEST_F(StrTest, TextToKey)
{
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"Preis in \u20AC (netto)?", u"PREISIN_EUR__KA_NETTO_KZ__FZ_"},
        {u"a < b", u"A_KL_B"},
        {u"Datei \u00F6ffnen...", u"DATEIOEFFNEN"},
        {u"<i>kursiv</i> Text", u"KURSIVTEXT"},
        {u"a > b", u"A_GR_B"},
        {u"x>y<z>w", u"X_GR_YW"},  // ">" outside a tag, then a tag
        {u"$%&*/@[]{}", u"_DOL__PR__UND__AST__DIV__AT__AA__AZ__SA__SZ_"},
        {u"5 \u00B5s", u"5_MUE_S"},
        {u"Gr\u00FC\u00DFe \u00C4 \u00D6 \u00DC", u"GRUESSEAEOEUE"},
        {u"it's \"q\" :-,", u"ITSQ"},
        {u"under_score 09", u"UNDER_SCORE09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToKey(QString::fromUtf16(c.text)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
}

// Kept characters are ASCII from blank up to 0x7F, plus €, µ and the German umlauts and ß.
// EscapeNonPrintable writes any other character as its number in angle brackets; BlankNonPrintable
// writes a single blank. A character outside the 16-bit range, such as U+1F600, is one character
// here, giving one mark and one blank.
TEST_F(StrTest, NonPrintableCharacters)
{
    struct Case {
        const char16_t* text;
        const char16_t* escaped;
        const char16_t* blanked;
    };
    const Case cases[] = {
        {u"OK\r", u"OK<13>", u"OK "},
        {u"\u20AC \u00FC", u"\u20AC \u00FC", u"\u20AC \u00FC"},  // kept
        {u"caf\u00E9", u"caf<233>", u"caf "},
        {u"\u00B5\u00C4\u00D6\u00DC\u00DF\u00E4\u00F6\u00FC", u"\u00B5\u00C4\u00D6\u00DC\u00DF\u00E4\u00F6\u00FC",
         u"\u00B5\u00C4\u00D6\u00DC\u00DF\u00E4\u00F6\u00FC"},
        {u"\t\x7F~ ", u"<9>\x7F~ ", u" \x7F~ "},
        {u"\u201Equote\u201C", u"<132>quote<147>", u" quote "},  // old code-page numbers
        {u"\u00A0\u00FF", u"<160><255>", u"  "},
        {u"\u4E2D", u"<20013>", u" "},
        {u"x\U0001F600y", u"x<128512>y", u"x y"},  // one character, one mark
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(EscapeNonPrintable(text), QString::fromUtf16(c.escaped)) << text.toStdString();
        EXPECT_EQ(BlankNonPrintable(text), QString::fromUtf16(c.blanked)) << text.toStdString();
    }
    QString withNul(3, u'a');
    // A QString can hold a NUL in the middle; it is escaped like any other control character.
    withNul[1] = QChar(0);
    EXPECT_EQ(EscapeNonPrintable(withNul), u"a<0>a"_s);
}

// StrToBoolWords trims blanks and line ends and matches whole words from a fixed true list without
// regard to case. Everything else is false, including partial or lengthened words such as "jaa",
// "i.o" or "J".
TEST_F(StrTest, BooleanWordsRead)
{
    for (const char16_t* t : {u"yes", u"TRUE", u"Ja", u"on", u"pass", u"1", u"-1", u"ein", u"WAHR", u"active", u"aktiv",
                              u"io", u"i.o.", u"ok", u"  ja  ", u"\tOK\r\n"})
        EXPECT_TRUE(StrToBoolWords(QString::fromUtf16(t))) << QString::fromUtf16(t).toStdString();
    for (const char16_t* t : {u"", u"   ", u"no", u"nein", u"false", u"0", u"J", u"y", u"2", u"jaa", u"i.o", u"o k"})
        EXPECT_FALSE(StrToBoolWords(QString::fromUtf16(t))) << QString::fromUtf16(t).toStdString();
}

TEST_F(StrTest, BooleanWordsWritten)
{
    // A default BooleanWords writes English true and false. Setting LocalizedBoolean switches to
    // ja and nein, and Wahr_String replaces the localized true word. True_String is the word used
    // when LocalizedBoolean is off.
    BoolWords() = BooleanWords{};
    EXPECT_EQ(BoolToWord(true), u"true"_s);
    EXPECT_EQ(BoolToWord(false), u"false"_s);

    BoolWords().LocalizedBoolean = true;
    EXPECT_EQ(BoolToWord(true), u"ja"_s);
    EXPECT_EQ(BoolToWord(false), u"nein"_s);

    // A configured word that is no true word does not read back as true.
    BoolWords().Wahr_String = u"J"_s;
    EXPECT_EQ(BoolToWord(true), u"J"_s);
    EXPECT_FALSE(StrToBoolWords(BoolToWord(true)));

    BoolWords().LocalizedBoolean = false;
    BoolWords().True_String = u"on"_s;
    EXPECT_EQ(BoolToWord(true), u"on"_s);
    EXPECT_TRUE(StrToBoolWords(BoolToWord(true)));
}

}  // namespace
