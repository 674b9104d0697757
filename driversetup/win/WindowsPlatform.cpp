/*
 * Implements the installer's platform on Win32: device lists and properties through SetupAPI,
 * driver and INF installation, registry values, file removal, service configuration and child
 * processes. A TDeviceSet owns one SetupAPI device list and hands out TDevice objects that hold
 * the same handle without owning it, so devices must be dropped before their set. Functions looked
 * up at run time come from a TModule that loads its library for one call and frees it when the
 * calling function returns. Results of unknown length are read by first asking for the size, then
 * filling a buffer.
 */
#include "driversetup/win/WindowsPlatform.h"

#include "driversetup/Installer.h"

#include <windows.h>

#include <newdev.h>
#include <setupapi.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <vector>

namespace wendrik::win {
namespace {

// Wide and Text copy unit for unit between wchar_t and char16_t, which is only lossless because
// the two have the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");
// The sizes 64-bit SetupAPI checks in the structures' cbSize.
static_assert(sizeof(SP_DEVINFO_DATA) == 32);
static_assert(sizeof(SP_DRVINFO_DETAIL_DATA_W) == 1584);

// A plain element copy with no conversion; surrogate pairs pass through unchanged.
std::wstring Wide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

// Copies exactly length units, so embedded zero units are kept; the caller supplies the bound.
TText Text(const wchar_t* text, std::size_t length)
{
    return TText(text, text + length);
}

// The text must be zero-terminated; the terminator is not copied.
TText Text(const wchar_t* text)
{
    return Text(text, std::wcslen(text));
}

// A library loaded for one call and freed again.
class TModule {
public:
    // Handle stays null when the library cannot be loaded, and then every Proc lookup yields null.
    explicit TModule(const wchar_t* name) : Handle(LoadLibraryW(name)) {}
    ~TModule()
    {
        if (Handle != nullptr)
            FreeLibrary(Handle);
    }
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    // Null when the library did not load or does not export the name, which callers treat as the
    // function being unavailable.
    template <typename F>
    F Proc(const char* name) const
    {
        if (Handle == nullptr)
            return nullptr;
        // Through the one function type that converts to every other.
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(Handle, name)));
    }

private:
    HMODULE Handle;
};

// Owns the key and closes it once on destruction, which is why copying is deleted.
class TRegistryKey final : public IRegistryKey {
public:
    explicit TRegistryKey(HKEY key) : Key(key) {}
    ~TRegistryKey() override { RegCloseKey(Key); }
    TRegistryKey(const TRegistryKey&) = delete;
    TRegistryKey& operator=(const TRegistryKey&) = delete;

    // The first query only learns the size. Each later read uses a buffer of the last reported
    // size; ERROR_MORE_DATA updates size and loops again, and any other error yields nullopt. For
    // example a 10-byte value that grows to 14 fails the second read with size 14 and succeeds on
    // the third.
    std::optional<TBytes> Value(const TText& name) override
    {
        const std::wstring wname = Wide(name);
        DWORD size = 0;
        LSTATUS status = RegQueryValueExW(Key, wname.c_str(), nullptr, nullptr, nullptr, &size);
        TBytes data;
        // The value may grow between the two reads.
        while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
            data.resize(size);
            status = RegQueryValueExW(Key, wname.c_str(), nullptr, nullptr, data.data(), &size);
            if (status == ERROR_SUCCESS) {
                // The registry may report fewer bytes than the buffer holds, so the result keeps
                // only the bytes written.
                data.resize(std::min<std::size_t>(size, data.size()));
                return data;
            }
        }
        return std::nullopt;
    }

private:
    HKEY Key;
};

// Holds a copy of the element data and the set's handle, which it neither owns nor closes; it is
// valid only while its TDeviceSet lives.
class TDevice final : public IDevice {
public:
    TDevice(HDEVINFO set, const SP_DEVINFO_DATA& data) : Set(set), Data(data) {}

