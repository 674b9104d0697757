#include "applib/ZVLIB_STR.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace zv {

namespace {

std::atomic<char16_t> g_decimalSeparator{u','};
std::atomic<char16_t> g_listSeparator{u';'};

// Only a-z/A-Z fold: the rules date from 8-bit texts where that was all the
// case handling there was, and callers rely on umlauts staying distinct.
constexpr char16_t FoldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

bool EqualsAt(QStringView text, qsizetype at, QStringView search)
{
    for (qsizetype k = 0; k < search.size(); ++k) {
        if (FoldAscii(text[at + k].unicode()) != FoldAscii(search[k].unicode()))
            return false;
    }
    return true;
}

qsizetype IndexOfCi(QStringView text, QStringView search, qsizetype from)
{
    if (search.isEmpty())
        return -1;
    for (qsizetype i = from; i + search.size() <= text.size(); ++i) {
        if (EqualsAt(text, i, search))
            return i;
    }
    return -1;
}

bool EqualsCi(QStringView a, QStringView b)
{
    return a.size() == b.size() && EqualsAt(a, 0, b);
}

constexpr bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

constexpr bool IsIdentChar(char16_t c)
{
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

constexpr char16_t UpperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// The umlauts and sharp s spelled out in ASCII, shared by both encodings.
const char* GermanLetter(char16_t c)
{
    switch (c) {
    case u'\u00C4':
    case u'\u00E4': return "AE";
    case u'\u00D6':
    case u'\u00F6': return "OE";
    case u'\u00DC':
    case u'\u00FC': return "UE";
    case u'\u00DF': return "SS";
    default: return nullptr;
    }
}

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= u' ';
}

QStringView TrimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlankOrControl(s[b]))
        ++b;
    while (e > b && IsBlankOrControl(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

// Code of a character in the old 8-bit code page, so log lines keep the
// numbers they always had (é is <233>, ‚ is <130>); a character that code page
// cannot hold is given by its Unicode code point.
char32_t Cp1252Code(char32_t cp)
{
    if (cp < 0x100)
        return cp;
    static constexpr std::array<std::pair<char16_t, char16_t>, 27> table{{
        {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87},
        {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91},
        {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
        {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
    }};
    for (const auto& [uni, code] : table) {
        if (uni == cp)
            return code;
    }
    return cp;
}

bool IsPrintable(char32_t cp)
{
    if (cp >= 32 && cp <= 127)
        return true;
    switch (cp) {
    case 0x20AC:  // €
    case 0xB5:
    case 0xC4:
    case 0xD6:
    case 0xDC:
    case 0xDF:
    case 0xE4:
    case 0xF6:
    case 0xFC: return true;
    default: return false;
    }
}

// Calls f(codePoint) per character, a surrogate pair counting as one.
template <typename F>
void ForEachCodePoint(const QString& text, F&& f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            f(char32_t(c.unicode()));
        }
    }
}

QString NonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

// Fixed-point text of a finite value with '.' as the point.
std::string FixedText(double value, int decimals)
{
    // Halfway cases round away from zero, as an operator expects (0.125 to
    // 2 places is 0.13), not to even. value lies exactly
    // halfway at this many places when value * 2^(decimals+1) is an odd
    // integer (10^d = 2^d * 5^d and 5^d is odd); it then has exactly
    // decimals+1 places, the last a 5, which are dropped and carried up.
    std::array<char, 420> buf;  // sign, up to 309 integer digits, point, 101 decimals
    const double scaled = std::ldexp(value, decimals + 1);
    if (std::isfinite(scaled) && scaled == std::trunc(scaled) && std::fmod(scaled, 2.0) != 0.0) {
        const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::fixed,
                                     decimals + 1);
        std::string digits(buf.data(), r.ptr - 1);  // without the final 5
        if (decimals == 0)
            digits.pop_back();  // the point
        std::size_t i = digits.size();
        for (;;) {
            if (i == 0) {
                digits.insert(0, 1, '1');
                break;
            }
            char& d = digits[--i];
            if (d == '.')
                continue;
            if (d != '9') {
                ++d;
                break;
            }
            d = '0';
        }
        if (value < 0)
            digits.insert(0, 1, '-');
        return digits;
    }
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    std::string text(buf.data(), r.ptr);
    // A value that rounds to zero is written without a sign: "-0,00" would
    // read back as a different number in the eyes of an operator.
    if (!text.empty() && text.front() == '-' && text.find_first_of("123456789") == std::string::npos)
        text.erase(0, 1);
    return text;
}

// Reads the cleaned number text ("-12.5e3"). Overflow fails; a value too
// small for a double reads as zero.
bool ParseCleanNumber(const std::string& s, double& result)
{
    double value = 0.0;
    const char* const first = s.data();
    const char* const last = s.data() + s.size();
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    if (r.ptr != last)
        return false;
    if (r.ec == std::errc()) {
        result = value;
        return true;
    }
    if (r.ec != std::errc::result_out_of_range)
        return false;
    // Out of range: work out on which side from the decimal magnitude.
    const std::size_t ePos = s.find('e');
    const std::string mantissa = s.substr(0, ePos);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t firstNonZero = mantissa.find_first_of("123456789");
    if (firstNonZero == std::string::npos)
        return false;
    long long magnitude = firstNonZero < point ? static_cast<long long>(point - firstNonZero)
                                               : -static_cast<long long>(firstNonZero - point - 1);
    if (ePos != std::string::npos) {
        long long exponent = 0;
        const char* p = s.data() + ePos + 1;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = (*p++ == '-');
        for (; p != last; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000LL);
        magnitude += negative ? -exponent : exponent;
    }
    if (magnitude > 0)
        return false;
    result = s.front() == '-' ? -0.0 : 0.0;
    return true;
}

bool ParseInt32(QStringView text, int& result)
{
    text = TrimBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return false;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!IsAsciiDigit(c))
            return false;
        value = value * 10 + (c - u'0');
        if (value > std::int64_t(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return false;
    result = static_cast<int>(value);
    return true;
}

}  // namespace

QChar DecimalSeparator()
{
    return QChar(g_decimalSeparator.load(std::memory_order_relaxed));
}
void SetDecimalSeparator(QChar c)
{
    g_decimalSeparator.store(c.unicode(), std::memory_order_relaxed);
}
QChar ListSeparator()
{
    return QChar(g_listSeparator.load(std::memory_order_relaxed));
}
void SetListSeparator(QChar c)
{
    g_listSeparator.store(c.unicode(), std::memory_order_relaxed);
}

QString TimeToStrMs(const QTime& time)
{
    const int ms = time.isValid() ? time.msecsSinceStartOfDay() : 0;
    const QChar colon = u':';
    return IntToZeroPadded(ms / 3'600'000, 2) + colon + IntToZeroPadded(ms / 60'000 % 60, 2) + colon +
           IntToZeroPadded(ms / 1000 % 60, 2) + colon + IntToZeroPadded(ms % 1000, 3);
}

QString DateToYYYYMMDD(const QDate& date)
{
    return date.isValid() ? date.toString(u"yyyyMMdd") : QString();
}

QString FloatToStrDec(double value, int decimals)
{
    return FloatToStrDecChar(value, decimals, DecimalSeparator());
}

QString FloatToStrDecChar(double value, int decimals, QChar decimalChar)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    QString text = QString::fromLatin1(FixedText(value, std::clamp(decimals, 0, 100)));
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0)
        text[point] = decimalChar;
    return text;
}

