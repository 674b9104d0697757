#pragma once
// Command line of gx514-bench.

#include "emulator/EmulatorOptions.h"
#include "emulator/Gx514Device.h"
#include "emulator/IgbtModel.h"

#include <optional>
#include <string>
#include <vector>

namespace qv7emu {

struct TCharacteristicRequest {
    double GateVolts = 0;
    std::vector<double> Currents;
};

struct TBenchOptions {
    std::string Tty;
    TEmulatorOptions Scope;  // its SocketPath is the --qv7-socket
    TIgbtParameters Model;
    TGx514Faults Faults;
    // --fail-fetch N: every read of the oscilloscope's sample data after the
    // first N fails, as a cable that broke does.
    std::optional<int> FailFetchAfterReads;
    // --print-characteristic: print and exit; nothing else is required then.
    std::optional<TCharacteristicRequest> PrintCharacteristic;
};

// Nothing, with the reason in error, when the arguments are not usable.
std::optional<TBenchOptions> ParseBenchOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const BenchUsage;

}  // namespace qv7emu
