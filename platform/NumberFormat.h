#pragma once
// Number patterns of the format-float notation used for axis labels, value
// marks and read-out fields: "#0.00", ",0.000 A", "#,##0.000",
// ",0.0 A;-,0.0 A".
//
//   0      a digit, always shown
//   #      a digit, shown when significant
//   .      the decimal separator (the first one; later ones are ignored)
//   ,      thousands grouping of the integer part (wherever it stands)
//   "..." or '...'   literal text
//   ;      separates the sections: positive;negative;zero
//   anything else    literal
//
// The number of decimals is the number of digit places after the point;
// halves round away from zero (0.125 with "0.00" is 0.13), as everywhere in
// the program. Trailing "#" decimals that are zero are dropped, and the
// separator with them when no decimal is left. Digits beyond the integer
// places of the pattern are shown in front of them. With one section a
// negative value gets a leading "-"; with a second section that section is
// used for negative values and supplies its own sign; a third one is used
// for values that round to zero. An empty section falls back to the first.
// A value that rounds to zero never carries a sign. Infinite and NaN
// values are written "INF", "-INF" and "NAN". Exponent forms are not
// supported: an "E" is literal.

#include <QChar>
#include <QString>

namespace platform {

struct TNumberFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    // The grouping character; a null character groups nothing.
    QChar ThousandSeparator;
};

QString FormatFloat(const QString& pattern, double value, const TNumberFormatSettings& settings = {});

}  // namespace platform