    // Every property other than HardwareId reads the service name. A zero-size query that succeeds
    // means the property is empty; ERROR_INSUFFICIENT_BUFFER leads to a sized read; any other
    // error yields nullopt.
    std::optional<TBytes> Property(TDeviceProperty property) override
    {
        const DWORD id = property == TDeviceProperty::HardwareId ? SPDRP_HARDWAREID : SPDRP_SERVICE;
        DWORD size = 0;
        if (SetupDiGetDeviceRegistryPropertyW(Set, &Data, id, nullptr, nullptr, 0, &size))
            return TBytes{};
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return std::nullopt;
        TBytes data(size);
        DWORD read = 0;
        if (!SetupDiGetDeviceRegistryPropertyW(Set, &Data, id, nullptr, data.data(), size, &read))
            return std::nullopt;
        data.resize(std::min<std::size_t>(read, data.size()));
        return data;
    }

    std::optional<std::vector<TDriverNode>> CompatibleDrivers() override
    {
        // The list is destroyed on the failure path as well as after enumeration, so none stays
        // attached to the device element.
        if (!SetupDiBuildDriverInfoList(Set, &Data, SPDIT_COMPATDRIVER)) {
            SetupDiDestroyDriverInfoList(Set, &Data, SPDIT_COMPATDRIVER);
            return std::nullopt;
        }
        std::vector<TDriverNode> drivers;
        SP_DRVINFO_DATA_V2_W driver{};
        // The V2 structure's own size; enumeration stops at the first index SetupDiEnumDriverInfoW
        // rejects.
        driver.cbSize = sizeof driver;
        // Drivers whose details cannot be read are left out rather than failing the whole list.
        for (DWORD i = 0; SetupDiEnumDriverInfoW(Set, &Data, SPDIT_COMPATDRIVER, i, &driver); ++i)
            if (auto node = Detail(driver))
                drivers.push_back(std::move(*node));
        SetupDiDestroyDriverInfoList(Set, &Data, SPDIT_COMPATDRIVER);
        return drivers;
    }

    std::unique_ptr<IRegistryKey> OpenDriverKey() override
    {
        // Opens the device's driver key for reading only; INVALID_HANDLE_VALUE, not null, marks
        // failure.
        const HKEY key = SetupDiOpenDevRegKey(Set, &Data, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_QUERY_VALUE);
        if (key == INVALID_HANDLE_VALUE)
            return nullptr;
        return std::make_unique<TRegistryKey>(key);
    }

    bool DeleteDriverKey() override
    {
        return SetupDiDeleteDevRegKey(Set, &Data, DICS_FLAG_GLOBAL, 0, DIREG_DRV) != FALSE;
    }

    // nullopt means NewDev.dll or its export was not found; otherwise the result of the call. The
    // module stays loaded until the function returns, after the call.
    std::optional<bool> DiUninstallDevice() override
    {
        const TModule newDev(L"NewDev.dll");
        const auto uninstall = newDev.Proc<decltype(&::DiUninstallDevice)>("DiUninstallDevice");
        if (uninstall == nullptr)
            return std::nullopt;
        return uninstall(nullptr, Set, &Data, 0, nullptr) != FALSE;
    }

