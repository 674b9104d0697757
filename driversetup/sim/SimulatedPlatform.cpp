/*
 * Implements a simulated Windows platform for the installer's tests. Files live under a temporary
 * root made by mkdtemp, with three subfolders standing for INF, INF/OTHER and System32/drivers,
 * and names are looked up ignoring ASCII case. Devices come from the test-owned DeviceTree:
 * Devices() takes a snapshot of indices, and each handle reads and marks the TSimDevice in place
 * through the platform, so a test reads Removed and DriverKeyDeleted afterwards. Most calls that
 * reach the simulated system append a line to Calls before they report the outcome the test chose,
 * while a missing capability returns nullopt without a line.
 */
#include "driversetup/sim/SimulatedPlatform.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace wendrik::sim {
namespace {

// Folds ASCII letters only: u'q' becomes u'Q', and any unit outside a to z, including non-ASCII
// letters, is returned unchanged.
char16_t Upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Every case-insensitive comparison here (file names, registry value names, service names)
// compares two texts after both go through this function.
TText UpperText(std::u16string_view text)
{
    TText upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
    return upper;
}

// The relative folder under Root for each TFolder, joined with '/' so that it reads the same in
// Calls and in paths.
const char* FolderName(TFolder folder)
{
    switch (folder) {
    case TFolder::Inf: return "INF";
    case TFolder::InfOther: return "INF/OTHER";
    case TFolder::Drivers: return "System32/drivers";
    }
    // Reached only for a value outside the three enumerators; Path then yields Root itself.
    return "";
}

// The system code page of Linux is UTF-8; bytes that are not UTF-8 have no
// conversion.
std::optional<TText> DecodeUtf8(std::string_view text)
{
    TText out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3,
        // 11110xxx 4; a continuation byte or 0xF8 to 0xFF in lead position gives 0 and rejects the
        // text.
        std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        // A sequence cut off by the end of the input is rejected as a whole rather than decoded in
        // part.
        if (n == 0 || i + n > text.size())
            return std::nullopt;
        // Keeps the payload bits of the lead byte: for n = 2 the mask is 0x7F >> 2 = 0x1F, so 0xC2
        // contributes 0x02.
        char32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            // Each following byte must be 10xxxxxx; an ASCII byte in that place (0x69 & 0xC0 =
            // 0x40) fails the check.
            if ((c & 0xC0) != 0x80)
                return std::nullopt;
            cp = cp << 6 | (c & 0x3F);
        }
        // Rejects overlong forms by the smallest code point each length may carry: 0xC2 0x80 gives
        // 0x02 << 6 | 0 = 0x80, which is allowed, while 0xC0 0x80 gives 0 < 0x80 and is refused.
        // Values above U+10FFFF and encoded surrogates are refused too.
        constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        // Code points beyond the BMP become a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose
        // top ten bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += n;
    }
    return out;
}

// A read-only registry key over one device's value list; a lookup is a linear scan that ignores
// case, and the first matching name wins.
class TSimKey final : public IRegistryKey {
public:
    explicit TSimKey(const std::vector<std::pair<TText, TBytes>>& values) : Values(values) {}
    std::optional<TBytes> Value(const TText& name) override
    {
        for (const auto& [n, data] : Values)
            if (UpperText(n) == UpperText(name))
                return data;
        return std::nullopt;
    }

private:
    // A reference to the device's own list, so values a test changes after opening the key are
    // seen by the next lookup.
    const std::vector<std::pair<TText, TBytes>>& Values;
};

// A device as the installer sees it: only the platform and the device's index in DeviceTree are
// held, and every call looks the device up again and changes it there.
class TSimDeviceHandle final : public IDevice {
public:
    TSimDeviceHandle(TSimulatedPlatform& system, std::size_t index) : System(system), Index(index) {}

