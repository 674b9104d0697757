// A simulated Windows for the installer's tests: a device tree with each
// device's properties, driver list and driver key, the service manager's
// binary paths, what NewDev and SetupAPI offer, and a temporary folder that
// stands for the Windows folder, in which files are really created and
// deleted. Every call the installer makes is logged in order.

#pragma once

#include "driversetup/Platform.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wendrik::sim {

// A REG_MULTI_SZ as Windows stores it: each entry terminated, one more
// terminator at the end.
TBytes MultiSz(std::initializer_list<std::u16string_view> entries);
// The UTF-16 units of the text, without any terminator.
TBytes Unterminated(std::u16string_view text);
// A REG_SZ: the text and its terminator.
TBytes RegSz(std::u16string_view text);
std::string Utf8(std::u16string_view text);

struct TSimDevice {
    bool Present = true;
    std::optional<TBytes> HardwareIds;
    std::optional<TBytes> Service;
    // nullopt: the driver list cannot be built. Drivers of the INF folder
    // are offered only while their INF is there.
    std::optional<std::vector<TDriverNode>> CompatibleDrivers = std::vector<TDriverNode>{};
    // The values of the device's driver key, by name; nullopt: no driver key.
    std::optional<std::vector<std::pair<TText, TBytes>>> DriverKey = std::vector<std::pair<TText, TBytes>>{};
    bool DriverKeyDeleteFails = false;
    bool RemoveFails = false;

    // What the installer did to it.
    bool DriverKeyDeleted = false;
    bool Removed = false;
};

class TSimulatedPlatform final : public IPlatform {
public:
    TSimulatedPlatform();
    ~TSimulatedPlatform() override;
    TSimulatedPlatform(const TSimulatedPlatform&) = delete;
    TSimulatedPlatform& operator=(const TSimulatedPlatform&) = delete;

    // ---- the machine, set up by the test
    std::vector<TSimDevice> DeviceTree;
    bool DeviceSetFails = false;
    // Service name (any case) -> binary path; a missing service cannot be opened.
    std::map<TText, TText> Services;
    bool HasDiInstallDriverW = true;
    bool DiInstallDriverWSucceeds = true;
    bool CopyOemInfSucceeds = true;
    bool InstallClassSucceeds = true;
    bool HasDiUninstallDevice = true;
    bool HasUninstallOemInf = true;
    bool UninstallOemInfSucceeds = true;
    bool Wow64 = false;
    std::optional<TText> LibraryFolder = TText(u"C:\\Program Files (x86)\\Molvaner");
    // The process the relay starts: its command line in, its exit code out,
    // nullopt when it cannot be started.
    std::function<std::optional<std::uint32_t>(const TText&)> Child;

    // ---- files below the folder that stands for the Windows folder
    std::filesystem::path Path(TFolder folder, std::u16string_view name = {}) const;
    void PutFile(TFolder folder, std::u16string_view name) const;
    bool Exists(TFolder folder, std::u16string_view name) const;
    // Puts a folder with content where the file would be, so that deleting it fails.
    void MakeUndeletable(TFolder folder, std::u16string_view name) const;

    // ---- what the installer asked, in order
    std::vector<std::string> Calls;

    // IPlatform
    std::optional<TText> Widen(std::string_view text) override;
    std::unique_ptr<IDeviceSet> Devices(bool presentOnly) override;
    std::optional<bool> InstallWithNewDev(const TText& infPath) override;
    bool CopyOemInf(const TText& infPath) override;
    bool InstallClass(const TText& infPath) override;
    std::optional<bool> UninstallOemInf(const TText& infFileName) override;
    TText WindowsDirectory() override;
    TDeleteResult RemoveFile(TFolder folder, const TText& fileName) override;
    std::optional<TText> ServiceBinaryPath(const TText& serviceName) override;
    bool IsWow64() override;
    std::optional<TText> ModuleFolder() override;
    std::optional<std::uint32_t> RunProcess(const TText& commandLine) override;

    // The name Windows reports for its folder.
    static constexpr std::u16string_view WindowsFolderName = u"C:\\Windows";

private:
    // The file in the folder whose name matches ignoring case, as Windows finds it.
    std::optional<std::filesystem::path> Find(TFolder folder, std::u16string_view name) const;

    std::filesystem::path Root;
};

}  // namespace wendrik::sim
