// The driver installer: the work behind the five exports of Wendrik64, on any
// platform that answers IPlatform. No exception is thrown on purpose; the
// exports still catch everything, since memory can run out.

#pragma once

#include "driversetup/Platform.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace wendrik {

inline constexpr std::u16string_view ModuleName32 = u"Wendrik.dll";
inline constexpr std::u16string_view ModuleName64 = u"Wendrik64.dll";
inline constexpr std::u16string_view InstallEntry = u"QN_InstallDriverRD";
inline constexpr std::u16string_view UninstallEntry = u"QN_UninstallDriverRD";

// The exit codes by which the relayed rundll32 process tells its outcome.
// rundll32 drops the entry point's answer and ends with an exit code of its
// own choosing, also when it cannot find the library or the entry, so success
// is a value it never uses.
inline constexpr std::uint32_t RelayExitSucceeded = 0x57440001;
inline constexpr std::uint32_t RelayExitFailed = 0x57440000;
constexpr std::uint32_t RelayExitCode(bool succeeded)
{
    return succeeded ? RelayExitSucceeded : RelayExitFailed;
}

// The longest command line Windows starts, terminator included.
inline constexpr std::size_t MaxCommandLine = 32768;

// True when an entry of the hardware-id multi-string, upper-cased, contains
// the fragment. The fragment is taken as it is (callers pass it upper case).
// Only terminated entries are searched: an entry that runs to the end of the
// data gives no match; an empty entry is stepped over. The empty fragment is
// contained in every id, so detection with it finds any present device that
// has a hardware id; removal refuses it, as it would take every device.
bool MatchesHardwareId(const TBytes& multiString, std::u16string_view fragment);

// Registry or property data as text: the UTF-16 units up to the first
// terminator, or up to the end when there is none.
TText TerminatedText(const TBytes& data);

// A bare file name that stays in the folder it is combined with: not empty,
// no separator or drive colon, not "." or "..".
bool IsPlainFileName(std::u16string_view name);

// "oem<number>.inf", the names Windows gives to the INF copies of driver
// packages; every other INF in the INF folder came with the system.
bool IsOemInfName(std::u16string_view name);

// The file name with its extension replaced (or added).
TText WithExtension(std::u16string_view name, std::u16string_view extension);

// The file name inside SYSTEM32\DRIVERS that a service's binary path names,
// written relative to the Windows folder, with the \SystemRoot or
// %SystemRoot% prefix, or as an absolute path below the Windows folder;
// nullopt for every other path.
std::optional<TText> DriverFileOfBinaryPath(std::u16string_view binaryPath, std::u16string_view windowsDirectory);

// rundll32 "<folder>\Wendrik64.dll",<entry> <argument>; nullopt when it
// would be longer than Windows accepts.
std::optional<TText> RelayCommandLine(std::u16string_view folder, std::u16string_view entry,
                                      std::u16string_view argument);

class TInstaller {
public:
    explicit TInstaller(IPlatform& platform) : Platform(platform) {}

    bool DetectInstrument(const char* fragment);
    bool InstallDriver(const char* infPath);
    bool UninstallDriver(const char* fragment);

private:
    bool DetectDeviceByHardwareId(std::u16string_view fragment);
    bool RunThroughRundll64(std::u16string_view entry, std::u16string_view argument);
    bool InstallDriverPackage(const TText& infPath);
    bool UninstallMatchingDevices(std::u16string_view fragment);
    bool RemoveOemInfFiles(const std::vector<TDriverNode>& drivers, std::u16string_view fragment);
    bool DeleteInfPathCopies(IDevice& device);
    bool DeleteNtmpDriverFiles(IDevice& device);
    bool DeleteServiceBinary(const TText& serviceName);
    bool IsOemInfOfDevice(const TDriverNode& driver, std::u16string_view fragment);

    IPlatform& Platform;
};

}  // namespace wendrik
