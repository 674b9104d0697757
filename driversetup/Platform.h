// What the installer asks of the operating system. The Windows backend answers
// through SetupAPI, NewDev, the registry and the service manager; the
// simulated backend answers from a device tree held in memory, so that the
// installer's decisions can be checked on any machine.
//
// Texts are UTF-16, as Windows keeps them. Data read from devices and from
// the registry arrives as the raw bytes the system handed over: the installer
// decides what they mean and does not trust them to be terminated.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendrik {

using TText = std::u16string;
using TBytes = std::vector<std::uint8_t>;

// The folders the installer deletes files in, below the Windows folder.
enum class TFolder {
    Inf,       // INF
    InfOther,  // INF\OTHER
    Drivers,   // SYSTEM32\DRIVERS
};

enum class TDeleteResult { Deleted, NotFound, Failed };

enum class TDeviceProperty { HardwareId, Service };

// One driver of a device's compatible-driver list.
struct TDriverNode {
    TText InfFileName;   // full path, as the driver list reports it
    TBytes HardwareIds;  // the driver's hardware and compatible ids, a multi-string
};

class IRegistryKey {
public:
    virtual ~IRegistryKey() = default;
    // The data of the value of exactly this name (names ignore case, as the
    // registry's do); nullopt when there is no such value.
    virtual std::optional<TBytes> Value(const TText& name) = 0;
};

class IDevice {
public:
    virtual ~IDevice() = default;
    virtual std::optional<TBytes> Property(TDeviceProperty property) = 0;
    // nullopt when the list cannot be built; drivers whose details cannot be
    // read are left out.
    virtual std::optional<std::vector<TDriverNode>> CompatibleDrivers() = 0;
    // The device's driver key, opened for reading values; null when it cannot
    // be opened.
    virtual std::unique_ptr<IRegistryKey> OpenDriverKey() = 0;
    virtual bool DeleteDriverKey() = 0;
    // nullopt when the system has no DiUninstallDevice.
    virtual std::optional<bool> DiUninstallDevice() = 0;
    virtual bool RemoveWithClassInstaller() = 0;
};

class IDeviceSet {
public:
    virtual ~IDeviceSet() = default;
    // The device at this index; null past the end of the set.
    virtual std::unique_ptr<IDevice> Device(std::uint32_t index) = 0;
};

class IPlatform {
public:
    virtual ~IPlatform() = default;

    // The caller's 8-bit text in UTF-16, converted with the system code page;
    // nullopt when it cannot be converted.
    virtual std::optional<TText> Widen(std::string_view text) = 0;

    // Devices of all classes, only those present or all the system knows;
    // null when the set cannot be built.
    virtual std::unique_ptr<IDeviceSet> Devices(bool presentOnly) = 0;

    // nullopt when the system has no DiInstallDriverW.
    virtual std::optional<bool> InstallWithNewDev(const TText& infPath) = 0;
    virtual bool CopyOemInf(const TText& infPath) = 0;
    virtual bool InstallClass(const TText& infPath) = 0;
    // nullopt when the system has no SetupUninstallOEMInfW.
    virtual std::optional<bool> UninstallOemInf(const TText& infFileName) = 0;

    // The Windows folder as the system names it (drive letter, backslashes).
    virtual TText WindowsDirectory() = 0;
    virtual TDeleteResult RemoveFile(TFolder folder, const TText& fileName) = 0;
    // The binary path of a service's configuration; nullopt when the service
    // manager, the service or its configuration cannot be reached.
    virtual std::optional<TText> ServiceBinaryPath(const TText& serviceName) = 0;

    // True only for a 32-bit process on 64-bit Windows.
    virtual bool IsWow64() = 0;
    // The folder of the 32-bit companion library when it is loaded, else the
    // folder of the program; nullopt when neither can be found.
    virtual std::optional<TText> ModuleFolder() = 0;
    // Runs the command line without a window and waits for it to end;
    // nullopt when it cannot be started, else its exit code.
    virtual std::optional<std::uint32_t> RunProcess(const TText& commandLine) = 0;
};

}  // namespace wendrik
