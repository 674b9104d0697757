#include "driversetup/Installer.h"

#include <algorithm>
#include <set>

namespace wendrik {
namespace {

constexpr std::u16string_view InfPathValue = u"InfPath";
constexpr std::u16string_view NtmpDriverValue = u"NTMPDriver";
constexpr std::u16string_view PnfExtension = u".PNF";

// Hardware ids are ASCII by the rules Windows sets for device ids, so the
// upper-casing need not know any other alphabet.
char16_t AsciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char16_t x, char16_t y) { return AsciiUpper(x) == AsciiUpper(y); });
}

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::vector<char16_t> Units(const TBytes& data)
{
    std::vector<char16_t> units(data.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    return units;
}

bool Removed(TDeleteResult r)
{
    return r != TDeleteResult::Failed;
}

std::optional<TText> Widened(IPlatform& platform, const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    return platform.Widen(text);
}

}  // namespace

// An empty fragment is contained in every id: detection then finds any present
// device that has one. Removal refuses it before it gets here.
bool MatchesHardwareId(const TBytes& multiString, std::u16string_view fragment)
{
    const std::vector<char16_t> units = Units(multiString);
    TText entry;
    for (auto at = units.begin(); at != units.end();) {
        const auto end = std::find(at, units.end(), u'\0');
        // Data that end inside an entry are not a multi-string as the
        // system writes one; the unfinished entry names no id.
        if (end == units.end())
            break;
        // An empty entry names no id; the ids after it are still read.
        if (end != at && static_cast<std::size_t>(end - at) >= fragment.size()) {
            entry.assign(at, end);
            std::transform(entry.begin(), entry.end(), entry.begin(), AsciiUpper);
            if (entry.find(fragment) != TText::npos)
                return true;
        }
        at = end + 1;
    }
    return false;
}

namespace {

TText UpperText(std::u16string_view text)
{
    TText upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
    return upper;
}

// The services (upper-cased, as the service manager ignores case) named by the
// devices that removal leaves on the machine: those the fragment does not match.
std::set<TText> ServicesStaying(IDeviceSet& devices, std::u16string_view fragment)
{
    std::set<TText> services;
    for (std::uint32_t i = 0; const auto device = devices.Device(i); ++i) {
        const auto ids = device->Property(TDeviceProperty::HardwareId);
        if (ids && MatchesHardwareId(*ids, fragment))
            continue;
        if (const auto service = device->Property(TDeviceProperty::Service))
            services.insert(UpperText(TerminatedText(*service)));
    }
    return services;
}

}  // namespace

TText TerminatedText(const TBytes& data)
{
    const std::vector<char16_t> units = Units(data);
    return TText(units.begin(), std::find(units.begin(), units.end(), u'\0'));
}

bool IsPlainFileName(std::u16string_view name)
{
    if (name.empty() || name.find_first_of(u"\\/:") != std::u16string_view::npos)
        return false;
    // Windows drops trailing dots, so a name of dots alone is the folder
    // itself or its parent.
    return name.find_first_not_of(u'.') != std::u16string_view::npos;
}

