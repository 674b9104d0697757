#include "testsupport/BenchProcess.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <unistd.h>

namespace testsupport {

TTempFolder::TTempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/gx-test-XXXXXX";
    if (::mkdtemp(pattern.data()))
        path_ = pattern;
}

TTempFolder::~TTempFolder()
{
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

TBenchProcess::TBenchProcess(const std::vector<std::string>& options)
{
    // Serial ports are locked by the link's file name: one of its own per bench,
    // named after the folder, which is unique.
    const std::string& folder = folder_.Path();
    Start(folder + "/gx514-" + folder.substr(folder.rfind('-') + 1), folder + "/qv7.sock", options);
}

TBenchProcess::TBenchProcess(const std::string& link, const std::string& socket,
                             const std::vector<std::string>& options)
{
    Start(link, socket, options);
}

void TBenchProcess::Start(const std::string& link, const std::string& socket, const std::vector<std::string>& options)
{
    TChildCommand command{BenchProgram(), {"--tty", link, "--qv7-socket", socket}, {}, true};
    command.Arguments.insert(command.Arguments.end(), options.begin(), options.end());
    process_.emplace(std::move(command));
    // "READY <link> <socket>"
    std::istringstream words(process_->ReadLine(std::chrono::seconds(20)).value_or(""));
    std::string ready, readyLink, readySocket, more;
    if (words >> ready >> readyLink >> readySocket && !(words >> more) && ready == "READY") {
        link_ = readyLink;
        socket_ = readySocket;
    }
}

std::string BenchProgram()
{
    return GX_TEST_BENCH_PROGRAM;
}

std::vector<double> BenchCharacteristic(double gateVolts, const std::vector<double>& currents)
{
    std::ostringstream list;
    for (std::size_t i = 0; i < currents.size(); ++i)
        list << (i ? "," : "") << currents[i];
    std::ostringstream gate;
    gate << gateVolts;
    const TChildResult printed = RunChild(
        {BenchProgram(), {"--print-characteristic", gate.str(), list.str()}, {}, true}, std::chrono::seconds(10));
    if (printed.ExitCode != 0)
        return {};
    // One "<current> <voltage>" line per current.
    std::istringstream lines(printed.Output);
    std::vector<double> volts;
    double current = 0, vce = 0;
    while (lines >> current >> vce)
        volts.push_back(vce);
    if (volts.size() != currents.size())
        return {};
    return volts;
}

}  // namespace testsupport