QString FloatToStrGeneral(double value)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    if (value == 0.0)
        return QStringLiteral("0");

    // 15 significant digits: "d.dddddddddddddde±XX".
    std::array<char, 40> buf;
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, 14);
    const std::string_view sci(buf.data(), std::size_t(r.ptr - buf.data()));
    const bool negative = sci.front() == '-';
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0))) {
        if (c != '.')
            digits += c;
    }
    int exponent = 0;
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    const QChar sep = DecimalSeparator();
    QString text;
    if (negative)
        text += u'-';
    if (exponent >= 15 || exponent < -5) {
        text += QLatin1Char(digits[0]);
        if (digits.size() > 1) {
            text += sep;
            text += QLatin1StringView(digits.data() + 1, qsizetype(digits.size() - 1));
        }
        text += u'E';
        text += QString::number(exponent);
    } else if (exponent >= 0) {
        const std::size_t intDigits = std::size_t(exponent) + 1;
        if (digits.size() <= intDigits) {
            text += QLatin1StringView(digits.data(), qsizetype(digits.size()));
            text += QString(qsizetype(intDigits - digits.size()), u'0');
        } else {
            text += QLatin1StringView(digits.data(), qsizetype(intDigits));
            text += sep;
            text += QLatin1StringView(digits.data() + intDigits, qsizetype(digits.size() - intDigits));
        }
    } else {
        text += u'0';
        text += sep;
        text += QString(qsizetype(-exponent - 1), u'0');
        text += QLatin1StringView(digits.data(), qsizetype(digits.size()));
    }
    return text;
}

