#pragma once
// The pulse test bench (gx514-bench) as the tests run it: the GX 514 on a
// pseudo-terminal and the emulated oscilloscope on a socket, as a child process
// until the object ends.

#include "testsupport/ChildProcess.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A folder of its own under the temporary folder, removed with its content.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

class TBenchProcess {
public:
    // On a line and socket of its own, with the bench's options (faults, pacing).
    explicit TBenchProcess(const std::vector<std::string>& options = {});
    // On a given line and socket, so that a bench started again after one ended
    // is the same device on the same line. (No default for the options: a
    // braced pair of options is never taken for a line and a socket.)
    TBenchProcess(const std::string& link, const std::string& socket, const std::vector<std::string>& options);

    // The bench has said that its line and socket can be opened.
    bool Ready() const { return !link_.empty(); }
    // The device line (a symbolic link to the pseudo-terminal) and the
    // oscilloscope's socket, as the bench named them.
    const std::string& Link() const { return link_; }
    const std::string& Socket() const { return socket_; }
    // SIGTERM: the exit code, -1 when it did not end on its own in time.
    int Stop() { return process_ ? process_->Stop() : -1; }

private:
    void Start(const std::string& link, const std::string& socket, const std::vector<std::string>& options);

    TTempFolder folder_;
    std::optional<TChildProcess> process_;
    std::string link_, socket_;
};

// The bench program this build made.
std::string BenchProgram();
// The collector voltage of the bench's device under test at a gate voltage, one
// per current, as the bench prints them; empty when it could not tell.
std::vector<double> BenchCharacteristic(double gateVolts, const std::vector<double>& currents);

}  // namespace testsupport
