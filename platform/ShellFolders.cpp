#include "platform/ShellFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

namespace {

QString Clean(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

QString User(QStandardPaths::StandardLocation location)
{
    return Clean(QStandardPaths::writableLocation(location));
}

// The first system-wide entry of a location: the list starts with the user's
// own folder, the system folders follow.
QString FirstSystem(QStandardPaths::StandardLocation location)
{
    const QStringList all = QStandardPaths::standardLocations(location);
    const QString user = User(location);
    for (const QString& candidate : all) {
        const QString p = Clean(candidate);
        if (p != user)
            return p;
    }
    return {};
}

QString Join(const QString& folder, const char* sub)
{
    return folder.isEmpty() ? QString() : folder + u'/' + QLatin1String(sub);
}

}  // namespace

QString ShellFolder(int csidl)
{
    using SP = QStandardPaths;
    switch (csidl) {
    case 0:   // desktop
    case 16:  // desktop directory
        return User(SP::DesktopLocation);
    case 2:   // programs
    case 11:  // start menu
        return User(SP::ApplicationsLocation);
    case 5:  // personal
        return User(SP::DocumentsLocation);
    case 7:  // startup
        return Join(User(SP::GenericConfigLocation), "autostart");
    case 20:  // fonts
        return User(SP::FontsLocation);
    case 22:  // common start menu
    case 23:  // common programs
        return FirstSystem(SP::ApplicationsLocation);
    case 24:  // common startup
        return Join(FirstSystem(SP::GenericConfigLocation), "autostart");
    case 26:  // application data
        return User(SP::GenericDataLocation);
    case 32:  // internet cache
        return User(SP::GenericCacheLocation);
    case 35:  // common application data
        return FirstSystem(SP::GenericDataLocation);
    case 40:  // profile
        return User(SP::HomeLocation);
    default:  // favorites, recent, send to, nethood, templates, printhood, cookies, history, ...
        return {};
    }
}

QString WindowsFolder()
{
    return {};
}

QString WindowsSystemFolder()
{
    return {};
}

QString TempFolder()
{
    return Clean(QDir::tempPath());
}

QString ProgramFilesFolder()
{
    return QStringLiteral("/opt");
}

QString CommonFilesFolder()
{
    return {};
}

}  // namespace platform
