/*
 * Tests the code page layer: the ANSI page a Windows language ID maps to, decoding with the
 * single-byte Windows pages and with Qt's multi-byte converters, and writing text files.
 * DecodeCodePage uses the given page and reads an unknown or zero page as 1252. DecodeText prefers
 * UTF-8 whenever the bytes are valid UTF-8. EncodeCodePage must give back every byte that a page
 * decodes to a defined character, and must refuse characters the page lacks. WriteTextFileAtomic
 * relies on that refusal to fall back to UTF-8 for the whole file.
 */
#include "platform/CodePages.h"
#include "platform/TextFile.h"
#include "platform/tests/TempDir.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace platform;

// A result of 0 means the language has no ANSI code page; the zero ID and the out-of-range ID
// expect the same.
TEST(CodePages, AnsiCodePageOfALanguage)
{
    const struct {
        int lcid;
        int codePage;
    } cases[] = {
        {1031, 1252}, {3079, 1252}, {1033, 1252},   // German, German (Austria), English
        {1045, 1250}, {1029, 1250}, {1038, 1250},   // Polish, Czech, Hungarian
        {1049, 1251}, {1058, 1251}, {1026, 1251},   // Russian, Ukrainian, Bulgarian
        {1032, 1253}, {1055, 1254}, {1037, 1255},   // Greek, Turkish, Hebrew
        {1025, 1256}, {1061, 1257}, {1063, 1257},   // Arabic, Estonian, Lithuanian
        {1066, 1258}, {1054, 874},                  // Vietnamese, Thai
        {2074, 1250}, {3098, 1251}, {10266, 1251},  // Serbian in Latin and in Cyrillic script
        {1068, 1254}, {2092, 1251},                 // Azeri in Latin and in Cyrillic script
        {2052, 936},  {1028, 950},  {3076, 950},    // Chinese simplified, traditional
        {1041, 932},  {1042, 949},                  // Japanese, Korean
        {1081, 0},    {0, 0},       {99999, 0},     // Hindi is Unicode only; no language
    };
    // Streaming the LCID names the failing row, since EXPECT_EQ alone shows only the two page
    // numbers.
    for (const auto& c : cases)
        EXPECT_EQ(AnsiCodePageOfLanguage(c.lcid), c.codePage) << c.lcid;
}

TEST(CodePages, DecodesTheWindowsCodePages)
{
    const struct {
        const char* name;
        int codePage;
        // Literals are split before a following d or e because those are hex digits that the
        // preceding \x escape would otherwise take into its byte.
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"Polish", 1250,
         "B\xB3\xB9"
         "d \x8C\x9F",
         QStringLiteral("Błąd Śź")},
        {"Russian", 1251, "\xCE\xF8\xE8\xE1\xEA\xE0 \xA8\xB8", QStringLiteral("Ошибка Ёё")},
        {"Greek", 1253, "\xD3\xF6\xDC\xEB\xEC\xE1", QStringLiteral("Σφάλμα")},
        {"Turkish", 1254, "\xD0\xDD\xDE\xF0\xFD\xFE", QStringLiteral("ĞİŞğış")},
        {"Hebrew", 1255, "\xF9\xEC\xE5\xED", QStringLiteral("שלום")},
        {"Arabic", 1256, "\xE3\xD1\xCD\xC8\xC7", QStringLiteral("مرحبا")},
        {"Baltic", 1257, "\xE0\xE8\xEB\xF0", QStringLiteral("ąčėš")},
        {"Vietnamese", 1258, "\xC3\xE2\xD0", QStringLiteral("Ăâ\u0110")},
        {"Thai", 874, "\xA1\xA2", QStringLiteral("กข")},
        {"euro sign in 1250", 1250, "\x80", QStringLiteral("€")},
        {"euro sign in 1251", 1251, "\x88\x80", QStringLiteral("€Ђ")},
        {"ASCII unchanged", 1250, "[Global]\r\nA=b", QStringLiteral("[Global]\r\nA=b")},
        {"undefined low byte keeps its C1 control", 1250, "\x81\x98", QString::fromUtf16(u"\u0081\u0098")},
        {"undefined high byte is a replacement", 1253, "\xAA\xFF", QString::fromUtf16(u"\uFFFD\uFFFD")},
        {"1252 as before", 1252,
         "Gr\xFC\xDF"
         "e \x80",
         QStringLiteral("Grüße €")},
        {"unknown page reads as 1252", 437, "Gr\xFC", QStringLiteral("Grü")},
        {"no page reads as 1252", 0, "Gr\xFC", QStringLiteral("Grü")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeCodePage(c.bytes, c.codePage), c.text);
        EXPECT_EQ(DecodeText(c.bytes, c.codePage), c.text) << "none of these bytes is UTF-8";
    }
    // Valid UTF-8 stays UTF-8 whatever page the caller expects.
    EXPECT_EQ(DecodeText("B\xC5\x82\xC4\x85"
                         "d",
                         1251),
              QStringLiteral("Błąd"));
}

