#pragma once
// What the library writes to its log (standard error) while an object of this
// class lives, for a test to read back.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace qv7 {

class TCapturedLog {
public:
    TCapturedLog()
    {
        std::fflush(stderr);
        char name[] = "/tmp/qv7-log-XXXXXX";
        file_ = ::mkstemp(name);
        if (file_ >= 0) {
            ::unlink(name);
            saved_ = ::dup(STDERR_FILENO);
            ::dup2(file_, STDERR_FILENO);
        }
    }
    ~TCapturedLog() { Restore(); }
    TCapturedLog(const TCapturedLog&) = delete;
    TCapturedLog& operator=(const TCapturedLog&) = delete;

    // Everything written so far; standard error is the test's own again.
    std::string Text()
    {
        Restore();
        std::string text;
        if (file_ < 0)
            return text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(file_, buffer, sizeof buffer, at);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
        return text;
    }

private:
    void Restore()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

    int file_ = -1;
    int saved_ = -1;
};

}  // namespace qv7
