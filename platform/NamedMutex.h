#pragma once
// Single-instance lock standing in for a named mutex: an exclusive flock() on a
// lock file "<name>.lock" in $XDG_RUNTIME_DIR, or "<name>.<uid>.lock" in the
// temp folder when that variable is unset or empty. The name is sanitised: every character outside
// [A-Za-z0-9_.-] becomes '_'. Each object opens the file anew, so a second
// object in the same process conflicts with the first just as another process
// does. The lock lasts for the object's life; the kernel drops it when the
// process ends in any way, so a crashed copy never blocks the next start.
// An empty name gives an unnamed lock that never conflicts.

#include <QString>

namespace platform {

class TNamedMutex {
public:
    // Throws std::runtime_error when the lock file cannot be opened.
    explicit TNamedMutex(const QString& name);
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    // True when another holder (process or object) had the lock, so this
    // object holds nothing.
    bool AlreadyExists() const;
    // True when this object holds the lock.
    bool Owned() const;
    // The lock file's full name (empty for an unnamed lock).
    QString LockFilePath() const;

    // The sanitised form of a name, as used for the lock file.
    static QString SanitisedName(const QString& name);

private:
    int fd_ = -1;
    bool alreadyExists_ = false;
    QString path_;
};

}  // namespace platform