bool IsOemInfName(std::u16string_view name)
{
    constexpr std::u16string_view prefix = u"oem";
    constexpr std::u16string_view suffix = u".inf";
    if (name.size() <= prefix.size() + suffix.size() || !StartsWithIgnoringCase(name, prefix) ||
        !EqualIgnoringCase(name.substr(name.size() - suffix.size()), suffix))
        return false;
    const std::u16string_view number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::all_of(number.begin(), number.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

TText WithExtension(std::u16string_view name, std::u16string_view extension)
{
    const auto dot = name.rfind(u'.');
    TText result(name.substr(0, dot));
    result += extension;
    return result;
}

std::optional<TText> DriverFileOfBinaryPath(std::u16string_view binaryPath, std::u16string_view windowsDirectory)
{
    constexpr std::u16string_view ntPrefix = u"\\??\\";
    constexpr std::u16string_view systemRoot[] = {u"\\SystemRoot\\", u"%SystemRoot%\\"};
    constexpr std::u16string_view driversFolder = u"System32\\drivers\\";

    std::u16string_view path = binaryPath;
    if (StartsWithIgnoringCase(path, ntPrefix))
        path.remove_prefix(ntPrefix.size());

    while (!windowsDirectory.empty() && windowsDirectory.back() == u'\\')
        windowsDirectory.remove_suffix(1);

    std::optional<std::u16string_view> relative;
    for (const auto prefix : systemRoot)
        if (StartsWithIgnoringCase(path, prefix))
            relative = path.substr(prefix.size());
    if (!relative && path.size() > 2 && path[1] == u':') {
        if (!windowsDirectory.empty() && path.size() > windowsDirectory.size() &&
            StartsWithIgnoringCase(path, windowsDirectory) && path[windowsDirectory.size()] == u'\\')
            relative = path.substr(windowsDirectory.size() + 1);
    } else if (!relative && !path.empty() && path[0] != u'\\') {
        // A relative driver path is taken from the Windows folder, as the
        // system loads it.
        relative = path;
    }
    if (!relative || !StartsWithIgnoringCase(*relative, driversFolder))
        return std::nullopt;
    const std::u16string_view name = relative->substr(driversFolder.size());
    if (!IsPlainFileName(name))
        return std::nullopt;
    return TText(name);
}

std::optional<TText> RelayCommandLine(std::u16string_view folder, std::u16string_view entry,
                                      std::u16string_view argument)
{
    TText line = u"rundll32 \"";
    line += folder;
    if (!folder.empty() && folder.back() != u'\\')
        line += u'\\';
    line += ModuleName64;
    line += u"\",";
    line += entry;
    line += u' ';
    line += argument;
    if (line.size() >= MaxCommandLine)
        return std::nullopt;
    return line;
}

bool TInstaller::DetectInstrument(const char* fragment)
{
    const auto text = Widened(Platform, fragment);
    return text && DetectDeviceByHardwareId(*text);
}

bool TInstaller::InstallDriver(const char* infPath)
{
    const auto text = Widened(Platform, infPath);
    if (!text)
        return false;
    if (Platform.IsWow64())
        return RunThroughRundll64(InstallEntry, *text);
    return InstallDriverPackage(*text);
}

bool TInstaller::UninstallDriver(const char* fragment)
{
    const auto text = Widened(Platform, fragment);
    if (!text || text->empty())
        return false;
    if (Platform.IsWow64())
        return RunThroughRundll64(UninstallEntry, *text);
    return UninstallMatchingDevices(*text);
}

bool TInstaller::DetectDeviceByHardwareId(std::u16string_view fragment)
{
    const auto devices = Platform.Devices(true);
    if (!devices)
        return false;
    for (std::uint32_t i = 0; const auto device = devices->Device(i); ++i) {
        const auto ids = device->Property(TDeviceProperty::HardwareId);
        if (ids && MatchesHardwareId(*ids, fragment))
            return true;
    }
    return false;
}

bool TInstaller::RunThroughRundll64(std::u16string_view entry, std::u16string_view argument)
{
    const auto folder = Platform.ModuleFolder();
    if (!folder)
        return false;
    const auto line = RelayCommandLine(*folder, entry, argument);
    if (!line)
        return false;
    const auto exitCode = Platform.RunProcess(*line);
    return exitCode == RelayExitSucceeded;
}

bool TInstaller::InstallDriverPackage(const TText& infPath)
{
    auto installed = Platform.InstallWithNewDev(infPath);
    if (!installed)
        installed = Platform.CopyOemInf(infPath);
    if (*installed)
        Platform.InstallClass(infPath);  // the package is in place whatever the class installer says
    return *installed;
}

bool TInstaller::UninstallMatchingDevices(std::u16string_view fragment)
{
    if (fragment.empty())
        return false;  // it would match, and remove, every device of the machine
    const auto devices = Platform.Devices(false);
    if (!devices)
        return false;
    // A class driver such as WinUSB serves devices of every maker: its binary
    // goes only with the last device that names its service.
    const std::set<TText> servicesStaying = ServicesStaying(*devices, fragment);
    bool result = true;
    for (std::uint32_t i = 0; const auto device = devices->Device(i); ++i) {
        const auto ids = device->Property(TDeviceProperty::HardwareId);
        if (!ids || !MatchesHardwareId(*ids, fragment))
            continue;
        // Every step runs whatever the earlier ones did, so that as much as
        // possible is gone; a failure only spoils the answer.
        if (const auto drivers = device->CompatibleDrivers(); drivers && !RemoveOemInfFiles(*drivers, fragment))
            result = false;
        if (!DeleteInfPathCopies(*device))
            result = false;
        if (const auto service = device->Property(TDeviceProperty::Service)) {
            const TText name = TerminatedText(*service);
            if (!name.empty() && !servicesStaying.contains(UpperText(name)))
                DeleteServiceBinary(name);  // a binary left behind does no harm once the device is gone
        }
        if (!DeleteNtmpDriverFiles(*device))
            result = false;
        if (!device->DeleteDriverKey())
            result = false;
        auto removed = device->DiUninstallDevice();
        if (!removed)
            removed = device->RemoveWithClassInstaller();
        if (!*removed)
            result = false;
    }
    return result;
}

bool TInstaller::IsOemInfOfDevice(const TDriverNode& driver, std::u16string_view fragment)
{
    const auto slash = driver.InfFileName.rfind(u'\\');
    if (slash == TText::npos || !IsOemInfName(std::u16string_view(driver.InfFileName).substr(slash + 1)))
        return false;
    TText infFolder = Platform.WindowsDirectory();
    while (!infFolder.empty() && infFolder.back() == u'\\')
        infFolder.pop_back();
    infFolder += u"\\INF";
    // The compatible list also offers other packages that would merely do for
    // the device; only the one written for its hardware id is ours to remove.
    return EqualIgnoringCase(std::u16string_view(driver.InfFileName).substr(0, slash), infFolder) &&
           MatchesHardwareId(driver.HardwareIds, fragment);
}

bool TInstaller::RemoveOemInfFiles(const std::vector<TDriverNode>& drivers, std::u16string_view fragment)
{
    bool result = true;
    // Several drivers of one package share its INF, which goes with the first.
    std::set<TText> done;
    for (const auto& driver : drivers) {
        if (!result)
            break;
        if (!IsOemInfOfDevice(driver, fragment))
            continue;
        const TText name = driver.InfFileName.substr(driver.InfFileName.rfind(u'\\') + 1);
        if (!done.insert(UpperText(name)).second)
            continue;
        if (const auto uninstalled = Platform.UninstallOemInf(name)) {
            result = *uninstalled;
        } else {
            Platform.RemoveFile(TFolder::Inf, name);
            result = Removed(Platform.RemoveFile(TFolder::Inf, WithExtension(name, PnfExtension)));
        }
    }
    return result;
}

bool TInstaller::DeleteInfPathCopies(IDevice& device)
{
    const auto key = device.OpenDriverKey();
    if (!key)
        return false;
    if (const auto data = key->Value(TText(InfPathValue))) {
        const TText name = TerminatedText(*data);
        // A device on a driver that came with Windows names an INF of the
        // system here, which must stay.
        if (IsOemInfName(name)) {
            const TText pnf = WithExtension(name, PnfExtension);
            for (const TFolder folder : {TFolder::Inf, TFolder::InfOther}) {
                Platform.RemoveFile(folder, name);
                Platform.RemoveFile(folder, pnf);
            }
        }
    }
    return true;
}

bool TInstaller::DeleteNtmpDriverFiles(IDevice& device)
{
    const auto key = device.OpenDriverKey();
    if (!key)
        return false;
    const auto data = key->Value(TText(NtmpDriverValue));
    if (!data)
        return true;
    const TText name = TerminatedText(*data);
    return IsPlainFileName(name) && Removed(Platform.RemoveFile(TFolder::Drivers, name));
}

bool TInstaller::DeleteServiceBinary(const TText& serviceName)
{
    const auto binaryPath = Platform.ServiceBinaryPath(serviceName);
    if (!binaryPath)
        return false;
    const auto name = DriverFileOfBinaryPath(*binaryPath, Platform.WindowsDirectory());
    return name && Removed(Platform.RemoveFile(TFolder::Drivers, *name));
}

}  // namespace wendrik
