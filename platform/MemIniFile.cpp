#include "platform/MemIniFile.h"

#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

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

bool IsIniText(const QByteArray& bytes, int codePage)
{
    // UTF-16 and UTF-32 hold a NUL beside every ASCII character, and binary
    // data hold them anywhere; a text file never does. Other control
    // characters are left to the loader, which keeps them: a stray escape in
    // one value is no reason to set a whole file aside.
    if (bytes.contains('\0'))
        return false;
    const QString text = DecodeText(bytes, codePage);
    bool content = false;
    for (const QString& raw : SplitTextLines(text)) {
        const QString line = TrimBlanks(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']'))
            return true;
        content = true;
    }
    return !content;
}

namespace {

// A name seen again keeps the index of its first occurrence.
void InsertFirst(QHash<QString, std::size_t>& index, const QString& folded, std::size_t at)
{
    if (!index.contains(folded))
        index.insert(folded, at);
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

// Whether a name or value written into the document comes back the same when
// the saved file is loaded: the loader trims blanks, splits a key line at its
// first '=' and takes lines beginning with ';' or '[' for something else.
bool ReadsBackAsWritten(const QString& section, const QString& key, const QString& value)
{
    return TrimBlanks(section) == section && TrimBlanks(key) == key && TrimBlanks(value) == value &&
           !key.contains(u'=') && !key.startsWith(u';') && !key.startsWith(u'[');
}

// The index key of a section or key name: simple case folding per code point,
// the same folding QString::compare applies with Qt::CaseInsensitive, so the
// index finds exactly what a case-insensitive comparison would.
QString Folded(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t cp = s[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        }
        const char32_t f = QChar::toCaseFolded(cp);
        if (QChar::requiresSurrogates(f)) {
            out += QChar(QChar::highSurrogate(f));
            out += QChar(QChar::lowSurrogate(f));
        } else {
            out += QChar(char16_t(f));
        }
    }
    return out;
}

}  // namespace

QString TMemIniFile::Entry::Line() const
{
    return hasSeparator && !comment ? key + u'=' + value : key;
}

void TMemIniFile::Section::Append(Entry entry)
{
    if (!entry.comment)
        InsertFirst(firstEntry, Folded(entry.key), entries.size());
    entries.push_back(std::move(entry));
}

void TMemIniFile::Section::InsertKey(Entry entry)
{
    std::size_t at = entries.size();
    while (at > 0 && entries[at - 1].comment)
        --at;
    if (at == entries.size()) {
        Append(std::move(entry));
        return;
    }
    entries.insert(entries.begin() + std::ptrdiff_t(at), std::move(entry));
    Reindex();
}

void TMemIniFile::Section::Reindex()
{
    firstEntry.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].comment)
            InsertFirst(firstEntry, Folded(entries[i].key), i);
}

TMemIniFile::FileStamp TMemIniFile::StampOf(const QString& fileName)
{
    FileStamp stamp;
    struct stat st {};
    if (fileName.isEmpty() || ::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = std::uint64_t(st.st_dev);
    stamp.inode = std::uint64_t(st.st_ino);
    stamp.size = std::int64_t(st.st_size);
    stamp.mtimeSec = std::int64_t(st.st_mtim.tv_sec);
    stamp.mtimeNsec = std::int64_t(st.st_mtim.tv_nsec);
    stamp.ctimeSec = std::int64_t(st.st_ctim.tv_sec);
    stamp.ctimeNsec = std::int64_t(st.st_ctim.tv_nsec);
    return stamp;
}

TMemIniFile::TMemIniFile(const QString& fileName, int codePage, TUnreadLines unread)
    : fileName_(fileName), keepUnread_(unread == TUnreadLines::Keep)
{
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return;
    const FileStamp before = StampOf(fileName);
    std::optional<QByteArray> bytes = ReadFileBytes(fileName);
    if (!bytes)
        throw std::runtime_error(
            QStringLiteral("Cannot read %1").arg(QDir::toNativeSeparators(fileName)).toStdString());
    SetStrings(SplitTextLines(DecodeText(*bytes, codePage)));
    // A file that changed while it was read is not known: the next save writes.
    if (StampOf(fileName) == before) {
        fileBytes_ = std::move(*bytes);
        fileStamp_ = before;
    }
}

QString TMemIniFile::FileName() const
{
    return fileName_;
}

std::size_t TMemIniFile::AppendSection(const QString& name)
{
    InsertFirst(sectionIndex_, Folded(name), sections_.size());
    sections_.push_back(Section{name, {}, {}});
    return sections_.size() - 1;
}

void TMemIniFile::ReindexSections()
{
    sectionIndex_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i)
        InsertFirst(sectionIndex_, Folded(sections_[i].name), i);
}

