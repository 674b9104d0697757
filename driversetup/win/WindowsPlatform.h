// The installer's platform on Windows: SetupAPI, NewDev, the registry, the
// service control manager and CreateProcessW. Functions that older systems
// lack (NewDev's DiInstallDriverW and DiUninstallDevice, SetupAPI's
// SetupUninstallOEMInfW, IsWow64Process) are looked up at run time.

#pragma once

#include "driversetup/Platform.h"

namespace wendrik::win {

class TWindowsPlatform final : public IPlatform {
public:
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
};

// True when the program of this process is rundll32.exe.
bool HostIsRundll();

}  // namespace wendrik::win
