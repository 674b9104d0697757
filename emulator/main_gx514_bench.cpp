// gx514-bench: the GX 514 pulse test device on a pseudo-terminal and the
// emulated oscilloscope wired to it, until SIGINT or SIGTERM. Prints
// "READY <link> <socket>" once both can be opened.

#include "emulator/BenchOptions.h"
#include "emulator/Gx514Bench.h"

#include <signal.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    using namespace qv7emu;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = ParseBenchOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "gx514-bench: %s\n%s", error.c_str(), BenchUsage);
        return 2;
    }
    if (options->PrintCharacteristic) {
        const TIgbtModel model(options->Model);
        for (const double current : options->PrintCharacteristic->Currents)
            std::printf("%g %.6f\n", current, model.Vce(options->PrintCharacteristic->GateVolts, current));
        return 0;
    }

    // The signals are taken by sigwait below; every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        TGx514Bench bench(*options);
        std::printf("READY %s %s\n", bench.Line().Link().c_str(), bench.Scope().Path().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gx514-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
