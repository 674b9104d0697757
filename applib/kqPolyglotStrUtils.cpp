#include "applib/kqPolyglotStrUtils.h"

#include "platform/CodePages.h"

namespace zv {

namespace {

constexpr QChar kQuote = QLatin1Char('\'');

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Character codes in language files are 8-bit codes of the Windows code page
// the file was written in.
QString CharFromCode(int code, int codePage)
{
    return platform::DecodeCodePage(QByteArray(1, char(code & 0xFF)), codePage);
}

}  // namespace

QString UnquoteValue(const QString& value, int codePage)
{
    if (!value.startsWith(kQuote))
        return value;
    QString out;
    out.reserve(value.size());
    const qsizetype n = value.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = value[i];
        if (c == kQuote) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (value[i] == kQuote) {
                    if (i + 1 < n && value[i + 1] == kQuote) {
                        out += kQuote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                out += value[i++];
            }
            if (!closed)
                return value;
        } else if (c == QLatin1Char('#')) {
            const qsizetype start = ++i;
            int code = 0;
            while (i < n && IsAsciiDigit(value[i])) {
                code = (code * 10 + (value[i].unicode() - '0')) & 0xFF;  // only the low 8 bits count
                ++i;
            }
            if (i == start)
                return value;
            out += CharFromCode(code, codePage);
        } else {
            return value;  // something between the parts: not a quoted expression
        }
    }
    return out;
}

QString QuoteValue(const QString& text)
{
    if (text.isEmpty())
        return text;
    bool plain = !text.startsWith(kQuote) && text.front() > QLatin1Char(' ') && text.back() > QLatin1Char(' ');
    for (qsizetype i = 0; plain && i < text.size(); ++i)
        plain = text[i].unicode() >= 32;
    if (plain)
        return text;

    QString out;
    out.reserve(text.size() + 8);
    bool inQuote = false;
    for (const QChar c : text) {
        if (c.unicode() < 32) {
            if (inQuote) {
                out += kQuote;
                inQuote = false;
            }
            if (out.isEmpty())
                out += QLatin1String("''");  // the expression must begin with a quoted part
            out += QLatin1Char('#') + QString::number(c.unicode());
            continue;
        }
        if (!inQuote) {
            out += kQuote;
            inQuote = true;
        }
        out += c;
        if (c == kQuote)
            out += kQuote;
    }
    if (inQuote)
        out += kQuote;
    return out;
}

QString TextBefore(const QString& separator, const QString& text)
{
    const qsizetype pos = text.indexOf(separator);
    return pos < 0 ? text : text.left(pos);
}

QString TextAfter(const QString& separator, const QString& text)
{
    const qsizetype pos = text.indexOf(separator);
    return pos < 0 ? QString() : text.mid(pos + separator.size());
}

QString ExtractFileBaseName(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.left(dot);
}

QStringList SplitDelimitedText(const QString& text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto isBlank = [&](qsizetype k) { return k < n && text[k].unicode() <= ' '; };
    while (isBlank(i))
        ++i;
    while (i < n) {
        QString item;
        if (text[i] == kQuote) {
            ++i;
            while (i < n) {
                if (text[i] == kQuote) {
                    if (i + 1 < n && text[i + 1] == kQuote) {
                        item += kQuote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i].unicode() > ' ' && text[i] != QLatin1Char(','))
                ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        while (isBlank(i))
            ++i;
        if (i < n && text[i] == QLatin1Char(',')) {
            if (i + 1 == n)
                items << QString();  // a trailing comma ends with an empty item
            do
                ++i;
            while (isBlank(i));
        }
    }
    return items;
}

}  // namespace zv