    // Removes the device through the class installer with DIF_REMOVE.
    bool RemoveWithClassInstaller() override { return SetupDiCallClassInstaller(DIF_REMOVE, Set, &Data) != FALSE; }

private:
    // The size query is expected to fail and only reports the needed size; it is raised to at
    // least the fixed structure so cbSize fits. The buffer is rounded up to whole structures: 1600
    // bytes gives (1600 + 1583) / 1584 = 2 structures, a capacity of 3168 bytes.
    std::optional<TDriverNode> Detail(SP_DRVINFO_DATA_V2_W& driver)
    {
        DWORD size = 0;
        SetupDiGetDriverInfoDetailW(Set, &Data, &driver, nullptr, 0, &size);
        if (size < sizeof(SP_DRVINFO_DETAIL_DATA_W))
            size = sizeof(SP_DRVINFO_DETAIL_DATA_W);
        // Kept in units of the structure so that it is aligned as one.
        std::vector<SP_DRVINFO_DETAIL_DATA_W> buffer((size + sizeof(SP_DRVINFO_DETAIL_DATA_W) - 1) /
                                                     sizeof(SP_DRVINFO_DETAIL_DATA_W));
        auto* detail = buffer.data();
        // cbSize names the fixed structure size, not the buffer's capacity.
        detail->cbSize = sizeof(SP_DRVINFO_DETAIL_DATA_W);
        const DWORD capacity = static_cast<DWORD>(buffer.size() * sizeof(SP_DRVINFO_DETAIL_DATA_W));
        if (!SetupDiGetDriverInfoDetailW(Set, &Data, &driver, detail, capacity, nullptr))
            return std::nullopt;
        TDriverNode node;
        // Bounded by the MAX_PATH units of the InfFileName array.
        const std::size_t infLength = wcsnlen(detail->InfFileName, MAX_PATH);
        node.InfFileName = Text(detail->InfFileName, infLength);
        // The ids run from HardwareID to the end of the buffer, which is
        // zeroed beyond them.
        const auto* first = reinterpret_cast<const std::uint8_t*>(detail->HardwareID);
        const auto* end = reinterpret_cast<const std::uint8_t*>(detail) + capacity;
        // The copy therefore ends in zero units beyond the ids, out to the capacity.
        node.HardwareIds.assign(first, end);
        return node;
    }

    HDEVINFO Set;
    SP_DEVINFO_DATA Data;
};

// Owns the SetupAPI device list and destroys it on destruction; copying is deleted so it is
// destroyed once.
class TDeviceSet final : public IDeviceSet {
public:
    explicit TDeviceSet(HDEVINFO set) : Set(set) {}
    ~TDeviceSet() override { SetupDiDestroyDeviceInfoList(Set); }
    TDeviceSet(const TDeviceSet&) = delete;
    TDeviceSet& operator=(const TDeviceSet&) = delete;

    // Zero-based; null once the index passes the last element or enumeration fails.
    std::unique_ptr<IDevice> Device(std::uint32_t index) override
    {
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInfo(Set, index, &data))
            return nullptr;
        return std::make_unique<TDevice>(Set, data);
    }

private:
    HDEVINFO Set;
};

// Closes the service handle unless it is null, so a failed open needs no special path.
class TServiceHandle {
public:
    explicit TServiceHandle(SC_HANDLE handle) : Handle(handle) {}
    ~TServiceHandle()
    {
        if (Handle != nullptr)
            CloseServiceHandle(Handle);
    }
    TServiceHandle(const TServiceHandle&) = delete;
    TServiceHandle& operator=(const TServiceHandle&) = delete;
    SC_HANDLE Get() const { return Handle; }

private:
    SC_HANDLE Handle;
};

// Closes the handle unless it is null.
class THandle {
public:
    explicit THandle(HANDLE handle) : Handle(handle) {}
    ~THandle()
    {
        if (Handle != nullptr)
            CloseHandle(Handle);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return Handle; }

private:
    HANDLE Handle;
};

// The full file name of a module (null: the program), however long.
std::optional<std::wstring> ModuleFileName(HMODULE module)
{
    // Starts at MAX_PATH units and doubles while the name is cut short.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return std::nullopt;
        // GetModuleFileNameW returns the full buffer size when it truncates, so only a shorter
        // length proves the whole name was read.
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        // Growth stops once the buffer reaches MaxCommandLine units.
        if (name.size() >= MaxCommandLine)
            return std::nullopt;
        name.resize(name.size() * 2);
    }
}

// The path below the Windows folder; a value outside the enum gives the empty string.
const wchar_t* FolderBelowWindows(TFolder folder)
{
    switch (folder) {
    case TFolder::Inf: return L"INF";
    case TFolder::InfOther: return L"INF\\OTHER";
    case TFolder::Drivers: return L"SYSTEM32\\DRIVERS";
    }
    return L"";
}

}  // namespace

