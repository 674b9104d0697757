/*
 * Reads and writes settings in the open settings object, creating missing keys from their defaults
 * and registering every value read under its upper-cased section. Each reader goes through
 * ReadSetting, which runs a pending update script and takes the stored text or the default's text.
 * A per-type lambda then chooses the value and whether to write it back, and SetVar registers the
 * result. Writes to the shared settings object go through SaveSettings so that a settings batch
 * can hold back the save; other INI objects save at once. Write failures are caught and dropped.
 */
#include "applib/ZVLIB_INI.h"

#include "applib/VariableRegistry.h"
#include "applib/ZVInit.h"
#include "applib/ZVLIB_STR.h"
#include "platform/MemIniFile.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zv {

namespace {

// The stored text of a key, or nothing when the key is missing or no settings object is open.
std::optional<QString> StoredText(platform::TMemIniFile& ini, const QString& section, const QString& key)
{
    if (!ini.ValueExists(section, key))
        return std::nullopt;
    return ini.ReadString(section, key, QString());
}

// The address comparison tells the shared settings object apart from an INI object handed to the
// ReadIni*Default functions.
void WriteAndSave(platform::TMemIniFile& ini, const QString& section, const QString& key, const QString& text)
{
    try {
        ini.WriteString(section, key, text);
        if (&ini == SettingsIni.get())
            SaveSettings();  // held back inside a settings batch
        else
            ini.UpdateFile();
    } catch (...) {
        // settings access never reports an error; the file keeps its old content
    }
}

// Common frame of every reader: upper-cased section, update script, stored
// text or the default's text, write-back decided by `decide`, registration.
template <typename T, typename Decide>
T ReadSetting(const QString& sectionIn, const QString& key, const QString& defaultText, const T& def, Decide&& decide)
{
    // Upper-casing here means "path" and "PATH" name the same section in the file and in the
    // registry.
    const QString section = sectionIn.toUpper();
    ApplyIniUpdates();
    T value = def;
    // With no settings object the default is returned and still registered.
    if (SettingsIni) {
        const QString text = StoredText(*SettingsIni, section, key).value_or(defaultText);
        QString writeBack;
        bool doWrite = false;
        value = decide(text, writeBack, doWrite);
        if (doWrite)
            WriteAndSave(*SettingsIni, section, key, writeBack);
    }
    SetVar(section, key, QVariant::fromValue(value));
    return value;
}

QString ReadStringLike(const QString& section, const QString& key, const QString& def, bool expand, bool isPath)
{
    // Write-back happens when the final value equals the default ignoring case, so a missing key,
    // which reads as the default, gets created; a stored value that differs is left as it is. Path
    // values have backslashes turned into slashes before $ variables are expanded.
    return ReadSetting<QString>(section, key, def, def, [&](const QString& text, QString& writeBack, bool& doWrite) {
        QString value = text;
        if (isPath)
            value.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (expand)
            value = ExpandPathVars(value);
        doWrite = !value.isEmpty() && QString::compare(value, def, Qt::CaseInsensitive) == 0;
        writeBack = value;
        return value;
    });
}

bool Save(const QString& sectionIn, const QString& key, const QString& text)
{
    const QString section = sectionIn.toUpper();
    ApplyIniUpdates();
    if (SettingsIni)
        WriteAndSave(*SettingsIni, section, key, text);
    return true;
}

QString BoundsText(const TBounds& b)
{
    return QStringLiteral("%1,%2,%3,%4").arg(b.Left).arg(b.Top).arg(b.Right).arg(b.Bottom);
}

}  // namespace

