#include "UpdateScript.h"

#include "MemIniFile.h"

#include <QFileInfo>

namespace zv {

namespace {

bool StartsWithWord(const QString& line, QLatin1String word)
{
    return line.startsWith(word, Qt::CaseInsensitive);
}

// The argument of a command: what follows the word and one further character, trimmed.
QString CommandRest(const QString& line, QLatin1String word)
{
    return line.mid(word.size() + 1).trimmed();
}

void DeleteKeyCommand(const QString& rest, platform::TMemIniFile& ini)
{
    const int comma = rest.indexOf(QLatin1Char(','));
    if (comma <= 0)
        return;
    ini.DeleteKey(rest.left(comma), rest.mid(comma + 1).trimmed());
}

void RenameKeyCommand(const QString& rest, platform::TMemIniFile& ini)
{
    const int first = rest.indexOf(QLatin1Char(','));
    if (first <= 0)
        return;
    const QString tail = rest.mid(first + 1);
    const int second = tail.indexOf(QLatin1Char(','));
    if (second <= 0)
        return;
    const QString section = rest.left(first).trimmed();
    const QString oldKey = tail.left(second).trimmed();
    const QString newKey = tail.mid(second + 1).trimmed();
    const QString value = ini.ReadString(section, oldKey, QString());
    ini.DeleteKey(section, oldKey);
    ini.WriteString(section, newKey, value);
}

} // namespace

void RunUpdateScript(const QStringList& lines, platform::TMemIniFile& ini)
{
    static const QLatin1String kDelSection("DEL_SECTION");
    static const QLatin1String kDelKey("DEL_KEY");
    static const QLatin1String kRenKey("REN_KEY");

    QString section;
    for (const QString& raw : lines) {
        QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1String("//")))
            continue;
        const int comment = line.indexOf(QLatin1String("//"));
        if (comment >= 0)
            line.truncate(comment);

        if (StartsWithWord(line, kDelSection)) {
            ini.EraseSection(CommandRest(line, kDelSection));
        } else if (StartsWithWord(line, kDelKey)) {
            DeleteKeyCommand(CommandRest(line, kDelKey), ini);
        } else if (StartsWithWord(line, kRenKey)) {
            RenameKeyCommand(CommandRest(line, kRenKey), ini);
        } else if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            section = close < 0 ? QString() : line.mid(1, close - 1);
        } else {
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && !section.isEmpty())
                ini.WriteString(section, line.left(eq), line.mid(eq + 1));
        }
    }
}

QString FreeUpdateArchiveName(const QString& archiveFolder)
{
    // Bounded so that a folder we cannot list properly never hangs the settings access.
    constexpr int kLastNumber = 99999;
    for (int n = 1; n <= kLastNumber; ++n) {
        const QString name = archiveFolder + QStringLiteral("/Update_")
                             + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + QStringLiteral(".INI");
        if (!QFileInfo::exists(name))
            return name;
    }
    return QString();
}

} // namespace zv
