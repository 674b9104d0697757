#include "applib/UpdateScript.h"

#include "platform/MemIniFile.h"

#include <QFileInfo>

namespace zv {

namespace {

using platform::TrimBlanks;

bool StartsWithWord(const QString& line, QLatin1String word)
{
    return line.startsWith(word, Qt::CaseInsensitive);
}

// The argument of a command: what follows the word and one further character, trimmed.
QString CommandRest(const QString& line, QLatin1String word)
{
    return TrimBlanks(line.mid(word.size() + 1));
}

// "//" opens a comment at the start of the line or after a blank; elsewhere it
// is part of the value, as in a network folder "Datapath=//nas/messdaten".
qsizetype CommentStart(const QString& line)
{
    for (qsizetype at = line.indexOf(QLatin1String("//")); at >= 0; at = line.indexOf(QLatin1String("//"), at + 1)) {
        if (at == 0 || line[at - 1].unicode() <= 0x20)
            return at;
    }
    return -1;
}

void DeleteKeyCommand(const QString& rest, platform::TMemIniFile& ini)
{
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    if (comma <= 0)
        return;
    ini.DeleteKey(TrimBlanks(rest.left(comma)), TrimBlanks(rest.mid(comma + 1)));
}

void RenameKeyCommand(const QString& rest, platform::TMemIniFile& ini)
{
    const qsizetype first = rest.indexOf(QLatin1Char(','));
    if (first <= 0)
        return;
    const QString tail = rest.mid(first + 1);
    const qsizetype second = tail.indexOf(QLatin1Char(','));
    if (second <= 0)
        return;
    const QString section = TrimBlanks(rest.left(first));
    const QString oldKey = TrimBlanks(tail.left(second));
    const QString newKey = TrimBlanks(tail.mid(second + 1));
    // Without a value to carry over, or a name to carry it to, the command
    // would only destroy: an existing new key would be emptied, the old one lost.
    if (newKey.isEmpty() || !ini.ValueExists(section, oldKey))
        return;
    const QString value = ini.ReadString(section, oldKey, QString());
    ini.DeleteKey(section, oldKey);
    ini.WriteString(section, newKey, value);
}

}  // namespace

void RunUpdateScript(const QStringList& lines, platform::TMemIniFile& ini)
{
    static const QLatin1String kDelSection("DEL_SECTION");
    static const QLatin1String kDelKey("DEL_KEY");
    static const QLatin1String kRenKey("REN_KEY");

    QString section;
    for (const QString& raw : lines) {
        QString line = TrimBlanks(raw);
        if (line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype comment = CommentStart(line);
        if (comment >= 0)
            line = TrimBlanks(line.left(comment));
        if (line.isEmpty())
            continue;

        if (StartsWithWord(line, kDelSection)) {
            ini.EraseSection(CommandRest(line, kDelSection));
        } else if (StartsWithWord(line, kDelKey)) {
            DeleteKeyCommand(CommandRest(line, kDelKey), ini);
        } else if (StartsWithWord(line, kRenKey)) {
            RenameKeyCommand(CommandRest(line, kRenKey), ini);
        } else if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            section = close < 0 ? QString() : TrimBlanks(line.mid(1, close - 1));
        } else {
            // Trimmed as the settings file itself is read: "Language = 1031"
            // sets Language, not a second key "Language " that nothing reads.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString key = eq > 0 ? TrimBlanks(line.left(eq)) : QString();
            if (!key.isEmpty() && !section.isEmpty())
                ini.WriteString(section, key, TrimBlanks(line.mid(eq + 1)));
        }
    }
}

QString FreeUpdateArchiveName(const QString& archiveFolder)
{
    // Bounded so that a folder we cannot list properly never hangs the settings access.
    constexpr int kLastNumber = 99999;
    for (int n = 1; n <= kLastNumber; ++n) {
        const QString name = archiveFolder + QStringLiteral("/Update_") +
                             QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + QStringLiteral(".INI");
        if (!QFileInfo::exists(name))
            return name;
    }
    return QString();
}

}  // namespace zv
