#pragma once
// The update script: a small command file that edits the settings file the
// next time any setting is accessed.

#include <QString>
#include <QStringList>

namespace platform {
class TMemIniFile;
}

namespace zv {

// Runs the script's lines in order on the settings object (it does not save it).
// Sections, keys, values and command arguments are trimmed as the settings file
// is when it loads; "//" opens a comment only at the start of a line or after
// a blank, so "//nas/..." values survive; REN_KEY of a missing key, or to an
// empty name, changes nothing.
void RunUpdateScript(const QStringList& lines, platform::TMemIniFile& ini);

// The first free archive name Update_001.INI, Update_002.INI, ... in folder
// `archiveFolder`. Past 999 the number simply grows (Update_1000.INI), so a
// full archive never blocks the search. Empty when no name is free at all.
QString FreeUpdateArchiveName(const QString& archiveFolder);

}  // namespace zv
