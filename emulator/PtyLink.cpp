/*
 * Creates a raw-mode pseudo-terminal pair, publishes the terminal side's path under a symbolic
 * link, and unlinks it on destruction; any setup failure throws with the system error text.
 */
#include "emulator/PtyLink.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qv7emu {

namespace {

// Reads errno, so it must follow the failing call directly, or errno must be set first.
[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

TPtyLink::TPtyLink(std::string link) : link_(std::move(link))
{
    master_.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    // grantpt and unlockpt must succeed before the terminal side can be opened below.
    if (!master_ || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0 ||
        ::fcntl(master_.Get(), F_SETFL, ::fcntl(master_.Get(), F_GETFL) | O_NONBLOCK) != 0)
        Fail("pseudo-terminal");
    char name[128];
    if (::ptsname_r(master_.Get(), name, sizeof name) != 0)
        Fail("ptsname");
    device_ = name;
    terminal_.Reset(::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal_)
        Fail("open " + device_);
    // Raw from the start: no echo of what the device writes, no line editing,
    // no CR/LF translation, whatever a program sets later.
    termios t{};
    if (::tcgetattr(terminal_.Get(), &t) != 0)
        Fail("tcgetattr");
    ::cfmakeraw(&t);
    if (::tcsetattr(terminal_.Get(), TCSANOW, &t) != 0)
        Fail("tcsetattr");
    struct stat st {};
    // lstat examines the link itself rather than its target, so a dangling link is replaced too.
    if (::lstat(link_.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            errno = EEXIST;
            Fail(link_);
        }
        ::unlink(link_.c_str());
    }
    if (::symlink(device_.c_str(), link_.c_str()) != 0)
        Fail("symlink " + link_);
}

TPtyLink::~TPtyLink()
{
    ::unlink(link_.c_str());
}

}  // namespace qv7emu