// Examples: "$1F" gives 31, "0x10" gives 16, " 42 " gives 42; "1.5" fails and leaves value
// unchanged.
bool ParseSettingInt(const QString& textIn, int& value)
{
    const QString text = textIn.trimmed();
    bool ok = false;
    int v = 0;
    if (text.startsWith(QLatin1Char('$')))
        v = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = text.mid(2).toInt(&ok, 16);
    else
        v = text.toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

QString ReadSettingString(const QString& section, const QString& key, const QString& def)
{
    return ReadStringLike(section, key, def, false, false);
}

QString ReadSettingPath(const QString& section, const QString& key, const QString& def, bool createFolder)
{
    const QString value = ReadStringLike(section, key, def, true, true);
    if (createFolder && IsLocalFolderPath(value))
        QDir().mkpath(value);
    return value;
}

QString ReadSettingStringExpanded(const QString& section, const QString& key, const QString& def)
{
    return ReadStringLike(section, key, def, true, false);
}

int ReadSettingInt(const QString& section, const QString& key, int def)
{
    const QString defText = QString::number(def);
    return ReadSetting<int>(section, key, defText, def, [&](const QString& text, QString& writeBack, bool& doWrite) {
        int value = def;
        const bool isInt = ParseSettingInt(text, value);
        // Example with default 4: a missing key reads "4" and is written back; "abc" is no
        // integer, so "4" is written and 4 returned; "7" returns 7 with no write.
        const QString stored = isInt ? text : defText;  // a text that is no integer is repaired
        doWrite = stored == defText;
        writeBack = defText;
        return isInt ? value : def;
    });
}

bool ReadSettingBool(const QString& section, const QString& key, bool def)
{
    const QString defText = BoolToWord(def);
    return ReadSetting<bool>(section, key, defText, def, [&](const QString& text, QString& writeBack, bool& doWrite) {
        // Only a text equal to the default's word is written back, which covers a missing key; the
        // value is whatever StrToBoolWords makes of the text.
        doWrite = text == defText;
        writeBack = defText;
        return StrToBoolWords(text);
    });
}

double ReadSettingFloat(const QString& section, const QString& key, double def)
{
    const QString defText = FloatToStrGeneral(def);
    return ReadSetting<double>(section, key, defText, def, [&](const QString& text, QString& writeBack, bool& doWrite) {
        double value = def;
        // A text that does not parse gives the default, but only the default's exact text is
        // written back, so the unparsable text stays in the file.
        if (!StrToFloatLoose(text, value))
            value = def;
        doWrite = text == defText;
        writeBack = defText;
        return value;
    });
}

int ReadSettingIntInRange(const QString& section, const QString& key, int def, int minimum, int maximum)
{
    // ReadSettingInt has already registered the unclamped number; this SetVar replaces it.
    // Example: stored 500 with range 0..100 returns 100 and the file keeps 500.
    const int value = std::clamp(ReadSettingInt(section, key, def), minimum, maximum);
    SetVar(section.toUpper(), key, QVariant::fromValue(value));
    return value;
}

double ReadSettingFloatInRange(const QString& section, const QString& key, double def, double minimum, double maximum)
{
    const double read = ReadSettingFloat(section, key, def);
    // NaN would pass through std::clamp unchanged, so it is turned into the default first.
    const double value = std::clamp(std::isnan(read) ? def : read, minimum, maximum);
    SetVar(section.toUpper(), key, QVariant::fromValue(value));
    return value;
}

bool WriteSettingString(const QString& section, const QString& key, const QString& value)
{
    return Save(section, key, value);
}

bool WriteSettingInt(const QString& section, const QString& key, int value)
{
    return Save(section, key, QString::number(value));
}

bool WriteSettingBool(const QString& section, const QString& key, bool value)
{
    return Save(section, key, BoolToWord(value));
}

bool WriteSettingFloat(const QString& section, const QString& key, int decimals, double value)
{
    return Save(section, key, FloatToStrDec(value, decimals));
}

TBounds ReadBoundsSetting(const QString& section, const QString& key, const TBounds& current)
{
    // The default "0,0,0,0" has zero width, so a missing key gives current back.
    const QString text = ReadSettingString(section, key, QStringLiteral("0,0,0,0"));
    // Within screen coordinates, so that width and height cannot overflow.
    const auto field = [&](int n) {
        return std::clamp(ExtractCommaInt(text, n), -MaxScreenCoordinate, MaxScreenCoordinate);
    };
    TBounds b;
    b.Left = field(1);
    b.Top = field(2);
    b.Right = field(3);
    b.Bottom = field(4);
    // Example: "10,20,810,620" gives 800 by 600 and is used; "100,0,50,300" has negative width and
    // gives current.
    if (b.Width() <= 0 || b.Height() <= 0)
        return current;
    return b;
}

void WriteBoundsSetting(const QString& section, const QString& key, const TBounds& bounds)
{
    WriteSettingString(section, key, BoundsText(bounds));
}

TBounds ReadFormBounds(const QString& formName, const TBounds& current)
{
    return ReadBoundsSetting(QStringLiteral("Forms"), TextToIdent(formName) + QStringLiteral(".bounds"), current);
}

bool WriteFormBounds(const QString& formName, const TBounds& bounds)
{
    WriteBoundsSetting(QStringLiteral("Forms"), TextToIdent(formName) + QStringLiteral(".bounds"), bounds);
    return true;
}

QString ReadIniStringDefault(platform::TMemIniFile* ini, const QString& section, const QString& key, const QString& def)
{
    if (!ini)
        return def;
    // Unlike the settings readers, the stored text is trimmed before it is compared and returned,
    // and nothing is registered.
    const QString text = StoredText(*ini, section, key).value_or(def).trimmed();
    if (!text.isEmpty() && QString::compare(text, def, Qt::CaseInsensitive) == 0)
        WriteAndSave(*ini, section, key, text);
    return text;
}

int ReadIniIntDefault(platform::TMemIniFile* ini, const QString& section, const QString& key, int def)
{
    if (!ini)
        return def;
    const QString defText = QString::number(def);
    const QString text = StoredText(*ini, section, key).value_or(defText);
    int value = def;
    const bool isInt = ParseSettingInt(text, value);
    // Writes the default text both for a missing key and for a stored text that is no integer.
    if (!isInt || text == defText)
        WriteAndSave(*ini, section, key, defText);
    return isInt ? value : def;
}

}  // namespace zv