bool StrToFloatLoose(const QString& text, double& result)
{
    if (EqualsCi(text, u"Inf")) {
        result = std::numeric_limits<double>::infinity();
        return true;
    }
    if (EqualsCi(text, u"NaN")) {
        result = std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0);
        return true;
    }
    if (text.isEmpty()) {
        result = 0.0;
        return true;
    }

    // Keep digits, minus signs and separators (both "." and "," stand for
    // the decimal separator, so it does not matter which one the file was
    // written with); drop units and blanks. An exponent survives only where
    // it is plainly one: e/E right after a digit or separator, followed by an
    // optional sign and digits. Any other letter is part of a unit.
    const qsizetype n = text.size();
    std::string clean;
    clean.reserve(std::size_t(n));
    auto isSeparator = [](char16_t c) { return c == u'.' || c == u','; };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (IsAsciiDigit(c) || c == u'-') {
            clean += char(c);
        } else if (isSeparator(c)) {
            clean += '.';
        } else if ((c == u'e' || c == u'E') && i > 0 &&
                   (IsAsciiDigit(text[i - 1].unicode()) || isSeparator(text[i - 1].unicode()))) {
            qsizetype j = i + 1;
            if (j < n && (text[j] == u'+' || text[j] == u'-'))
                ++j;
            qsizetype k = j;
            while (k < n && IsAsciiDigit(text[k].unicode()))
                ++k;
            if (k > j) {
                clean += 'e';
                for (qsizetype m = i + 1; m < k; ++m)
                    clean += char(text[m].unicode());
                i = k - 1;
            }
        }
    }
    return ParseCleanNumber(clean, result);
}

QString IntToZeroPadded(qint64 value, int width)
{
    if (width <= 0)
        return QString();
    QString text = QString::number(value);
    if (text.size() < width)
        text.prepend(QString(width - text.size(), u'0'));
    text.truncate(width);
    return text;
}

QString WordToBits(quint16 value)
{
    QString bits(16, u'0');
    for (int i = 0; i < 16; ++i) {
        if (value & (1u << i))
            bits[i] = u'1';
    }
    return bits;
}

bool IsDigitChar(QChar c)
{
    return IsAsciiDigit(c.unicode());
}

QString PadRightTo(const QString& text, int width)
{
    return text.leftJustified(std::clamp(width, 0, 255), u' ', true);
}

QString ExtractField(QChar separator, int n, const QString& text)
{
    if (n < 1)
        return QString();
    qsizetype start = 0;
    for (int field = 1; field < n; ++field) {
        const qsizetype at = text.indexOf(separator, start);
        if (at < 0)
            return QString();
        start = at + 1;
    }
    qsizetype end = text.indexOf(separator, start);
    if (end < 0)
        end = text.size();
    return text.mid(start, end - start);
}

QString ExtractCommaField(const QString& text, int n)
{
    return ExtractField(u',', n, text);
}

int ExtractCommaInt(const QString& text, int n)
{
    int value = 0;
    return ParseInt32(ExtractCommaField(text, n), value) ? value : 0;
}

QString CsvToLines(const QString& input)
{
    QString text = TrimBlanks(input).toString();
    if (text.isEmpty())
        return text;
    const bool quoted = text.front() == u'"';

    // Blanks next to quotes in a quoted list and empty quote pairs around
    // commas in an unquoted one are layout, not content.
    for (;;) {
        const QString before = text;
        if (quoted) {
            text = ReplaceAllText(text, QStringLiteral("\" "), QStringLiteral("\""));
            text = ReplaceAllText(text, QStringLiteral(" \""), QStringLiteral("\""));
        } else {
            text = ReplaceAllText(text, QStringLiteral("\",\""), QStringLiteral(","));
        }
        if (text == before)
            break;
    }

    QString lines;
    lines.reserve(text.size() + text.size() / 4);
    bool inside = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted && c == u'"') {
            inside = !inside;
        } else if (c == u',' && !inside) {
            if (i + 1 < n)
                lines += QStringLiteral("\r\n");
        } else {
            lines += c;
        }
    }
    return lines;
}

QString RemoveAllChars(QChar c, const QString& text)
{
    QString result = text;
    result.remove(c);
    return result;
}

QString ReplaceFirstText(const QString& text, const QString& search, const QString& replacement)
{
    const qsizetype at = IndexOfCi(text, search, 0);
    if (at < 0)
        return text;
    QString result = text;
    result.replace(at, search.size(), replacement);
    return result;
}

