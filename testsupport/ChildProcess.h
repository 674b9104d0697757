#pragma once
// The one way the tests start a process of their own: an emulator, the bench, a
// system tool, or this test program again as a helper. Plain POSIX, so that the
// tests of every library use it, those without Qt too.
//
// A thread per child reads its output as it comes, so a child never blocks on a
// full pipe while the test does something else, and reaps it the moment it ends.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace testsupport {

using Millis = std::chrono::milliseconds;

// What to start.
struct TChildCommand {
    std::string Program;  // a path, or a name looked up in PATH
    std::vector<std::string> Arguments;
    // Set in the child's environment over this process's own.
    std::vector<std::pair<std::string, std::string>> Environment;
    // Standard error goes to this process's own (the test log) instead of being kept.
    bool ForwardErrors = false;
};

// A started child, ended (SIGTERM, then SIGKILL) when the object ends.
class TChildProcess {
public:
    explicit TChildProcess(TChildCommand command);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Running() const;

    // The next whole line of standard output without its line end, taken out of
    // the output kept; nothing when the limit passes or the output ends first.
    std::optional<std::string> ReadLine(Millis limit);
    // Whether `condition` holds on the output kept, within the limit.
    bool WaitForOutput(const std::function<bool(const std::string&)>& condition, Millis limit);
    // Ends the child's standard input.
    void CloseInput();

    // The exit code once the child has ended (-1 when a signal ended it);
    // nothing when the limit passes first, and the child runs on.
    std::optional<int> Wait(Millis limit);
    // SIGTERM, then SIGKILL after `grace`: the exit code, -1 when it did not end
    // on its own in time.
    int Stop(Millis grace = std::chrono::seconds(10));
    // SIGKILL; the child is gone (its descriptors closed) when this returns.
    // Callable from any thread.
    void Kill();

    // Standard output not taken by ReadLine, and standard error (empty when forwarded).
    std::string Output() const;
    std::string Errors() const;

private:
    void Read();
    int ExitCodeLocked() const;
    // Under the lock: the child is reaped and nothing more comes from it.
    void MarkEnded(int status);

    pid_t pid_ = -1;
    int input_ = -1, output_ = -1, errors_ = -1, pidfd_ = -1;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::string out_, err_;
    bool outEnded_ = false;
    bool reaped_ = false;
    int status_ = 0;
    // Last: it reads the members above from its start.
    std::thread reader_;
};

// What a child left when it ended.
struct TChildResult {
    int ExitCode = -1;  // -1: not started, ended by a signal, or killed at the limit
    std::string Output, Errors;
};

// Runs a child to its end, killed when the limit passes.
TChildResult RunChild(TChildCommand command, Millis limit = std::chrono::seconds(20));

// This test program again, with arguments of its own (a test filter, say).
TChildCommand ThisProgram(std::vector<std::string> arguments = {},
                          std::vector<std::pair<std::string, std::string>> environment = {});
// This test program again as a helper process, in one of the modes its main()
// dispatches on (the tests that need a fresh process or a second one).
inline constexpr const char* ChildModeVariable = "GX_TEST_CHILD_MODE";
// The helper mode this process runs in; empty in the test program itself.
std::string ChildMode();
TChildCommand Helper(const std::string& mode, std::vector<std::string> arguments = {},
                     std::vector<std::pair<std::string, std::string>> environment = {});

}  // namespace testsupport
