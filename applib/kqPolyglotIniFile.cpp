#include "applib/kqPolyglotIniFile.h"

#include "applib/kqPolyglotLog.h"
#include "platform/MessageBox.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <stdexcept>

namespace zv {

namespace {

// The counterpart of the read-only attribute: no write permission for the
// owner, or none for us.
bool IsReadOnly(const QFileInfo& info)
{
    return !info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner);
}

enum class Verdict { Text, NotText, LineTooLong };

// Language files are 8-bit text (UTF-8 or a Windows code page), as a text
// editor writes them.
Verdict Examine(const QByteArray& bytes)
{
    if (!platform::IsEightBitText(bytes))
        return Verdict::NotText;
    qsizetype lineLength = 0;
    for (const char ch : bytes) {
        if (ch == '\r' || ch == '\n') {
            lineLength = 0;
            continue;
        }
        if (++lineLength > kMaxLanguageLineBytes)
            return Verdict::LineTooLong;
    }
    return Verdict::Text;
}

[[noreturn]] void Refuse(const QString& what, const QString& fileName)
{
    throw EkqFileRefused((what + QDir::toNativeSeparators(fileName)).toStdString());
}

}  // namespace

TkqINIFile::TkqINIFile(const QString& fileName, int codePage)
    : fileName_(fileName), ini_(QString(), codePage), codePage_(codePage)
{
    Load();
}

void TkqINIFile::Load()
{
    const QFileInfo info(fileName_);
    if (fileName_.isEmpty() || !info.exists())
        return;
    const QString tooLarge = QStringLiteral("Sprachdatei zu groß (über 1 MB), nicht verwendet: ");
    const QString unreadable = QStringLiteral("Sprachdatei nicht lesbar: ");
    if (info.size() > kMaxLanguageFileBytes)
        Refuse(tooLarge, fileName_);
    QFile file(fileName_);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        Refuse(unreadable, fileName_);
    // Bounded, should it grow while it is read.
    QByteArray bytes = file.read(kMaxLanguageFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        Refuse(unreadable, fileName_);
    if (bytes.size() > kMaxLanguageFileBytes)
        Refuse(tooLarge, fileName_);
    switch (Examine(bytes)) {
    case Verdict::NotText: Refuse(QStringLiteral("Sprachdatei ist keine Textdatei, nicht verwendet: "), fileName_);
    case Verdict::LineTooLong:
        Refuse(QStringLiteral("Sprachdatei mit zu langer Zeile (über 4 KB), nicht verwendet: "), fileName_);
    case Verdict::Text: break;
    }
    // Each form of the content lives only as long as the next one needs it:
    // the bytes, the decoded text and its lines are gone once the entries are made.
    QStringList lines;
    {
        QString text = platform::DecodeText(bytes, codePage_);
        bytes = QByteArray();
        lines = platform::SplitTextLines(text);
    }
    ini_.SetStrings(lines);
}

TkqINIFile::~TkqINIFile()
{
    try {
        SaveOnClose();
    } catch (const std::exception& e) {
        PolyglotLog(QStringLiteral("Language file not saved: ") + QString::fromStdString(e.what()));
    } catch (...) {
        PolyglotLog(QStringLiteral("Language file not saved: ") + FileName());
    }
}

void TkqINIFile::SaveOnClose()
{
    const QFileInfo info(FileName());
    if (info.exists()) {
        if (!modified_)
            return;
        if (IsReadOnly(info)) {
            platform::ShowMessageBox(platform::MsgKind::Plain,
                                     QStringLiteral("File \"") + FileName() + QStringLiteral("\" is read-only"));
            return;
        }
        UpdateFile();
        return;
    }
    if (ini_.ReadSections().isEmpty())
        return;
    QFile created(FileName());
    if (!created.open(QIODevice::WriteOnly))
        return;
    created.close();
    UpdateFile();
}

QString TkqINIFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    return ini_.ReadString(section, key, def);
}

QStringList TkqINIFile::ReadSection(const QString& section) const
{
    return ini_.ReadSection(section);
}

QStringList TkqINIFile::ReadSections() const
{
    return ini_.ReadSections();
}

std::vector<std::pair<QString, QString>> TkqINIFile::ReadSectionEntries(const QString& section) const
{
    std::vector<std::pair<QString, QString>> entries;
    const QStringList lines = ini_.ReadSectionValues(section);
    entries.reserve(size_t(lines.size()));
    QHash<QString, QString> firstValue;  // lower-cased key -> value of its first line
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;  // a line without "=" names no key
        const QString key = line.left(eq);
        // A key repeated in the section reads the value of its first line, as a lookup does.
        const auto it = firstValue.constFind(key.toLower());
        const QString value = it != firstValue.constEnd() ? *it : line.mid(eq + 1);
        if (it == firstValue.constEnd())
            firstValue.insert(key.toLower(), value);
        entries.emplace_back(key, value);
    }
    return entries;
}

void TkqINIFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    ini_.WriteString(section, key, value);
    modified_ = true;
}

void TkqINIFile::EraseSection(const QString& section)
{
    ini_.EraseSection(section);
    modified_ = true;
}

void TkqINIFile::DeleteKey(const QString& section, const QString& key)
{
    ini_.DeleteKey(section, key);
    modified_ = true;
}

void TkqINIFile::UpdateFile()
{
    platform::WriteTextFileAtomic(FileName(), ini_.GetStrings(), codePage_);
    modified_ = false;
}

}  // namespace zv
