// Feeds arbitrary bytes to the settings-file loader as MOLVANER.INI would reach it:
// decoded (UTF-8, else Windows-1252), split into lines and parsed into the in-memory
// document, comments kept as the program keeps them. The document must survive a save and a reload unchanged: what the
// loader keeps is exactly what it writes.
#include "platform/MemIniFile.h"
#include "platform/TextFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)platform::IsIniText(bytes);  // decides whether the file is moved aside before it is loaded
    platform::TMemIniFile ini{QString(), 1252, platform::TUnreadLines::Keep};
    ini.SetStrings(platform::SplitTextLines(platform::DecodeText(bytes)));

    for (const QString& section : ini.ReadSections()) {
        for (const QString& key : ini.ReadSection(section))
            (void)ini.ReadString(section, key, QString());
        (void)ini.ReadSectionValues(section);
    }

    const QStringList saved = ini.GetStrings();
    platform::TMemIniFile reloaded{QString(), 1252, platform::TUnreadLines::Keep};
    reloaded.SetStrings(saved);
    if (reloaded.GetStrings() != saved)
        std::abort();  // a save followed by a load changed the settings
    return 0;
}
