/*
 * Starts a child with posix_spawnp over pipes for its standard channels and keeps a reader thread
 * that gathers its output and reaps it. The constructor makes the pipes, spawns, keeps the
 * parent's ends and starts Read last. ReadLine, WaitForOutput, Wait and Kill block on changed_,
 * which Read notifies after each chunk and at the end; out_, err_, outEnded_, reaped_ and status_
 * are shared under lock_. reaped_ is set only by MarkEnded after waitpid, and Stop and Kill signal
 * only while it is false. The destructor stops the child and joins the thread before closing
 * descriptors.
 */
#include "testsupport/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// Setting fd to -1 makes a second close, or one of a never-opened descriptor, do nothing.
void CloseDescriptor(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// This process's environment with the command's variables set over it.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& set)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // An entry without '=' gives npos to substr, so the whole entry is taken as its name.
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // A variable named in set drops the inherited entry of that name: inherited GX=a with set
        // {GX, b} leaves only GX=b.
        for (const auto& [n, v] : set)
            replaced = replaced || n == name;
        if (!replaced)
            env.push_back(entry);
    }
    for (const auto& [n, v] : set)
        env.push_back(n + '=' + v);
    return env;
}

// The pointers point into strings, which must outlive the array unchanged; the trailing null ends
// the list as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

std::string SelfPath()
{
    std::string path(4096, '\0');
    // readlink writes no terminating null; on failure n is -1 and the path comes back empty.
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    path.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return path;
}

}  // namespace

TChildProcess::TChildProcess(TChildCommand command)
{
    // Every slot starts at -1, so the cleanup below can close whichever subset was made.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec: no other child inherits this one's pipes and holds them open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        (!command.ForwardErrors && ::pipe2(err, O_CLOEXEC) != 0)) {
        // After a failed pipe nothing is started: pid_ stays -1, so Started is false and Wait,
        // Stop and Kill return early.
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]})
            CloseDescriptor(*fd);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe ends become stdin, stdout and stderr; dup2 clears close-on-exec on
    // these copies, so they survive exec while the originals close.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (!command.ForwardErrors)
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // A child starts with the signals as a fresh program has them, whatever this
    // thread blocks or ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int s : {SIGPIPE, SIGTERM, SIGINT, SIGCHLD})
        sigaddset(&defaults, s);
    // An empty mask unblocks every signal; SETSIGDEF resets these four to their defaults, because
    // an ignored disposition would otherwise be inherited across exec.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // argv[0] is the program as given.
    std::vector<std::string> args{command.Program};
    args.insert(args.end(), command.Arguments.begin(), command.Arguments.end());
    std::vector<std::string> env = ChildEnvironment(command.Environment);
    pid_t pid = -1;
    // The pointer arrays are temporaries that live until the end of this full expression, so they
    // stay valid during the call.
    const int spawned = ::posix_spawnp(&pid, command.Program.c_str(), &actions, &attributes, Pointers(args).data(),
                                       Pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child-side ends are closed here: a copy of out[1] left open in this process would keep
    // the pipe from ever reaching its end.
    CloseDescriptor(in[0]);
    CloseDescriptor(out[1]);
    CloseDescriptor(err[1]);
    // This process keeps the write end of stdin and the read ends of the outputs; errors_ stays -1
    // when errors are forwarded.
    input_ = in[1];
    output_ = out[0];
    errors_ = err[0];
    if (spawned != 0) {
        CloseDescriptor(input_);
        CloseDescriptor(output_);
        CloseDescriptor(errors_);
        return;
    }
    pid_ = pid;
    // pidfd_open may fail and leave -1, in which case Read falls back to polling every 10 ms.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // The thread starts only after every member it reads has been set.
    reader_ = std::thread([this] { Read(); });
}

TChildProcess::~TChildProcess()
{
    // Stop makes the child end so that Read returns and the join can finish; the descriptors are
    // closed only after the join, as Read still uses them.
    Stop();
    if (reader_.joinable())
        reader_.join();
    CloseDescriptor(input_);
    CloseDescriptor(output_);
    CloseDescriptor(errors_);
    CloseDescriptor(pidfd_);
}

void TChildProcess::Read()
{
    char buffer[65536];
    // Appends what one read gives; false at the pipe's end.
    const auto take = [&](int fd, std::string& into) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read counts as more to come; zero bytes (writer closed) or another error
        // ends that pipe.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
        if (n <= 0)
            return false;
        std::lock_guard<std::mutex> g(lock_);
        into.append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
        return true;
    };
    // Ended pipes are set to -1 in these copies; poll ignores negative descriptors, so they are
    // not polled again.
    int out = output_, err = errors_;
    for (;;) {
        // Without a process descriptor (an old kernel) the end is looked for now and then.
        pollfd fds[3] = {{pidfd_, POLLIN, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}};
        // With a process descriptor poll can wait without a limit, as that descriptor becomes
        // readable when the child exits.
        if (::poll(fds, 3, pidfd_ >= 0 ? -1 : 10) < 0 && errno != EINTR)
            break;
        // At the pipe's end revents carries POLLHUP and take reads zero bytes; outEnded_ then lets
        // ReadLine and WaitForOutput stop waiting.
        if (out >= 0 && fds[1].revents && !take(out, out_)) {
            out = -1;
            std::lock_guard<std::mutex> g(lock_);
            outEnded_ = true;
            changed_.notify_all();
        }
        if (err >= 0 && fds[2].revents && !take(err, err_))
            err = -1;
        // With a process descriptor waitpid is tried only once it reports the exit; without one,
        // every 10 ms wakeup tries it.
        if (pidfd_ >= 0 && !fds[0].revents)
            continue;
        // Reaped under the lock, so that Kill never signals a number that may
        // already belong to another process.
        std::lock_guard<std::mutex> g(lock_);
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        // Zero means the child is still running.
        if (ended == 0 || (ended < 0 && errno == EINTR))
            continue;
        // What the child wrote is in the pipes now; taken without waiting for
        // their ends, which a process it started may still hold open.
        for (const auto& [fd, into] : {std::pair{out, &out_}, std::pair{err, &err_}}) {
            if (fd < 0)
                continue;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                into->append(buffer, static_cast<std::size_t>(n));
            }
        }
        MarkEnded(status);
        return;
    }
    // poll failed: nothing more can be read; the end is waited for blocking.
    int status = 0;
    // Retried until waitpid is not interrupted.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> g(lock_);
    MarkEnded(status);
}