TMemIniFile::Section* TMemIniFile::FindSection(const QString& name)
{
    const auto it = sectionIndex_.constFind(Folded(name));
    return it == sectionIndex_.cend() ? nullptr : &sections_[*it];
}

const TMemIniFile::Section* TMemIniFile::FindSection(const QString& name) const
{
    const auto it = sectionIndex_.constFind(Folded(name));
    return it == sectionIndex_.cend() ? nullptr : &sections_[*it];
}

TMemIniFile::Entry* TMemIniFile::FindEntry(Section& section, const QString& key)
{
    const auto it = section.firstEntry.constFind(Folded(key));
    return it == section.firstEntry.cend() ? nullptr : &section.entries[*it];
}

const TMemIniFile::Entry* TMemIniFile::FindEntry(const Section& section, const QString& key)
{
    const auto it = section.firstEntry.constFind(Folded(key));
    return it == section.firstEntry.cend() ? nullptr : &section.entries[*it];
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
    if (!ReadsBackAsWritten(section, key, value))
        readsBack_ = false;
    Section* s = FindSection(section);
    if (!s)
        s = &sections_[AppendSection(section)];
    if (Entry* e = FindEntry(*s, key)) {
        if (e->value == value && e->hasSeparator)
            return;  // the same line again: the file need not change
        e->value = value;
        e->hasSeparator = true;
    } else {
        s->InsertKey(Entry{key, value, true});
    }
    inSync_ = false;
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
    const auto it = sectionIndex_.constFind(Folded(section));
    if (it == sectionIndex_.cend())
        return;
    sections_.erase(sections_.begin() + std::ptrdiff_t(*it));
    ReindexSections();
    inSync_ = false;
}

void TMemIniFile::DeleteKey(const QString& section, const QString& key)
{
    Section* s = FindSection(section);
    if (!s)
        return;
    const auto it = s->firstEntry.constFind(Folded(key));
    if (it == s->firstEntry.cend())
        return;
    s->entries.erase(s->entries.begin() + std::ptrdiff_t(*it));
    s->Reindex();  // a repeated key's next line is now the first
    inSync_ = false;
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
            if (!e.comment)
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
            if (!e.comment)
                lines.append(e.Line());
    }
    return lines;
}

QStringList TMemIniFile::GetStrings() const
{
    QStringList lines = leadingLines_;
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
    leadingLines_.clear();
    sections_.clear();
    sectionIndex_.clear();
    inSync_ = false;
    readsBack_ = true;
    std::size_t current = NoSection;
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

void TMemIniFile::ParseLine(const QString& raw, std::size_t& current)
{
    const QString line = TrimBlanks(raw);
    if (line.isEmpty())
        return;
    const bool section = line.startsWith(u'[') && line.endsWith(u']');
    if (current == NoSection && !section) {
        if (keepUnread_)
            leadingLines_.append(line);
        return;
    }
    if (line.startsWith(u';')) {
        if (keepUnread_)
            sections_[current].Append(Entry{line, QString(), false, true});
        return;
    }
    if (section) {
        const QString name = TrimBlanks(line.mid(1, line.size() - 2));
        const auto it = sectionIndex_.constFind(Folded(name));
        current = it == sectionIndex_.cend() ? AppendSection(name) : *it;
        return;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        sections_[current].Append(Entry{line, QString(), false});
    else
        sections_[current].Append(Entry{TrimBlanks(line.left(eq)), TrimBlanks(line.mid(eq + 1)), true});
}

void TMemIniFile::UpdateFile() const
{
    // Most saves come from readers that write back what the file already holds:
    // they cost one stat. A file that another hand changed or removed is
    // always written again, as the content says.
    const FileStamp now = StampOf(fileName_);
    const bool fileUntouched = fileStamp_.exists && now == fileStamp_;
    if (inSync_ && fileUntouched)
        return;
    QByteArray bytes = EncodeTextLines(GetStrings());
    if (fileUntouched && bytes == fileBytes_) {
        inSync_ = true;
        return;
    }
    WriteFileAtomic(fileName_, bytes);
    fileBytes_ = std::move(bytes);
    fileStamp_ = StampOf(fileName_);
    inSync_ = true;
}

bool TMemIniFile::MatchesFile() const
{
    if (!inSync_ || !readsBack_ || !fileStamp_.exists || StampOf(fileName_) != fileStamp_)
        return false;
    // Bytes that form valid UTF-8 load as UTF-8, which gives back what was
    // written only if the save chose UTF-8 and not Windows-1252; which one it
    // chose is not kept, so such a file (rare beyond ASCII) is loaded again.
    const bool ascii = std::all_of(fileBytes_.cbegin(), fileBytes_.cend(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii || !IsValidUtf8(fileBytes_);
}

}  // namespace platform
