#pragma once
// Windows special folders by their CSIDL number, mapped to what a Linux desktop
// offers (QStandardPaths, XDG). Paths use '/' and have no trailing slash; a
// folder Linux has no counterpart for is the empty text.
//
//  CSIDL  Windows folder              here
//   0     desktop                     QStandardPaths::DesktopLocation
//   2     programs (start menu)       QStandardPaths::ApplicationsLocation (user)
//   5     personal (documents)        QStandardPaths::DocumentsLocation
//   6     favorites                   empty
//   7     startup                     <user config>/autostart (XDG autostart)
//   8     recent                      empty
//   9     send to                     empty
//  11     start menu                  QStandardPaths::ApplicationsLocation (user)
//  16     desktop directory           QStandardPaths::DesktopLocation
//  19     nethood                     empty
//  20     fonts                       QStandardPaths::FontsLocation
//  21     templates                   empty
//  22     common start menu           first system ApplicationsLocation (e.g. /usr/local/share/applications)
//  23     common programs             same as 22
//  24     common startup              first system config folder + /autostart (e.g. /etc/xdg/autostart)
//  25     common desktop directory    empty
//  26     application data            QStandardPaths::GenericDataLocation (~/.local/share)
//  27     printhood                   empty
//  31     common favorites            empty
//  32     internet cache              QStandardPaths::GenericCacheLocation (~/.cache)
//  33     cookies                     empty
//  34     history                     empty
//  35     common application data     first system GenericDataLocation (e.g. /usr/local/share)
//  40     profile                     QStandardPaths::HomeLocation
//  any other number                   empty
//
// WindowsFolder(), WindowsSystemFolder(), CommonFilesFolder(): empty (Linux has
// no such folders). ProgramFilesFolder(): "/opt", the place for add-on
// programs. TempFolder(): QDir::tempPath().

#include <QString>

namespace platform {

QString ShellFolder(int csidl);
QString WindowsFolder();
QString WindowsSystemFolder();
QString TempFolder();
QString ProgramFilesFolder();
QString CommonFilesFolder();

}  // namespace platform