void TChildProcess::MarkEnded(int status)
{
    status_ = status;
    reaped_ = true;
    // Set also here, so line readers give up even while a grandchild keeps stdout open.
    outEnded_ = true;
    changed_.notify_all();
}

bool TChildProcess::Running() const
{
    std::lock_guard<std::mutex> g(lock_);
    return Started() && !reaped_;
}

std::optional<std::string> TChildProcess::ReadLine(Millis limit)
{
    std::unique_lock<std::mutex> g(lock_);
    // Returns at once when a whole line is kept or the output has ended; "one\ntwo\nthree" yields
    // "one" and keeps "two\nthree". A final partial line stays kept.
    changed_.wait_for(g, limit, [&] { return out_.find('\n') != std::string::npos || outEnded_; });
    const std::size_t end = out_.find('\n');
    if (end == std::string::npos)
        return std::nullopt;
    std::string line = out_.substr(0, end);
    out_.erase(0, end + 1);
    return line;
}

bool TChildProcess::WaitForOutput(const std::function<bool(const std::string&)>& condition, Millis limit)
{
    std::unique_lock<std::mutex> g(lock_);
    // condition runs under lock_, so it must not call this object's locking methods; the final
    // test tells a met condition from an ended output.
    return changed_.wait_for(g, limit, [&] { return condition(out_) || outEnded_; }) && condition(out_);
}

void TChildProcess::CloseInput()
{
    CloseDescriptor(input_);
}

int TChildProcess::ExitCodeLocked() const
{
    // A child ended by a signal did not exit, so it reads as -1.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::optional<int> TChildProcess::Wait(Millis limit)
{
    // A child that never started reads as ended with -1, not as still running.
    if (!Started())
        return -1;
    std::unique_lock<std::mutex> g(lock_);
    if (!changed_.wait_for(g, limit, [&] { return reaped_; }))
        return std::nullopt;
    return ExitCodeLocked();
}

int TChildProcess::Stop(Millis grace)
{
    if (!Started())
        return -1;
    {
        std::lock_guard<std::mutex> g(lock_);
        // No signal once reaped: the number may belong to another process by then.
        if (!reaped_)
            ::kill(pid_, SIGTERM);
    }
    // Wait locks again itself, so the block above releases the lock first.
    if (const auto code = Wait(grace))
        return *code;
    // Kill waits for the reaping, so Stop returns only once the child is gone.
    Kill();
    return -1;
}

void TChildProcess::Kill()
{
    if (!Started())
        return;
    std::unique_lock<std::mutex> g(lock_);
    // Only while not reaped: the number may belong to another process after that.
    if (!reaped_)
        ::kill(pid_, SIGKILL);
    // Waits without a limit for Read to reap the child.
    changed_.wait(g, [&] { return reaped_; });
}

std::string TChildProcess::Output() const
{
    std::lock_guard<std::mutex> g(lock_);
    return out_;
}

std::string TChildProcess::Errors() const
{
    std::lock_guard<std::mutex> g(lock_);
    return err_;
}

TChildResult RunChild(TChildCommand command, Millis limit)
{
    // The child is stopped by its destructor on return; after a Kill it is already reaped and no
    // signal is sent.
    TChildProcess child(std::move(command));
    TChildResult result;
    const std::optional<int> code = child.Wait(limit);
    // Killed at the limit, so Output and Errors hold everything it wrote; ExitCode is then -1.
    if (!code)
        child.Kill();
    result.ExitCode = code.value_or(-1);
    result.Output = child.Output();
    result.Errors = child.Errors();
    return result;
}

std::string ChildMode()
{
    // Unset and set to empty both give an empty mode.
    const char* mode = std::getenv(ChildModeVariable);
    return mode ? mode : "";
}

TChildCommand ThisProgram(std::vector<std::string> arguments,
                          std::vector<std::pair<std::string, std::string>> environment)
{
    // /proc/self/exe names the running test binary; standard error is kept rather than forwarded.
    return {SelfPath(), std::move(arguments), std::move(environment), false};
}

TChildCommand Helper(const std::string& mode, std::vector<std::string> arguments,
                     std::vector<std::pair<std::string, std::string>> environment)
{
    // The mode travels in the environment, so the arguments reach the helper unchanged.
    environment.emplace_back(ChildModeVariable, mode);
    return ThisProgram(std::move(arguments), std::move(environment));
}

}  // namespace testsupport
