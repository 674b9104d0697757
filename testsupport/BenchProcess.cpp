/*
 * Runs the bench program as a child in a temporary folder of its own and learns its device line
 * and oscilloscope socket from the first line the bench prints. TTempFolder makes a unique folder
 * with mkdtemp and removes it with all its content at destruction. TBenchProcess derives its
 * default line and socket names from that folder, then Start launches the child and waits for the
 * READY line. BenchCharacteristic runs the bench once in a printing mode and parses its output.
 */
#include "testsupport/BenchProcess.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace testsupport {

// No folder is no test: every path a test builds would start at the root.
TTempFolder::TTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "gx-test-XXXXXX").string();
    // mkdtemp rewrites the six X in the buffer it is given, so pattern itself becomes the new
    // folder's path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed: " + pattern);
    path_ = pattern;
}

TTempFolder::~TTempFolder()
{
    std::error_code ignored;
    // The error_code overload keeps removal failures from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

TBenchProcess::TBenchProcess(const std::vector<std::string>& options)
{
    // Serial ports are locked by the link's file name: one of its own per bench,
    // named after the folder, which is unique.
    const std::string unique = folder_.Path().filename().string();
    // The link name takes what follows the folder name's last '-', the six characters mkdtemp
    // chose: a folder "gx-test-a1B2c3" gives "gx514-a1B2c3". process_ is declared after folder_,
    // so the child is stopped before the folder is removed.
    Start(folder_.File("gx514-" + unique.substr(unique.rfind('-') + 1)), folder_.File("qv7.sock"), options);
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
    // Exactly three words with READY first; an extra word also leaves the bench not ready. The
    // bench's own names are kept, not the ones passed in.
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
    // Stops at the first word that is not a number or at the end of the output.
    while (lines >> current >> vce)
        volts.push_back(vce);
    // Missing or extra lines count as the bench not being able to tell.
    if (volts.size() != currents.size())
        return {};
    return volts;
}

}  // namespace testsupport
