#pragma once
// Where the translation engine reports what it passed over (keys it could not
// apply, files it could not open or save): the daily log when the library has
// one, otherwise Qt's warning channel.

#include <QString>

#if __has_include("zvlib_Logging.h")
#include "zvlib_Logging.h"
#define ZV_POLYGLOT_HAS_DAILY_LOG 1
#else
#include <QtGlobal>
#endif

namespace zv {

inline void PolyglotLog(const QString& message)
{
#ifdef ZV_POLYGLOT_HAS_DAILY_LOG
    WriteLog(QStringLiteral("Translate"), message);
#else
    qWarning("Translate: %s", qUtf8Printable(message));
#endif
}

} // namespace zv
