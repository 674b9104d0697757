#include "MemIniFile.h"

#include "TextFile.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace platform {

namespace {

bool IsBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

}  // namespace

QString TrimBlanks(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return (begin == 0 && end == s.size()) ? s : s.mid(begin, end - begin);
}

namespace {

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line break inside a name or value would turn into lines of their own on
// the next load (a stray key, even a section); it is kept as a blank instead.
QString OneLine(const QString& s)
{
    if (!s.contains(u'\r') && !s.contains(u'\n'))
        return s;
    QString out = s;
    out.replace(u'\r', u' ').replace(u'\n', u' ');
    return out;
}

}  // namespace

QString TMemIniFile::Entry::Line() const
{
    return hasSeparator ? key + u'=' + value : key;
}

TMemIniFile::TMemIniFile(const QString& fileName, int codePage) : fileName_(fileName)
{
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return;
    bool ok = false;
    const QStringList lines = ReadTextLines(fileName, &ok, codePage);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("Cannot read %1").arg(QDir::toNativeSeparators(fileName)).toStdString());
    SetStrings(lines);
}

QString TMemIniFile::FileName() const
{
    return fileName_;
}

TMemIniFile::Section* TMemIniFile::FindSection(const QString& name)
{
    for (Section& s : sections_)
        if (SameName(s.name, name))
            return &s;
    return nullptr;
}

const TMemIniFile::Section* TMemIniFile::FindSection(const QString& name) const
{
    for (const Section& s : sections_)
        if (SameName(s.name, name))
            return &s;
    return nullptr;
}

TMemIniFile::Entry* TMemIniFile::FindEntry(Section& section, const QString& key)
{
    for (Entry& e : section.entries)
        if (SameName(e.key, key))
            return &e;
    return nullptr;
}

const TMemIniFile::Entry* TMemIniFile::FindEntry(const Section& section, const QString& key)
{
    for (const Entry& e : section.entries)
        if (SameName(e.key, key))
            return &e;
    return nullptr;
}

QString TMemIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const Section* s = FindSection(section);
    if (!s)
        return def;
    const Entry* e = FindEntry(*s, key);
    return e ? e->value : def;
}

void TMemIniFile::WriteString(const QString& sectionName, const QString& keyName, const QString& valueText)
{
    const QString section = OneLine(sectionName);
    const QString key = OneLine(keyName);
    const QString value = OneLine(valueText);
    Section* s = FindSection(section);
    if (!s) {
        sections_.push_back(Section{section, {}});
        s = &sections_.back();
    }
    if (Entry* e = FindEntry(*s, key)) {
        e->value = value;
        e->hasSeparator = true;
    } else {
        s->entries.push_back(Entry{key, value, true});
    }
}

void TMemIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

bool TMemIniFile::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& key) const
{
    const Section* s = FindSection(section);
    return s && FindEntry(*s, key);
}

void TMemIniFile::EraseSection(const QString& section)
{
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if (SameName(it->name, section)) {
            sections_.erase(it);
            return;
        }
    }
}

void TMemIniFile::DeleteKey(const QString& section, const QString& key)
{
    Section* s = FindSection(section);
    if (!s)
        return;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
        if (SameName(it->key, key)) {
            s->entries.erase(it);
            return;
        }
    }
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList names;
    names.reserve(qsizetype(sections_.size()));
    for (const Section& s : sections_)
        names.append(s.name);
    return names;
}

QStringList TMemIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    if (const Section* s = FindSection(section)) {
        keys.reserve(qsizetype(s->entries.size()));
        for (const Entry& e : s->entries)
            keys.append(e.key);
    }
    return keys;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const
{
    QStringList lines;
    if (const Section* s = FindSection(section)) {
        lines.reserve(qsizetype(s->entries.size()));
        for (const Entry& e : s->entries)
            lines.append(e.Line());
    }
    return lines;
}

QStringList TMemIniFile::GetStrings() const
{
    QStringList lines;
    for (const Section& s : sections_) {
        lines.append(u'[' + s.name + u']');
        for (const Entry& e : s.entries)
            lines.append(e.Line());
        lines.append(QString());
    }
    return lines;
}

void TMemIniFile::SetStrings(const QStringList& lines)
{
    sections_.clear();
    Section* current = nullptr;
    for (const QString& element : lines) {
        if (element.contains(u'\r') || element.contains(u'\n')) {
            // An element holding several lines is read as those lines.
            for (const QString& piece : SplitTextLines(element))
                ParseLine(piece, current);
        } else {
            ParseLine(element, current);
        }
    }
}

void TMemIniFile::ParseLine(const QString& raw, Section*& current)
{
    const QString line = TrimBlanks(raw);
    if (line.isEmpty() || line.startsWith(u';'))
        return;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
        const QString name = TrimBlanks(line.mid(1, line.size() - 2));
        current = FindSection(name);
        if (!current) {
            sections_.push_back(Section{name, {}});
            current = &sections_.back();
        }
        return;
    }
    if (!current)
        return;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        current->entries.push_back(Entry{line, QString(), false});
    else
        current->entries.push_back(Entry{TrimBlanks(line.left(eq)), TrimBlanks(line.mid(eq + 1)), true});
}

void TMemIniFile::UpdateFile() const
{
    WriteTextFileAtomic(fileName_, GetStrings());
}

}  // namespace platform
