// Text helpers of the application library: the program's fixed number and time
// formats, a tolerant number parser, comma-list fields, identifier and
// translation-key encodings, log cleaning, case-insensitive replacement and the
// Boolean words in which settings store their flags.
//
// Wherever a helper "ignores letter case", only a-z and A-Z are folded: the
// texts once were 8-bit Windows-1252 and the rules were written for that.
#pragma once

#include <QChar>
#include <QDate>
#include <QString>
#include <QTime>
#include <QtGlobal>

namespace zv {

// The process-wide number format. Start-up sets ',' and later the configured
// character; every number text of the program goes through these.
QChar DecimalSeparator();
void SetDecimalSeparator(QChar c);
QChar ListSeparator();
void SetListSeparator(QChar c);

// hh:mm:ss:zzz, as the daily log stamps its lines.
QString TimeToStrMs(const QTime& time);
// yyyymmdd; an invalid date gives the empty text.
QString DateToYYYYMMDD(const QDate& date);

// Fixed-point text with the given number of decimals (0 to 100), halves
// rounded away from zero, the program's decimal separator, no thousands
// separator. Infinities and NaN give "INF", "-INF" and "NAN".
QString FloatToStrDec(double value, int decimals);
QString FloatToStrDecChar(double value, int decimals, QChar decimalChar);
// Up to 15 significant digits without trailing zeros and with the program's
// decimal separator; scientific ("1,5E-7", "1E20") below 1e-5 in magnitude or
// with more than 15 digits before the point.
QString FloatToStrGeneral(double value);
// Tolerant reading of a number typed by a person or left in a settings file:
// units and blanks are ignored, "." and "," both mean the decimal separator.
// Returns false (result untouched) when what is left is no number.
bool StrToFloatLoose(const QString& text, double& result);

// The decimal text padded with leading "0" to the width and then cut to its
// first width characters: (7,3) gives "007", (1234,3) gives "123".
QString IntToZeroPadded(qint64 value, int width);
// Sixteen "0"/"1" characters, bit 0 first.
QString WordToBits(quint16 value);
bool IsDigitChar(QChar c);
// Blanks appended up to the width (0 to 255), then cut to it.
QString PadRightTo(const QString& text, int width);

// Field n (from 1) of a list separated by the separator; empty when missing.
QString ExtractField(QChar separator, int n, const QString& text);
QString ExtractCommaField(const QString& text, int n);
// Field n of a comma list as an integer; 0 when missing or no integer.
int ExtractCommaInt(const QString& text, int n);
// A comma list, quoted or not, turned into one field per line ("\r\n").
QString CsvToLines(const QString& text);

QString RemoveAllChars(QChar c, const QString& text);
QString ReplaceFirstText(const QString& text, const QString& search, const QString& replacement);
QString ReplaceAllText(const QString& text, const QString& search, const QString& replacement);

// Splits at the last '/': folder before it, name (at most 30 characters)
// after it. Without a '/' returns false and leaves both outputs untouched.
bool SplitFilePath(const QString& path, QString& folder, QString& name);

// Identifier for file, folder and settings-key names (A-Z, 0-9, "_").
QString TextToIdent(const QString& text);
// Key under which a text is looked up in the language files.
QString TextToKey(const QString& text);

// For the logs: characters outside the printable set become "<code>" or a blank.
QString EscapeNonPrintable(const QString& text);
QString BlankNonPrintable(const QString& text);

// The words Booleans are written as; start-up fills them from the settings.
struct BooleanWords {
    QString False_String = QStringLiteral("false");
    QString True_String = QStringLiteral("true");
    QString Falsch_String = QStringLiteral("nein");
    QString Wahr_String = QStringLiteral("ja");
    bool LocalizedBoolean = false;
};
BooleanWords& BoolWords();
QString BoolToWord(bool value);
// True only for one of the fixed true words, surrounding blanks and letter
// case ignored.
bool StrToBoolWords(const QString& text);

}  // namespace zv