    std::optional<TBytes> Property(TDeviceProperty property) override
    {
        // Any property other than the hardware ids answers with the service value; nullopt in
        // either field stands for a property that cannot be read.
        return property == TDeviceProperty::HardwareId ? Dev().HardwareIds : Dev().Service;
    }
    std::optional<std::vector<TDriverNode>> CompatibleDrivers() override
    {
        Log("CompatibleDrivers");
        if (!Dev().CompatibleDrivers)
            return std::nullopt;
        // The list is built from the INF files there are at the time.
        constexpr std::u16string_view infFolder = u"C:\\Windows\\INF\\";
        // Entries whose INF lies in the INF folder are kept only while a file of that name is
        // found there, so after oem7.inf is deleted a later call no longer offers it; entries
        // elsewhere, such as on D:, are always kept. The prefix test is case-sensitive.
        std::vector<TDriverNode> drivers;
        for (const auto& d : *Dev().CompatibleDrivers)
            if (!d.InfFileName.starts_with(infFolder) ||
                System.Exists(TFolder::Inf, d.InfFileName.substr(infFolder.size())))
                drivers.push_back(d);
        return drivers;
    }
    std::unique_ptr<IRegistryKey> OpenDriverKey() override
    {
        Log("OpenDriverKey");
        // A key deleted earlier through DeleteDriverKey can no longer be opened, as on Windows.
        if (!Dev().DriverKey || Dev().DriverKeyDeleted)
            return nullptr;
        return std::make_unique<TSimKey>(*Dev().DriverKey);
    }
    bool DeleteDriverKey() override
    {
        Log("DeleteDriverKey");
        // Fails when there is no key at all or the test asked for failure; only success sets
        // DriverKeyDeleted.
        if (!Dev().DriverKey || Dev().DriverKeyDeleteFails)
            return false;
        Dev().DriverKeyDeleted = true;
        return true;
    }
    std::optional<bool> DiUninstallDevice() override
    {
        // Without the capability nothing is logged, so the trace shows only the installer's
        // fallback to RemoveWithClassInstaller.
        if (!System.HasDiUninstallDevice)
            return std::nullopt;
        Log("DiUninstallDevice");
        return Remove();
    }
    bool RemoveWithClassInstaller() override
    {
        Log("RemoveWithClassInstaller");
        return Remove();
    }

private:
    // at() throws if the index no longer lies in DeviceTree, for example after a test shrinks the
    // tree while a handle lives.
    TSimDevice& Dev() { return System.DeviceTree.at(Index); }
    // Logs with the index in DeviceTree, not the position in the device set: with tree [present,
    // absent, present] and present-only, set position 1 logs as #2.
    void Log(const std::string& call) { System.Calls.push_back(call + " #" + std::to_string(Index)); }
    // Shared by both removal paths, so RemoveFails makes either one fail and leaves Removed false.
    bool Remove()
    {
        if (Dev().RemoveFails)
            return false;
        Dev().Removed = true;
        return true;
    }

    TSimulatedPlatform& System;
    std::size_t Index;
};

// The device set is a snapshot of DeviceTree indices taken at creation, filtered by Present when
// asked; enumeration ends when Device returns null.
class TSimDeviceSet final : public IDeviceSet {
public:
    TSimDeviceSet(TSimulatedPlatform& system, bool presentOnly) : System(system)
    {
        for (std::size_t i = 0; i < system.DeviceTree.size(); ++i)
            if (!presentOnly || system.DeviceTree[i].Present)
                Members.push_back(i);
    }
    std::unique_ptr<IDevice> Device(std::uint32_t index) override
    {
        // An index past the snapshot ends the enumeration, the way a Windows enumeration stops at
        // its end.
        if (index >= Members.size())
            return nullptr;
        return std::make_unique<TSimDeviceHandle>(System, Members[index]);
    }

private:
    TSimulatedPlatform& System;
    std::vector<std::size_t> Members;
};

}  // namespace