QString ReplaceAllText(const QString& text, const QString& search, const QString& replacement)
{
    const qsizetype m = search.size();
    if (m == 0)
        return text;

    if (IndexOfCi(replacement, search, 0) >= 0) {
        // Searching the whole text again would find the replacement itself
        // forever; one pass that resumes behind each insertion always ends.
        QString result;
        qsizetype pos = 0;
        for (qsizetype at; (at = IndexOfCi(text, search, pos)) >= 0; pos = at + m) {
            result += QStringView(text).sliced(pos, at - pos);
            result += replacement;
        }
        result += QStringView(text).sliced(pos);
        return result;
    }

    // Replacing the first occurrence again and again, each time searching the
    // text as it now stands, also catches occurrences that a replacement forms
    // with its neighbours (ab -> "" turns aabb into ""). Done literally that
    // is quadratic; instead the text is moved character by character into a
    // result that never holds an occurrence. The first occurrence of the whole
    // text then always ends at the character just moved, and its replacement
    // goes back in front of the unread rest to be read again.
    QString result;
    result.reserve(text.size());
    std::vector<char16_t> pending;  // re-read characters, next one at the back
    qsizetype next = 0;
    while (!pending.empty() || next < text.size()) {
        if (!pending.empty()) {
            result += QChar(pending.back());
            pending.pop_back();
        } else {
            result += text[next++];
        }
        if (result.size() >= m && EqualsAt(result, result.size() - m, search)) {
            result.chop(m);
            for (qsizetype k = replacement.size(); k-- > 0;)
                pending.push_back(replacement[k].unicode());
        }
    }
    return result;
}

bool SplitFilePath(const QString& path, QString& folder, QString& name)
{
    const qsizetype at = path.lastIndexOf(u'/');
    if (at < 0)
        return false;
    folder = path.left(at);
    name = path.mid(at + 1, 30);
    return true;
}

QString TextToIdent(const QString& text)
{
    QString ident;
    ident.reserve(text.size());
    bool outsideTag = true;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u'<') {
            outsideTag = false;
        } else if (c == u'>') {
            outsideTag = true;
        } else if (outsideTag) {
            if (IsIdentChar(c))
                ident += QChar(UpperAscii(c));
            else if (c == u'"')
                ident += u'_';
            else if (const char* german = GermanLetter(c))
                ident += QLatin1StringView(german);
        }
    }
    return ident;
}

QString TextToKey(const QString& text)
{
    const bool hasTags = text.contains(u'>');
    QString key;
    key.reserve(text.size() + text.size() / 2);
    bool outsideTag = true;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u'<') {
            if (hasTags)
                outsideTag = false;
            else
                key += QLatin1StringView("_KL_");
            continue;
        }
        if (c == u'>') {
            if (outsideTag)
                key += QLatin1StringView("_GR_");
            outsideTag = true;
            continue;
        }
        if (!outsideTag)
            continue;
        if (IsIdentChar(c)) {
            key += QChar(UpperAscii(c));
            continue;
        }
        if (const char* german = GermanLetter(c)) {
            key += QLatin1StringView(german);
            continue;
        }
        const char* word = nullptr;
        switch (c) {
        case u'$': word = "_DOL_"; break;
        case u'%': word = "_PR_"; break;
        case u'&': word = "_UND_"; break;
        case u'(': word = "_KA_"; break;
        case u')': word = "_KZ_"; break;
        case u'*': word = "_AST_"; break;
        case u'/': word = "_DIV_"; break;
        case u'?': word = "_FZ_"; break;
        case u'@': word = "_AT_"; break;
        case u'[': word = "_AA_"; break;
        case u']': word = "_AZ_"; break;
        case u'{': word = "_SA_"; break;
        case u'}': word = "_SZ_"; break;
        case u'\u20AC': word = "_EUR_"; break;
        case u'\u00B5': word = "_MUE_"; break;
        default: break;
        }
        if (word)
            key += QLatin1StringView(word);
    }
    return key;
}

QString EscapeNonPrintable(const QString& text)
{
    QString result;
    result.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t cp) {
        if (IsPrintable(cp)) {
            result += QStringView(QChar::fromUcs4(cp));
        } else {
            result += u'<';
            result += QString::number(Cp1252Code(cp));
            result += u'>';
        }
    });
    return result;
}

QString BlankNonPrintable(const QString& text)
{
    QString result;
    result.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t cp) {
        if (IsPrintable(cp))
            result += QStringView(QChar::fromUcs4(cp));
        else
            result += u' ';
    });
    return result;
}

BooleanWords& BoolWords()
{
    static BooleanWords words;
    return words;
}

QString BoolToWord(bool value)
{
    const BooleanWords& w = BoolWords();
    if (w.LocalizedBoolean)
        return value ? w.Wahr_String : w.Falsch_String;
    return value ? w.True_String : w.False_String;
}

bool StrToBoolWords(const QString& text)
{
    static constexpr std::array<std::u16string_view, 14> trueWords{
        u"yes", u"true", u"ja",     u"on",    u"pass", u"1",    u"-1",
        u"ein", u"wahr", u"active", u"aktiv", u"IO",   u"I.O.", u"OK",
    };
    const QStringView word = TrimBlanks(text);
    if (word.isEmpty())
        return false;
    return std::any_of(trueWords.begin(), trueWords.end(), [&](std::u16string_view t) {
        return EqualsCi(word, QStringView(t.data(), qsizetype(t.size())));
    });
}

}  // namespace zv
