/*
 * Shows and reads a QDoubleSpinBox's numbers with a chosen decimal separator instead of the
 * locale's. textFromValue formats the value with QString::number and swaps "." for the separator.
 * Normalised strips the prefix and suffix and rewrites the typed text as a "."-separated number.
 * valueFromText parses that rewritten text, and validate classifies it, so what the edit accepts
 * is exactly what it reads.
 */
#include "platform/widgets/SpinEdit.h"

#include <QLineEdit>

#include <algorithm>

#include <cmath>

namespace platform {

TSpinEdit::TSpinEdit(QChar decimalSeparator, QWidget* parent) : QDoubleSpinBox(parent), separator_(decimalSeparator)
{
    setGroupSeparatorShown(false);
}

void TSpinEdit::SetDecimalSeparator(QChar separator)
{
    separator_ = separator;
    // Re-shows the value in the new form.
    const double v = value();
    // Writes the text straight into the line edit, because the value itself does not change and
    // only its form does.
    lineEdit()->setText(prefix() + textFromValue(v) + suffix());
}

QString TSpinEdit::textFromValue(double value) const
{
    QString text = QString::number(value, 'f', decimals());
    // For example, with 1 decimal, -0.04 formats as "-0.0", and 0.04 * 10 = 0.4 < 0.5, so the
    // minus sign is dropped.
    if (text.startsWith(QLatin1Char('-')) && std::abs(value) * std::pow(10.0, decimals()) < 0.5)
        text.remove(0, 1);  // no "-0,0"
    // QString::number always writes ".", so this swap is the one place the separator enters shown
    // text.
    return text.replace(QLatin1Char('.'), separator_);
}

QString TSpinEdit::Normalised(const QString& text, bool& intermediate) const
{
    intermediate = false;
    QString t = text;
    if (!prefix().isEmpty() && t.startsWith(prefix()))
        t.remove(0, prefix().size());
    if (!suffix().isEmpty() && t.endsWith(suffix()))
        t.chop(suffix().size());
    t = t.trimmed();
    QString number;
    bool separatorSeen = false;
    int places = 0;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) {
            number += c;
            if (separatorSeen)
                ++places;
        } else if ((c == separator_ || c == QLatin1Char('.')) && !separatorSeen && decimals() > 0) {
            separatorSeen = true;
            number += QLatin1Char('.');
        } else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i == 0) {
            number += c;
        } else {
            return {};
        }
    }
    // For example, with 2 decimals, "1,234" has 3 places and is refused.
    if (places > decimals())
        return {};
    const bool digits = std::any_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); });
    // Text such as "", "-" or "," has no digits yet, so it is reported as unfinished rather than
    // wrong.
    intermediate = !digits;
    return number;
}

double TSpinEdit::valueFromText(const QString& text) const
{
    bool intermediate = false;
    const QString number = Normalised(text, intermediate);
    bool ok = false;
    const double v = number.toDouble(&ok);
    // Text that does not parse leaves the current value in place.
    return ok ? v : value();
}

QValidator::State TSpinEdit::validate(QString& input, int&) const
{
    bool intermediate = false;
    const QString number = Normalised(input, intermediate);
    // This check comes before the empty check, because empty text also has no digits and must stay
    // typeable.
    if (intermediate)
        return QValidator::Intermediate;  // empty, or a sign or separator alone so far
    if (number.isEmpty())
        return QValidator::Invalid;
    bool ok = false;
    const double v = number.toDouble(&ok);
    if (!ok)
        return QValidator::Invalid;
    if (v < minimum() || v > maximum())
        return QValidator::Intermediate;  // typing may still bring it into range
    return QValidator::Acceptable;
}

}  // namespace platform
