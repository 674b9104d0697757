#pragma once
// A pseudo-terminal pair for serial-port tests: the code under test opens the
// slave by its name, the test talks through the master.

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

class PseudoTerminal {
public:
    PseudoTerminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        if (const char* name = ::ptsname(master_))
            slaveName_ = QString::fromLocal8Bit(name);
    }
    ~PseudoTerminal()
    {
        if (master_ >= 0)
            ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Valid() const { return master_ >= 0 && !slaveName_.isEmpty(); }
    QString SlaveName() const { return slaveName_; }

    bool Write(const QByteArray& bytes) const
    {
        return ::write(master_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // What the slave side has sent, waiting at most `timeoutMs` for the first byte.
    QByteArray Read(int timeoutMs) const
    {
        QByteArray out;
        pollfd p{master_, POLLIN, 0};
        while (::poll(&p, 1, out.isEmpty() ? timeoutMs : 0) > 0 && (p.revents & POLLIN)) {
            char buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }

    // The line settings of the slave side (a pair shares one set).
    bool Settings(termios& t) const { return ::tcgetattr(master_, &t) == 0; }

private:
    int master_ = -1;
    QString slaveName_;
};