TEST(CodePages, MultiByteCodePagesThroughQtsConverters)
{
    // Shift-JIS "日本" and GBK "中文". A Qt built without these converters reads them as 1252.
    const QByteArray japanese("\x93\xFA\x96\x7B");
    const QByteArray chinese("\xD6\xD0\xCE\xC4");
    // Both converters must exist for the native expectations; otherwise each string must equal the
    // 1252 reading of the same bytes.
    const bool qtHasThem = QStringDecoder("windows-932").isValid() && QStringDecoder("windows-936").isValid();
    EXPECT_EQ(DecodeCodePage(japanese, 932), qtHasThem ? QStringLiteral("日本") : DecodeCp1252(japanese));
    EXPECT_EQ(DecodeCodePage(chinese, 936), qtHasThem ? QStringLiteral("中文") : DecodeCp1252(chinese));
    // Below 0x80 every Windows code page is ASCII, control codes included.
    const QByteArray controls("\x1A\x1C\x7F\x5C\x7E", 5);
    // The same five bytes are checked on each multi-byte page, and fromLatin1 gives the expected
    // one character per byte.
    for (const int codePage : {932, 936, 949, 950})
        EXPECT_EQ(DecodeCodePage(controls, codePage), QString::fromLatin1(controls)) << codePage;
}

// Round trip: all 256 bytes are decoded in order, bytes that came out as U+FFFD are dropped, and
// the remaining characters must encode to exactly the remaining bytes. With 1253, for instance,
// 0xAA and 0xFF drop out of both sides.
TEST(CodePages, EveryDefinedByteEncodesBackToItself)
{
    for (const int codePage : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
        SCOPED_TRACE(codePage);
        QByteArray all;
        // Byte b sits at index b, and a single-byte page yields one QChar per byte, so text[b] is
        // the decoding of byte b.
        for (int b = 0; b < 256; ++b)
            all += char(b);
        const QString text = DecodeCodePage(all, codePage);
        QString defined;
        QByteArray definedBytes;
        for (int b = 0; b < 256; ++b) {
            // C1 controls that a page keeps, such as 0x81 in 1250, count as defined here and must
            // round-trip.
            if (text[b] != QChar(0xFFFD)) {
                defined += text[b];
                definedBytes += char(b);
            }
        }
        QByteArray bytes;
        // ASSERT ends the whole test on failure, so bytes is never compared after a refused
        // encoding.
        ASSERT_TRUE(EncodeCodePage(defined, codePage, bytes));
        EXPECT_EQ(bytes, definedBytes);
    }
    QByteArray bytes;
    EXPECT_FALSE(EncodeCodePage(QStringLiteral("Błąd"), 1252, bytes));
    EXPECT_FALSE(EncodeCodePage(QStringLiteral("Błąd"), 1251, bytes));
    EXPECT_FALSE(EncodeCodePage(QString(QChar(0xFFFD)), 1253, bytes)) << "undefined bytes have no way back";
    EXPECT_FALSE(EncodeCodePage(QStringLiteral("日本"), 932, bytes)) << "multi-byte pages are not written";
}

using CodePageFiles = TempDirTest;

// The first write fits page 1250 and comes out in it, with CRLF after every line including the
// last. The second holds Σ, which 1250 lacks, so the whole file, Polish letters too, is written as
// UTF-8.
TEST_F(CodePageFiles, AreWrittenInTheirCodePageElseUtf8)
{
    const QString path = Path(QStringLiteral("1045.lng"));
    WriteTextFileAtomic(path, {QStringLiteral("[Global]"), QStringLiteral("FEHLER=Błąd")}, 1250);
    EXPECT_EQ(ReadBytes(path), QByteArray("[Global]\r\nFEHLER=B\xB3\xB9"
                                          "d\r\n"));
    WriteTextFileAtomic(path, {QStringLiteral("FEHLER=Błąd"), QStringLiteral("X=Σ")}, 1250);
    EXPECT_EQ(ReadBytes(path), QByteArray("FEHLER=B\xC5\x82\xC4\x85"
                                          "d\r\nX=\xCE\xA3\r\n"));
}
