// The text rules of the installer: hardware-id fragments against the
// multi-strings devices report, service binary paths against the drivers
// folder, and the relay's command line.

#include "driversetup/Installer.h"
#include "driversetup/sim/SimulatedPlatform.h"

#include <gtest/gtest.h>

namespace wendrik {
namespace {

using sim::MultiSz;
using sim::RegSz;
using sim::Unterminated;

// Appends b to a copy of a, so a row can join a terminated entry to an unterminated one or to a
// stray byte.
TBytes Concat(TBytes a, const TBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One row: the name streamed out when the row fails, the raw property bytes as a device reports
// them, the fragment searched for, and the expected answer.
struct TMatchCase {
    const char* name;
    TBytes ids;
    std::u16string_view fragment;
    bool matches;
};

// The rows fix the search. Each terminated entry is upper-cased and searched for the fragment
// exactly as given, so a lower-case fragment never matches. An entry without its closing zero unit
// is never searched, and a lone trailing byte is dropped. Empty entries are skipped without ending
// the list. The empty fragment matches only when some terminated, non-empty entry exists.
TEST(HardwareIdMatching, Table)
{
    const TMatchCase cases[] = {
        {"entries are upper-cased", MultiSz({u"usb\\vid_1a2b&pid_0001&rev_0100"}), u"VID_1A2B&PID_0001", true},
        {"a lower-case fragment never matches", MultiSz({u"USB\\VID_1A2B&PID_0001"}), u"vid_1a2b&pid_0001", false},
        {"any of several ids",
         MultiSz({u"USB\\VID_0000&PID_0000", u"USB\\VID_1A2B&PID_0001&REV_0100", u"USB\\CLASS_FF"}),
         u"VID_1A2B&PID_0001", true},
        {"no id contains it", MultiSz({u"PCI\\VEN_8086&DEV_1234", u"PCI\\CC_0600"}), u"VID_1A2B", false},
        {"entries shorter than the fragment", MultiSz({u"VID_1A2", u"V", u"VID_1A2B&PID_000"}), u"VID_1A2B&PID_0001",
         false},
        {"a short entry that ends the data", Unterminated(u"USB\\VID_1A"), u"VID_1A2B&PID_0001", false},
        {"an unterminated entry is not searched", Unterminated(u"USB\\VID_1A2B&PID_0001"), u"VID_1A2B", false},
        {"an unterminated entry after a terminated one",
         Concat(RegSz(u"PCI\\VEN_8086"), Unterminated(u"USB\\VID_1A2B&PID_0001")), u"VID_1A2B", false},
        {"an odd byte at the end is dropped", Concat(RegSz(u"USB\\VID_1A2B"), {0x41}), u"VID_1A2B", true},
        {"an empty entry is stepped over", Concat(MultiSz({u"PCI\\VEN_8086"}), RegSz(u"USB\\VID_1A2B")), u"VID_1A2B",
         true},
        {"an empty entry first", Concat(RegSz(u""), MultiSz({u"USB\\VID_1A2B"})), u"VID_1A2B", true},
        {"an empty property", {}, u"VID_1A2B", false},
        {"the empty fragment is in every id", MultiSz({u"USB\\VID_1A2B&PID_0001"}), u"", true},
        {"the empty fragment and no id", {}, u"", false},
        {"the empty fragment and empty entries only", MultiSz({u""}), u"", false},
        {"the empty fragment and an unterminated id", Unterminated(u"USB\\VID_1A2B"), u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesHardwareId(c.ids, c.fragment), c.matches) << c.name;
}

// The expected file name, or nullopt where the path must resolve to nothing.
struct TBinaryPathCase {
    std::u16string_view path;
    std::optional<std::u16string_view> file;
};

TEST(ServiceBinaryPath, ResolvesToAFileOfTheDriversFolderOnly)
{
    const TBinaryPathCase cases[] = {
        {u"\\SystemRoot\\System32\\drivers\\qv7usb.sys", u"qv7usb.sys"},
        {u"%SystemRoot%\\system32\\DRIVERS\\qv7usb.sys", u"qv7usb.sys"},
        {u"System32\\drivers\\qv7usb.sys", u"qv7usb.sys"},
        {u"C:\\Windows\\System32\\drivers\\qv7usb.sys", u"qv7usb.sys"},
        {u"\\??\\c:\\windows\\system32\\drivers\\qv7usb.sys", u"qv7usb.sys"},
        // Everything else is left alone.
        {u"C:\\Windows\\System32\\qv7usb.sys", std::nullopt},
        {u"C:\\WindowsOld\\System32\\drivers\\qv7usb.sys", std::nullopt},
        {u"D:\\Vendor\\System32\\drivers\\qv7usb.sys", std::nullopt},
        {u"\\Vendor\\System32\\drivers\\qv7usb.sys", std::nullopt},
        {u"\\SystemRoot\\System32\\drivers\\..\\config\\SYSTEM", std::nullopt},
        {u"System32\\drivers\\sub\\qv7usb.sys", std::nullopt},
        {u"System32\\drivers\\..", std::nullopt},
        {u"System32\\drivers\\", std::nullopt},
        {u"C:\\Windows\\System32\\drivers\\C:qv7usb.sys", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto file = DriverFileOfBinaryPath(c.path, u"C:\\Windows");
        EXPECT_EQ(file ? std::optional<std::u16string_view>(*file) : std::nullopt, c.file) << sim::Utf8(c.path);
    }
}

TEST(RelayCommandLine, NamesTheLibraryBesideTheCompanionAndPassesTheArgumentOn)
{
    // A folder with spaces is quoted and joined to the library name with one backslash. The
    // argument follows the entry name after a single space, unquoted even when it holds spaces.
    EXPECT_EQ(
        RelayCommandLine(u"C:\\Program Files (x86)\\Molvaner", InstallEntry, u"C:\\Treiber\\qv7 usb.inf"),
        u"rundll32 \"C:\\Program Files (x86)\\Molvaner\\Wendrik64.dll\",QN_InstallDriverRD C:\\Treiber\\qv7 usb.inf");
    // A folder that already ends in a backslash gets no second one.
    EXPECT_EQ(RelayCommandLine(u"C:\\", UninstallEntry, u"VID_1A2B"),
              u"rundll32 \"C:\\Wendrik64.dll\",QN_UninstallDriverRD VID_1A2B");

    const std::u16string_view fixed = u"rundll32 \"C:\\A\\Wendrik64.dll\",QN_InstallDriverRD ";
    // The fixed part is 49 units, so this argument makes a line of exactly MaxCommandLine - 1
    // units, the longest accepted; one more unit yields nullopt.
    const TText fits(MaxCommandLine - 1 - fixed.size(), u'x');
    EXPECT_EQ(RelayCommandLine(u"C:\\A", InstallEntry, fits)->size(), MaxCommandLine - 1);
    EXPECT_EQ(RelayCommandLine(u"C:\\A", InstallEntry, fits + u'x'), std::nullopt);
}

}  // namespace
}  // namespace wendrik