// Serializes UTF-16 little-endian, low byte first: u'A' (0x0041) becomes 0x41, 0x00. An odd byte
// count can only arise when a test appends bytes afterwards.
TBytes Unterminated(std::u16string_view text)
{
    TBytes bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

TBytes RegSz(std::u16string_view text)
{
    TBytes bytes = Unterminated(text);
    // One UTF-16 terminator is two zero bytes.
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// {u"a", u"b"} gives 'a',0,0,0,'b',0,0,0,0,0: each entry with its own terminator, then the final
// one. With no entries only 0,0 remains.
TBytes MultiSz(std::initializer_list<std::u16string_view> entries)
{
    TBytes bytes;
    for (const auto entry : entries) {
        const TBytes one = RegSz(entry);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

std::string Utf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one is combined into one code point, and i skips the
        // low unit; any other unit is encoded on its own.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

TSimulatedPlatform::TSimulatedPlatform()
{
    // mkdtemp replaces the six X's in place, which is why a mutable std::string buffer is passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "wendrik-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    Root = pattern;
    // Creates all three folders up front so that Find can iterate any of them even when no file
    // was put there.
    for (const TFolder f : {TFolder::Inf, TFolder::InfOther, TFolder::Drivers})
        std::filesystem::create_directories(Path(f));
}

TSimulatedPlatform::~TSimulatedPlatform()
{
    // The error_code overload keeps cleanup from throwing out of the destructor; a failed removal
    // leaves the folder behind.
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
}

std::filesystem::path TSimulatedPlatform::Path(TFolder folder, std::u16string_view name) const
{
    std::filesystem::path p = Root / FolderName(folder);
    if (!name.empty())
        p /= std::filesystem::path(TText(name));
    return p;
}

void TSimulatedPlatform::PutFile(TFolder folder, std::u16string_view name) const
{
    // Writes one byte so the file exists and is not empty.
    std::ofstream(Path(folder, name)) << "x";
}

bool TSimulatedPlatform::Exists(TFolder folder, std::u16string_view name) const
{
    return Find(folder, name).has_value();
}

void TSimulatedPlatform::MakeUndeletable(TFolder folder, std::u16string_view name) const
{
    // A directory with a file in it takes the file's place: RemoveFile answers Failed for a
    // directory, yet Find and Exists still find the name. Any file of that name must be removed
    // first so the directory can be created.
    std::filesystem::create_directories(Path(folder, name));
    std::ofstream(Path(folder, name) / "content") << "x";
}

std::optional<std::filesystem::path> TSimulatedPlatform::Find(TFolder folder, std::u16string_view name) const
{
    const TText wanted = UpperText(name);
    // Iterates the folder rather than opening the path, so names differing only in ASCII case
    // match; the first match in iteration order is returned, directories included.
    for (const auto& entry : std::filesystem::directory_iterator(Path(folder)))
        if (UpperText(entry.path().filename().u16string()) == wanted)
            return entry.path();
    return std::nullopt;
}

std::optional<TText> TSimulatedPlatform::Widen(std::string_view text)
{
    return DecodeUtf8(text);
}

std::unique_ptr<IDeviceSet> TSimulatedPlatform::Devices(bool presentOnly)
{
    Calls.push_back(presentOnly ? "Devices present" : "Devices all");
    if (DeviceSetFails)
        return nullptr;
    return std::make_unique<TSimDeviceSet>(*this, presentOnly);
}

std::optional<bool> TSimulatedPlatform::InstallWithNewDev(const TText& infPath)
{
    if (!HasDiInstallDriverW)
        return std::nullopt;
    Calls.push_back("DiInstallDriver " + Utf8(infPath));
    return DiInstallDriverWSucceeds;
}

bool TSimulatedPlatform::CopyOemInf(const TText& infPath)
{
    Calls.push_back("CopyOemInf " + Utf8(infPath));
    return CopyOemInfSucceeds;
}

bool TSimulatedPlatform::InstallClass(const TText& infPath)
{
    Calls.push_back("InstallClass " + Utf8(infPath));
    return InstallClassSucceeds;
}

std::optional<bool> TSimulatedPlatform::UninstallOemInf(const TText& infFileName)
{
    if (!HasUninstallOemInf)
        return std::nullopt;
    Calls.push_back("UninstallOemInf " + Utf8(infFileName));
    // The call counts as made and is logged, but reports false when the test asked for failure or
    // the INF is not in the INF folder.
    if (!UninstallOemInfSucceeds || !Exists(TFolder::Inf, infFileName))
        return false;
    // The system removes the INF and its precompiled copy together.
    std::error_code ignored;
    // The precompiled name replaces the extension: oem7.inf gives oem7.PNF. Without a dot, rfind
    // yields npos and the whole name gets .PNF appended. Only the INF folder is touched, not
    // INF/OTHER.
    for (const TText& n : {infFileName, infFileName.substr(0, infFileName.rfind(u'.')) + u".PNF"})
        if (const auto p = Find(TFolder::Inf, n))
            std::filesystem::remove(*p, ignored);
    return true;
}

TText TSimulatedPlatform::WindowsDirectory()
{
    return TText(WindowsFolderName);
}

TDeleteResult TSimulatedPlatform::RemoveFile(TFolder folder, const TText& fileName)
{
    // Logged before the name is checked, so even a rejected name shows in Calls.
    Calls.push_back(std::string("DeleteFile ") + FolderName(folder) + "/" + Utf8(fileName));
    // The installer hands over bare names only; anything else would reach
    // outside the folder.
    if (fileName.find_first_of(u"\\/") != TText::npos)
        throw std::logic_error("not a bare file name: " + Utf8(fileName));
    const auto path = Find(folder, fileName);
    if (!path)
        return TDeleteResult::NotFound;
    std::error_code error;
    // A directory left by MakeUndeletable is refused outright; a file that remove cannot delete
    // also gives Failed.
    if (std::filesystem::is_directory(*path) || !std::filesystem::remove(*path, error))
        return TDeleteResult::Failed;
    return TDeleteResult::Deleted;
}

std::optional<TText> TSimulatedPlatform::ServiceBinaryPath(const TText& serviceName)
{
    Calls.push_back("ServiceBinaryPath " + Utf8(serviceName));
    // The map is ordered case-sensitively, so lookups scan it and compare ignoring case; the first
    // match in map order wins.
    for (const auto& [name, path] : Services)
        if (UpperText(name) == UpperText(serviceName))
            return path;
    return std::nullopt;
}

bool TSimulatedPlatform::IsWow64()
{
    return Wow64;
}

std::optional<TText> TSimulatedPlatform::ModuleFolder()
{
    return LibraryFolder;
}

std::optional<std::uint32_t> TSimulatedPlatform::RunProcess(const TText& commandLine)
{
    Calls.push_back("RunProcess " + Utf8(commandLine));
    // The attempt is logged even when no child is set; nullopt then means the process could not be
    // started.
    if (!Child)
        return std::nullopt;
    return Child(commandLine);
}

}  // namespace wendrik::sim
