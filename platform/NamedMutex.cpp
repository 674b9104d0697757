#include "platform/NamedMutex.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// The runtime folder is the user's own, so that (as with a session's named
// mutex) another user can neither block ours nor own the file we need.
// Without XDG_RUNTIME_DIR, Qt's private per-user runtime folder stands in;
// only when there is none either, the shared temp folder with the user id
// in the file name.
QString LockFile(const QString& sanitisedName)
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir(runtime).exists())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + u'/' + sanitisedName + QStringLiteral(".lock");
    return QDir::tempPath() + u'/' + sanitisedName + QStringLiteral(".%1.lock").arg(::getuid());
}

}  // namespace

QString TNamedMutex::SanitisedName(const QString& name)
{
    QString out = name;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '.' || u == '-';
        if (!ok)
            c = u'_';
    }
    return out;
}

TNamedMutex::TNamedMutex(const QString& name)
{
    if (name.isEmpty())
        return;
    path_ = LockFile(SanitisedName(name));
    const QByteArray native = QFile::encodeName(path_);
    do {
        fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        const int err = errno;
        throw std::runtime_error(QStringLiteral("Cannot open lock file %1 (%2)")
                                     .arg(path_, QString::fromLocal8Bit(std::strerror(err)))
                                     .toStdString());
    }
    int rc;
    do {
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return;
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) {
        alreadyExists_ = true;
        return;
    }
    throw std::runtime_error(
        QStringLiteral("Cannot lock %1 (%2)").arg(path_, QString::fromLocal8Bit(std::strerror(err))).toStdString());
}

TNamedMutex::~TNamedMutex()
{
    // The file stays: removing it while another starter has it open but not
    // yet locked would let two copies lock two different files.
    if (fd_ >= 0)
        ::close(fd_);
}

bool TNamedMutex::AlreadyExists() const
{
    return alreadyExists_;
}

bool TNamedMutex::Owned() const
{
    return fd_ >= 0;
}

QString TNamedMutex::LockFilePath() const
{
    return path_;
}

}  // namespace platform
