// Feeds arbitrary bytes to the update script (Config/UPDATE.INI): decoded as the file is,
// split into lines and run against a settings document that holds the sections and keys
// the commands usually name, so that DEL_SECTION, DEL_KEY and REN_KEY find something.
#include "applib/UpdateScript.h"
#include "platform/MemIniFile.h"
#include "platform/TextFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    platform::TMemIniFile ini{QString()};
    ini.SetStrings({QStringLiteral("[PROGRAMM]"), QStringLiteral("Language=1031"), QStringLiteral("Alt=wert"),
                    QStringLiteral("[PATH]"), QStringLiteral("Datapath=/opt/gx/Data"), QStringLiteral("[FORMS]"),
                    QStringLiteral("FOGX514.bounds=10,20,810,620")});
    zv::RunUpdateScript(platform::SplitTextLines(platform::DecodeText(bytes)), ini);
    (void)ini.GetStrings();
    return 0;
}
