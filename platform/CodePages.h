#pragma once
// Windows ANSI code pages: which one a language uses, and decoding text files
// written in it. Language files of a language outside Western Europe come from
// Windows in that language's code page, not in Windows-1252.

#include <QByteArray>
#include <QString>

namespace platform {

// The default ANSI code page of a Windows language identifier, as the
// system's locale information gives it: by primary language (the low 10 bits),
// with the few identifiers whose script decides (Serbian, Bosnian, Azeri and
// Uzbek in Cyrillic; Chinese traditional or simplified). 0 for a language that
// Windows writes in Unicode only (Hindi, Armenian, ...) or does not know.
int AnsiCodePageOfLanguage(int lcid);

// Bytes in a Windows code page to text. The single-byte pages 874 and 1250 to
// 1258 come from tables of our own (bytes below 0x80 are ASCII; a byte the page
// leaves undefined becomes the C1 control of the same number below 0xA0 and
// U+FFFD above, as DecodeCp1252 does for 1252). The multi-byte pages 932, 936,
// 949 and 950 go through Qt's converters when this Qt has them. Every other
// page, and 0, is read as Windows-1252.
QString DecodeCodePage(const QByteArray& bytes, int codePage);

// Text to bytes of a single-byte Windows code page (1252 and the pages above
// with tables), so that DecodeCodePage gives the text back. False, with
// `bytes` unspecified, when a character has no byte there or the page is not a
// single-byte page this table knows.
bool EncodeCodePage(const QString& text, int codePage, QByteArray& bytes);

}  // namespace platform
