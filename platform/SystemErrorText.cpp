/*
 * Maps an errno value to a fixed German message through one switch. Related codes share a text
 * (EACCES and EPERM, ENOSPC and EDQUOT, EBUSY and ETXTBSY, EMFILE and ENFILE, ENODEV and ENXIO).
 * Any other number, zero included, gives the generic text with the number filled in.
 */
#include "platform/SystemErrorText.h"

#include <cerrno>

namespace platform {

QString SystemErrorText(int err)
{
    switch (err) {
    case ENOENT: return QStringLiteral("Datei oder Ordner nicht gefunden");
    case EACCES:
    case EPERM: return QStringLiteral("Zugriff verweigert");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("Kein Platz mehr auf dem Datenträger");
    case EROFS: return QStringLiteral("Datenträger ist schreibgeschützt");
    case EIO: return QStringLiteral("Ein-/Ausgabefehler");
    case ENOTDIR: return QStringLiteral("Ein Teil des Pfades ist kein Ordner");
    case EISDIR: return QStringLiteral("Ist ein Ordner");
    case EEXIST: return QStringLiteral("Datei existiert bereits");
    case ENAMETOOLONG: return QStringLiteral("Dateiname zu lang");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("Datei wird verwendet");
    case EMFILE:
    case ENFILE: return QStringLiteral("Zu viele offene Dateien");
    case ENODEV:
    case ENXIO: return QStringLiteral("Gerät nicht vorhanden");
    // Example: an err of 9999 matches no case, so the answer is the generic text followed by 9999.
    default: return QStringLiteral("Systemfehler %1").arg(err);
    }
}

}  // namespace platform
