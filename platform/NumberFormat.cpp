/*
 * FormatFloat splits the pattern into sections at unquoted ';' and picks one by the value's sign.
 * ShapeOf measures that section's digit places, and FixedDigits rounds the magnitude to that many
 * decimals. Emit then walks the same section again, placing integer digits right-aligned, decimals
 * left to right, and copying literals. A value that rounds to zero is measured and emitted again
 * with the zero section.
 */
#include "platform/NumberFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace platform {
namespace {

// Fixed-point digits of |value| with `decimals` places. to_chars rounds the
// exact binary value, so only values that lie exactly halfway round to even;
// for those the next double above is formatted instead, which lies above
// the half and below the next rounding boundary: halves go away from zero.
std::string FixedDigits(double magnitude, int decimals)
{
    // Scaling by 2^(decimals+1) gives an odd integer exactly when the value is a half at that
    // precision: 0.125 with 2 decimals gives 1.0, so it is nudged up and prints as 0.13. 0.25
    // gives 2.0, which is even, so it is left as it is. The isfinite test keeps huge values whose
    // scaling overflows out of the check.
    const double scaled = std::ldexp(magnitude, decimals + 1);
    if (std::isfinite(scaled) && scaled == std::trunc(scaled) && std::fmod(scaled, 2.0) != 0.0)
        magnitude = std::nextafter(magnitude, HUGE_VAL);
    std::array<char, 420> buf;  // up to 309 integer digits, the point, 100 decimals
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::fixed, decimals);
    return std::string(buf.data(), r.ptr);
}

QString GeneralText(double value, QChar decimalSeparator)
{
    // Fifteen significant digits, possibly in exponent form. Only the '.' is localised.
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

std::vector<QString> SplitSections(const QString& pattern)
{
    // One empty section to start with, so front() exists even for an empty pattern. Quote
    // characters stay in the section text, which lets ShapeOf and Emit skip quoted ';', '0' or '.'
    // again.
    std::vector<QString> sections(1);
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

struct TSectionShape {
    int IntPlaces = 0;     // digit places before the point
    // Every place from the first '0' on is mandatory, '#' included. In "#,##0.0" IntPlaces is 4
    // and MinIntDigits is 1. In "0#" both are 2.
    int MinIntDigits = 0;  // from the first "0" before the point on
    int FracPlaces = 0;
    int MinFracDigits = 0;  // up to the last "0" after the point
    bool Grouping = false;
};

TSectionShape ShapeOf(const QString& section)
{
    TSectionShape s;
    bool afterPoint = false;
    int firstZero = -1;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++s.FracPlaces;
                if (c == u'0')
                    s.MinFracDigits = s.FracPlaces;
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = s.IntPlaces;
                ++s.IntPlaces;
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            s.Grouping = true;
        }
    }
    s.MinIntDigits = firstZero < 0 ? 0 : s.IntPlaces - firstZero;
    return s;
}

bool AllZero(const std::string& digits)
{
    return digits.find_first_of("123456789") == std::string::npos;
}

QString Emit(const QString& section, const TSectionShape& shape, const std::string& fixed, bool minus,
             const TNumberFormatSettings& settings)
{
    const std::size_t point = fixed.find('.');
    std::string intDigits = fixed.substr(0, point);
    std::string fracDigits = point == std::string::npos ? std::string() : fixed.substr(point + 1);
    // A bare zero integer part is dropped, so "#.00" gives ".50" for 0.5. The padding below
    // restores it when the pattern has a '0' place: "0.00" gives "0.50".
    if (intDigits == "0")
        intDigits.clear();
    if (int(intDigits.size()) < shape.MinIntDigits)
        intDigits.insert(0, std::size_t(shape.MinIntDigits) - intDigits.size(), '0');
    while (int(fracDigits.size()) > shape.MinFracDigits && fracDigits.back() == '0')
        fracDigits.pop_back();

    const int digitCount = int(intDigits.size());
    const bool group = shape.Grouping && !settings.ThousandSeparator.isNull();
    QString out;
    if (minus)
        out += u'-';
    // Digit at position `fromRight` (0 = units) with its grouping mark.
    auto emitDigit = [&](int fromRight) {
        out += QLatin1Char(intDigits[std::size_t(digitCount - 1 - fromRight)]);
        if (group && fromRight > 0 && fromRight % 3 == 0)
            out += settings.ThousandSeparator;
    };
    bool excessDone = false;
    // Integer digits with no place in the pattern are written once, ahead of the first place, the
    // point or the end. For "0" and 1234, "123" is written here and the single place writes "4".
    auto emitExcess = [&] {
        if (excessDone)
            return;
        excessDone = true;
        for (int r = digitCount - 1; r >= shape.IntPlaces; --r)
            emitDigit(r);
    };

    int intIndex = 0;
    int fracIndex = 0;
    bool afterPoint = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                if (fracIndex < int(fracDigits.size()))
                    out += QLatin1Char(fracDigits[std::size_t(fracIndex)]);
                ++fracIndex;
            } else {
                emitExcess();
                // Places map right-aligned: the leftmost place gets the highest position. Places
                // beyond the digit count ('#' ahead of the number) write nothing.
                const int fromRight = shape.IntPlaces - 1 - intIndex++;
                if (fromRight < digitCount)
                    emitDigit(fromRight);
            }
        } else if (c == u'.') {
            if (!afterPoint) {
                emitExcess();
                afterPoint = true;
                // With "0.##" and 2.0 no decimals remain, so the result is "2" with no separator.
                if (!fracDigits.empty())
                    out += settings.DecimalSeparator;
            }
        } else if (c != u',') {
            out += c;
        }
    }
    // A section without digit places, such as "A" for 5, still gets its digits here, at the end:
    // "A5".
    emitExcess();
    return out;
}

}  // namespace

QString FormatFloat(const QString& pattern, double value, const TNumberFormatSettings& settings)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    const std::vector<QString> sections = SplitSections(pattern);
    if (sections.front().isEmpty())
        return GeneralText(value, settings.DecimalSeparator);

    const bool negative = value < 0;
    const bool ownNegative = negative && sections.size() > 1 && !sections[1].isEmpty();
    const QString* section = ownNegative ? &sections[1] : &sections[0];
    TSectionShape shape = ShapeOf(*section);
    // The clamp to 100 decimals keeps FixedDigits within its buffer.
    std::string fixed = FixedDigits(std::fabs(value), std::min(shape.FracPlaces, 100));
    // The test looks at the rounded digits. -0.004 with "0.00" gives all zeros, so the zero or
    // first section is used with no sign. The new shape may ask for another number of decimals.
    if (AllZero(fixed)) {
        // Rounded to zero: the zero section when there is one, else the
        // positive one, without a sign either way.
        section = sections.size() > 2 && !sections[2].isEmpty() ? &sections[2] : &sections[0];
        shape = ShapeOf(*section);
        return Emit(*section, shape, FixedDigits(0.0, std::min(shape.FracPlaces, 100)), false, settings);
    }
    return Emit(*section, shape, fixed, negative && !ownNegative, settings);
}

}  // namespace platform
