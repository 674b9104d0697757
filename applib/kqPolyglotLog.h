#pragma once
// Where the translation engine reports what it passed over: keys it could not
// apply, files it could not open or save.

#include "applib/zvlib_Logging.h"

#include <QString>

namespace zv {

inline void PolyglotLog(const QString& message)
{
    WriteLog(QStringLiteral("Translate"), message);
}

}  // namespace zv
