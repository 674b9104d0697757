#pragma once
// Text functions of the translation engine: decoding the values of language
// files, splitting keys into path elements and string lists into items.

#include <QString>
#include <QStringList>

namespace zv {

// Decodes a language-file value. Only a value that is a well-formed quoted
// expression is decoded: it begins with "'" and is a sequence of quoted parts
// ("''" inside one stands for "'") and character codes "#<decimal>" between
// them (only the low 8 bits count, read in the code page of the file's
// language, Windows-1252 unless told), for example 'Zeile 1'#13#10'Zeile 2'.
// Anything else, a one-character value, It's or "#1 Test" among it, is the
// text itself, so that a plain entry is never lost.
QString UnquoteValue(const QString& value, int codePage = 1252);

// The value to store so that UnquoteValue gives `text` back after the language
// file has been saved and read again (which trims lines and cannot hold line
// breaks): plain when it reads back unchanged, otherwise quoted.
QString QuoteValue(const QString& text);

// The text before the first occurrence of the separator, or the whole text.
QString TextBefore(const QString& separator, const QString& text);
// The text after the first occurrence of the separator, or empty.
QString TextAfter(const QString& separator, const QString& text);
// The file name without folder and last extension; empty without a ".".
QString ExtractFileBaseName(const QString& path);

// Items of a comma-delimited list with "'" as quote character: an item may be
// enclosed in single quotes (a doubled quote inside stands for one), and
// outside quotes blanks and control characters separate items too.
QStringList SplitDelimitedText(const QString& text);

}  // namespace zv
