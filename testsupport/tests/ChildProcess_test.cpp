/*
 * Checks TChildProcess and RunChild against /bin/sh scripts: exit codes, both output channels,
 * environment, signals, time limits, line reading, stopping and killing from another thread. main
 * doubles as the "echo" helper mode: when ChildMode names it, it prints its arguments instead of
 * running the tests, which the helper case relies on.
 */
#include "testsupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <sys/types.h>

using namespace std::chrono_literals;
using testsupport::RunChild;
using testsupport::TChildCommand;
using testsupport::TChildProcess;

namespace {

TChildCommand Shell(const std::string& script)
{
    // Standard error is kept, so it can be compared.
    return {"/bin/sh", {"-c", script}, {}, false};
}

TEST(RunChild, TellsExitCodeOutputAndErrors)
{
    struct Case {
        const char* name;
        TChildCommand command;
        int exitCode;
        std::string output, errors;
    };
    ::setenv("GX_RUNNER_A", "replaced", 1);
    ::setenv("GX_RUNNER_B", "inherited", 1);
    const std::string big(300000, 'a');  // more than a pipe holds, on both channels
    const Case cases[] = {
        {"exit code and both channels", Shell("echo out; echo err >&2; exit 3"), 3, "out\n", "err\n"},
        {"environment set over this one's",
         {"/bin/sh", {"-c", "echo \"$GX_RUNNER_A,$GX_RUNNER_B\""}, {{"GX_RUNNER_A", "set"}}, false},
         0,
         "set,inherited\n",
         ""},
        {"output larger than the pipes",
         Shell("head -c 300000 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero | tr '\\0' a >&2"), 0, big, big},
        {"ended by a signal", Shell("echo before; kill -9 $$"), -1, "before\n", ""},
        {"program that does not exist", {"/nonexistent/program", {}, {}, false}, -1, "", ""},
        {"a name looked up in PATH", {"printf", {"%s|%s", "a b", "c"}, {}, false}, 0, "a b|c", ""},
        {"this program as a helper", testsupport::Helper("echo", {"a b", "c"}), 0, "echo:a b|c\n", ""},
    };
    // Each case runs its own child to its end within 20 s.
    for (const Case& c : cases) {
        const auto result = RunChild(c.command, 20s);
        EXPECT_EQ(result.ExitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.Output, c.output) << c.name;
        EXPECT_EQ(result.Errors, c.errors) << c.name;
    }
}

TEST(RunChild, KillsAChildThatOutlivesTheLimit)
{
    // exec makes sleep the child itself, so the kill at the 2 s limit ends the writer; the line it
    // printed is still kept.
    const auto result = RunChild(Shell("echo started; exec sleep 600"), 2s);
    EXPECT_EQ(result.ExitCode, -1);
    EXPECT_EQ(result.Output, "started\n");
}

TEST(ChildProcess, ReadsLinesAsTheyComeAndKeepsTheRest)
{
    // exec cat holds the child open until its standard input ends.
    TChildProcess child(Shell("echo one; echo two; printf three; exec cat"));
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.ReadLine(20s), "one");
    EXPECT_EQ(child.ReadLine(20s), "two");
    // The two ReadLine calls took "one\n" and "two\n" out, so exactly "three" is left.
    EXPECT_TRUE(child.WaitForOutput([](const std::string& out) { return out == "three"; }, 20s));
    EXPECT_EQ(child.ReadLine(50ms), std::nullopt) << "a line without its end";
    EXPECT_EQ(child.Wait(50ms), std::nullopt) << "cat waits for its input";
    EXPECT_TRUE(child.Running());
    // cat sees its input end and exits 0.
    child.CloseInput();
    EXPECT_EQ(child.Wait(20s), 0);
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.Output(), "three");
    // The output ended with the reaping, and "three" has no line end.
    EXPECT_EQ(child.ReadLine(20s), std::nullopt) << "the output has ended";
}

// The end of the child is its end, whatever a process it started does with the
// pipes it inherited.
TEST(ChildProcess, StopsAChildWhoseOwnChildHoldsItsOutput)
{
    // The background sleep inherits the pipes; echo $! prints its process number for the cleanup
    // below.
    TChildProcess child(Shell("sleep 600 & echo $!; wait"));
    const auto grandchild = child.ReadLine(20s);
    ASSERT_TRUE(grandchild.has_value());
    // The shell is reaped although sleep still holds stdout; -1 because SIGTERM ended it.
    EXPECT_EQ(child.Stop(), -1) << "ended by SIGTERM";
    EXPECT_FALSE(child.Running());
    ::kill(static_cast<pid_t>(std::stol(*grandchild)), SIGKILL);
}

TEST(ChildProcess, StopKillsAChildThatIgnoresTheRequestAndTellsANormalEnd)
{
    {
        // The ignored TERM stays ignored in the exec'd sleep, so only SIGKILL after 200 ms ends
        // it.
        TChildProcess child(Shell("trap '' TERM; echo ready; exec sleep 600"));
        ASSERT_EQ(child.ReadLine(20s), "ready");
        EXPECT_EQ(child.Stop(200ms), -1);
        EXPECT_FALSE(child.Running());
    }
    {
        TChildProcess child(Shell("trap 'exit 7' TERM; echo ready; while :; do sleep 0.01; done"));
        ASSERT_EQ(child.ReadLine(20s), "ready");
        EXPECT_EQ(child.Stop(), 7);
        // Already reaped: no signal is sent and Wait returns the kept status at once.
        EXPECT_EQ(child.Stop(), 7) << "once ended, it stays so";
    }
}

TEST(ChildProcess, KilledFromAnotherThreadWhileWaitedFor)
{
    TChildProcess child(Shell("echo ready; exec sleep 600"));
    ASSERT_EQ(child.ReadLine(20s), "ready");
    // Kill and Wait both wait on changed_; the reader's reaping wakes both.
    std::thread killer([&] { child.Kill(); });
    // -1 because SIGKILL, not an exit, ended it.
    EXPECT_EQ(child.Wait(20s), -1);
    killer.join();
    EXPECT_FALSE(child.Running());
}

}  // namespace

int main(int argc, char** argv)
{
    // The helper mode: prints its arguments.
    if (testsupport::ChildMode() == "echo") {
        // Arguments follow "echo:" joined by '|', so "a b" and "c" print "echo:a b|c".
        std::string line = "echo:";
        for (int i = 1; i < argc; ++i)
            line += (i > 1 ? "|" : "") + std::string(argv[i]);
        std::printf("%s\n", line.c_str());
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
