#pragma once
// Settings access: read-or-create readers and the writers of the settings file.
// Section names are upper-cased; keys keep the caller's spelling. Every call
// first runs a pending update script; failures to write are swallowed.

#include <QString>

namespace platform {
class TMemIniFile;
}

namespace zv {

// A window rectangle as the settings file stores it: left, top, right, bottom.
struct TBounds {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TBounds&) const = default;
};

QString ReadSettingString(const QString& section, const QString& key, const QString& def);
// With createFolder, the folder is made with its parents when the value is an
// absolute local path (never below the current folder, never on the network).
QString ReadSettingPath(const QString& section, const QString& key, const QString& def, bool createFolder);
QString ReadSettingStringExpanded(const QString& section, const QString& key, const QString& def);
int ReadSettingInt(const QString& section, const QString& key, int def);
bool ReadSettingBool(const QString& section, const QString& key, bool def);
double ReadSettingFloat(const QString& section, const QString& key, double def);

// The integer and float readers for a number the program can only use inside
// [minimum, maximum]: a stored number beyond a bound (a float that is no
// number: the default) reads as that bound, so no later conversion overflows.
// The file keeps what it holds; the registry gets the value returned.
int ReadSettingIntInRange(const QString& section, const QString& key, int def, int minimum, int maximum);
double ReadSettingFloatInRange(const QString& section, const QString& key, double def, double minimum, double maximum);

bool WriteSettingString(const QString& section, const QString& key, const QString& value);
bool WriteSettingInt(const QString& section, const QString& key, int value);
bool WriteSettingBool(const QString& section, const QString& key, bool value);
bool WriteSettingFloat(const QString& section, const QString& key, int decimals, double value);

// Stored bounds of a form (section Forms, key <form identifier>.bounds). A
// missing or degenerate rectangle gives `current` back, so no window opens at
// zero size. Each stored coordinate is kept within +-MaxScreenCoordinate.
inline constexpr int MaxScreenCoordinate = 32767;  // what X11 and Windows can place a window at
TBounds ReadFormBounds(const QString& formName, const TBounds& current);
bool WriteFormBounds(const QString& formName, const TBounds& bounds);
TBounds ReadBoundsSetting(const QString& section, const QString& key, const TBounds& current);
void WriteBoundsSetting(const QString& section, const QString& key, const TBounds& bounds);

// Text and integer rules on any INI object, without update script and registry.
QString ReadIniStringDefault(platform::TMemIniFile* ini, const QString& section, const QString& key,
                             const QString& def);
int ReadIniIntDefault(platform::TMemIniFile* ini, const QString& section, const QString& key, int def);

// Parses an integer as the settings file writes it (decimal; "$" or "0x" hex accepted).
bool ParseSettingInt(const QString& text, int& value);

}  // namespace zv