// Converts from the system ANSI code page. Empty input gives empty text without calling the API,
// input beyond INT_MAX bytes cannot be passed as its int length, and a count of zero units or a
// short second conversion yields nullopt.
std::optional<TText> TWindowsPlatform::Widen(std::string_view text)
{
    if (text.empty())
        return TText();
    if (text.size() > INT_MAX)
        return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (units <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), units) != units)
        return std::nullopt;
    return Text(wide.data(), wide.size());
}

std::unique_ptr<IDeviceSet> TWindowsPlatform::Devices(bool presentOnly)
{
    // Devices of every class, limited to present ones when asked.
    const DWORD flags = DIGCF_ALLCLASSES | (presentOnly ? DIGCF_PRESENT : 0);
    const HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, flags);
    if (set == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::make_unique<TDeviceSet>(set);
}

std::optional<bool> TWindowsPlatform::InstallWithNewDev(const TText& infPath)
{
    const TModule newDev(L"NewDev.dll");
    const auto install = newDev.Proc<decltype(&::DiInstallDriverW)>("DiInstallDriverW");
    if (install == nullptr)
        return std::nullopt;
    const std::wstring path = Wide(infPath);
    // A false return means the call failed; nullopt means the function was not found.
    return install(nullptr, path.c_str(), DIIRFLAG_HOTPATCH, nullptr) != FALSE;
}

bool TWindowsPlatform::CopyOemInf(const TText& infPath)
{
    const std::wstring path = Wide(infPath);
    // Copies the INF into the system's INF store from the location given.
    return SetupCopyOEMInfW(path.c_str(), nullptr, SPOST_PATH, 0, nullptr, 0, nullptr, nullptr) != FALSE;
}

bool TWindowsPlatform::InstallClass(const TText& infPath)
{
    const std::wstring path = Wide(infPath);
    // Forces the class files to be copied and runs without user interface.
    return SetupDiInstallClassExW(nullptr, path.c_str(), DI_FORCECOPY | DI_QUIETINSTALL, nullptr, nullptr, nullptr,
                                  nullptr) != FALSE;
}

// nullopt when SetupUninstallOEMInfW is absent; otherwise the call's result, deleting the INF even
// if devices still use it.
std::optional<bool> TWindowsPlatform::UninstallOemInf(const TText& infFileName)
{
    const TModule setupApi(L"SetupApi.dll");
    const auto uninstall = setupApi.Proc<decltype(&::SetupUninstallOEMInfW)>("SetupUninstallOEMInfW");
    if (uninstall == nullptr)
        return std::nullopt;
    const std::wstring name = Wide(infFileName);
    return uninstall(name.c_str(), SUOI_FORCEDELETE, nullptr) != FALSE;
}

// When the buffer is too small, GetWindowsDirectoryW returns the needed size including the
// terminator, and the second call uses it. A result of 300 resizes to 300 and reads 299 units. A
// zero or still-too-long result gives empty text.
TText TWindowsPlatform::WindowsDirectory()
{
    std::wstring folder(MAX_PATH, L'\0');
    UINT length = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length >= folder.size()) {
        folder.resize(length);
        length = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    }
    folder.resize(length < folder.size() ? length : 0);
    return Text(folder.data(), folder.size());
}

// Builds Windows folder, subfolder and file name, adding a backslash after the Windows folder only
// when it lacks one. A missing file or folder reports NotFound; an unknown Windows folder or any
// other error reports Failed.
TDeleteResult TWindowsPlatform::RemoveFile(TFolder folder, const TText& fileName)
{
    TText windows = WindowsDirectory();
    if (windows.empty())
        return TDeleteResult::Failed;
    std::wstring path = Wide(windows);
    if (path.back() != L'\\')
        path += L'\\';
    path += FolderBelowWindows(folder);
    path += L'\\';
    path += Wide(fileName);
    if (DeleteFileW(path.c_str()))
        return TDeleteResult::Deleted;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TDeleteResult::NotFound
                                                                          : TDeleteResult::Failed;
}

