// Feeds arbitrary bytes to the language-file path of the translation engine: decoded in
// the code page of a language (UTF-8 when valid), parsed into sections, and every entry
// taken apart as the engine does (key paths, resource-string numbers, quoted values,
// string lists). A value the engine stores must read back as the text it stored, in the
// file's code page.
//
// Input: byte 0 selects the code page the file is read in, the rest is the file.
#include "applib/kqPolyglotStrUtils.h"
#include "platform/CodePages.h"
#include "platform/MemIniFile.h"
#include "platform/TextFile.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

constexpr int kCodePages[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950, 0};

// The text written back by the engine (QuoteValue) reads as that text again once the
// file has trimmed its line (UnquoteValue), and a line saved in the file's code page
// decodes to the same text.
void CheckStoredValueReadsBack(const QString& text, int codePage)
{
    if (text.size() > 256)
        return;  // the rules do not depend on length; keep each run quick
    const QString stored = platform::TrimBlanks(zv::QuoteValue(text));
    if (zv::UnquoteValue(stored, codePage) != text)
        std::abort();
    QByteArray bytes;
    if (platform::EncodeCodePage(stored, codePage, bytes) && platform::DecodeCodePage(bytes, codePage) != stored)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int codePage = kCodePages[data[0] % std::size(kCodePages)];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    platform::TMemIniFile file{QString()};
    file.SetStrings(platform::SplitTextLines(platform::DecodeText(bytes, codePage)));

    for (const QString& section : file.ReadSections()) {
        for (const QString& line : file.ReadSectionValues(section)) {
            const QString key = zv::TextBefore(QStringLiteral("="), line);
            const QString raw = zv::TextAfter(QStringLiteral("="), line);
            (void)zv::TextBefore(QStringLiteral("_"), key).trimmed().toInt();
            for (QString path = key; !path.isEmpty(); path = zv::TextAfter(QStringLiteral("."), path))
                (void)zv::TextBefore(QStringLiteral("("), zv::TextBefore(QStringLiteral("."), path));
            const QString value = zv::UnquoteValue(raw, codePage);
            (void)zv::SplitDelimitedText(raw);
            CheckStoredValueReadsBack(value, codePage);
            CheckStoredValueReadsBack(raw, codePage);
        }
    }
    return 0;
}
