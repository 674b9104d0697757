// qv7-emulator: serves one emulated oscilloscope on a Unix-domain socket until
// SIGINT or SIGTERM. Prints "READY <path>" once the device can be opened.

#include "emulator/EmulatorOptions.h"
#include "emulator/EmulatorServer.h"

#include <signal.h>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    using namespace qv7emu;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = ParseEmulatorOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "qv7-emulator: %s\n%s", error.c_str(), EmulatorUsage);
        return 2;
    }

    // The signals are taken by sigwait below; every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        auto device = std::make_shared<TQv7Device>(BuildEepromContent(options->Eeprom), options->Device);
        TEmulatorServer server(device, options->SocketPath);
        std::printf("READY %s\n", server.Path().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv7-emulator: %s\n", e.what());
        return 1;
    }
    return 0;
}