std::optional<TText> TWindowsPlatform::ServiceBinaryPath(const TText& serviceName)
{
    // Only the service's configuration is read: rights beyond that would be
    // refused where the manager or the service grants no more.
    const TServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (manager.Get() == nullptr)
        return std::nullopt;
    const std::wstring name = Wide(serviceName);
    const TServiceHandle service(OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_CONFIG));
    if (service.Get() == nullptr)
        return std::nullopt;
    DWORD size = 0;
    // A size query that succeeds, or fails for another reason than a short buffer, yields nullopt.
    if (QueryServiceConfigW(service.Get(), nullptr, 0, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return std::nullopt;
    // Whole structures keep the buffer aligned for QUERY_SERVICE_CONFIGW, whose string pointers
    // point into this same buffer.
    std::vector<QUERY_SERVICE_CONFIGW> buffer((size + sizeof(QUERY_SERVICE_CONFIGW) - 1) /
                                              sizeof(QUERY_SERVICE_CONFIGW));
    const DWORD capacity = static_cast<DWORD>(buffer.size() * sizeof(QUERY_SERVICE_CONFIGW));
    if (!QueryServiceConfigW(service.Get(), buffer.data(), capacity, &size) || buffer[0].lpBinaryPathName == nullptr)
        return std::nullopt;
    // Copied out before the buffer, which the path points into, is freed.
    return Text(buffer[0].lpBinaryPathName);
}

bool TWindowsPlatform::IsWow64()
{
    const TModule kernel(L"Kernel32.dll");
    const auto isWow64 = kernel.Proc<decltype(&::IsWow64Process)>("IsWow64Process");
    BOOL wow64 = FALSE;
    // False when IsWow64Process is absent or fails, as well as when the process is not under
    // WOW64.
    return isWow64 != nullptr && isWow64(GetCurrentProcess(), &wow64) && wow64;
}

std::optional<TText> TWindowsPlatform::ModuleFolder()
{
    const std::wstring companion = Wide(ModuleName32);
    auto file = ModuleFileName(GetModuleHandleW(companion.c_str()));
    if (!file)
        return std::nullopt;
    // Expands short 8.3 components to long names. The long form is kept only when the second call
    // writes fewer units than it asked room for; otherwise the name as first read stays.
    const DWORD longLength = GetLongPathNameW(file->c_str(), nullptr, 0);
    if (longLength > 0) {
        std::wstring longName(longLength, L'\0');
        const DWORD written = GetLongPathNameW(file->c_str(), longName.data(), longLength);
        if (written > 0 && written < longLength) {
            longName.resize(written);
            file = std::move(longName);
        }
    }
    // The folder is the text before the last backslash, without a trailing separator: C:\A\x.dll
    // gives C:\A. A name with no backslash gives empty text.
    const auto slash = file->rfind(L'\\');
    if (slash == std::wstring::npos)
        return TText();
    return Text(file->data(), slash);
}

// Starts the process without a window or inherited handles, waits without limit and returns its
// exit code. nullopt when it cannot start, the wait fails or the code cannot be read; the THandle
// objects close both handles on every path.
std::optional<std::uint32_t> TWindowsPlatform::RunProcess(const TText& commandLine)
{
    // CreateProcessW may write into the command line.
    std::wstring line = Wide(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info))
        return std::nullopt;
    const THandle process(info.hProcess);
    const THandle thread(info.hThread);
    DWORD exitCode = 0;
    if (WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.Get(), &exitCode))
        return std::nullopt;
    return exitCode;
}

// Takes the text after the last backslash, or the whole name when there is none, and compares it
// ordinally ignoring case. A name that cannot be read counts as not rundll32.
bool HostIsRundll()
{
    const auto file = ModuleFileName(nullptr);
    if (!file)
        return false;
    const auto slash = file->rfind(L'\\');
    const std::wstring name = file->substr(slash == std::wstring::npos ? 0 : slash + 1);
    return CompareStringOrdinal(name.c_str(), -1, L"rundll32.exe", -1, TRUE) == CSTR_EQUAL;
}

}  // namespace wendrik::win
