// The five exports of Wendrik64.dll. No C++ exception leaves this unit.

#include "driversetup/Installer.h"
#include "driversetup/win/WindowsPlatform.h"

#include <windows.h>

namespace {

wendrik::TInstaller& Installer()
{
    static wendrik::win::TWindowsPlatform platform;
    static wendrik::TInstaller installer(platform);
    return installer;
}

template <typename F>
unsigned char Guarded(F&& f) noexcept
{
    try {
        return f(Installer()) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// rundll32 drops the answer of the entry it calls, so when it is the host,
// the answer leaves as the process's exit code, which the relay reads.
unsigned char Relayed(unsigned char answer) noexcept
{
    bool rundll = false;
    try {
        rundll = wendrik::win::HostIsRundll();
    } catch (...) {
    }
    if (rundll)
        ExitProcess(wendrik::RelayExitCode(answer != 0));
    return answer;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

unsigned char WINAPI QN_DetectInstrument(const char* hardwareIdFragment)
{
    return Guarded([&](wendrik::TInstaller& i) { return i.DetectInstrument(hardwareIdFragment); });
}

unsigned char WINAPI QN_InstallDriver(const char* infPath)
{
    return Guarded([&](wendrik::TInstaller& i) { return i.InstallDriver(infPath); });
}

unsigned char WINAPI QN_UninstallDriver(const char* hardwareIdFragment)
{
    return Guarded([&](wendrik::TInstaller& i) { return i.UninstallDriver(hardwareIdFragment); });
}

unsigned char WINAPI QN_InstallDriverRD(HWND, HINSTANCE, LPSTR commandLine, int)
{
    return Relayed(QN_InstallDriver(commandLine));
}

unsigned char WINAPI QN_UninstallDriverRD(HWND, HINSTANCE, LPSTR commandLine, int)
{
    return Relayed(QN_UninstallDriver(commandLine));
}

}  // extern "C"
