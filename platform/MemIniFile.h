#pragma once
// In-memory INI document: loads a whole file, answers lookups from memory and
// writes the whole content back only on UpdateFile(), and only when the file
// would change: a save that would write the bytes the file already holds (as
// this object last loaded or saved it, and not touched since) leaves the file
// alone, modification time included. Lookups go through a case-folded index, so
// reading or writing a key costs the same in a large file as in a small one.
//
// Loading (and SetStrings) trims every line, ignores empty lines, lines that
// begin with ';' (comments) and every line before the first section. A
// document made with TUnreadLines::Keep keeps those lines instead (the
// settings file: people document it, and a program saving it must not lose
// what it does not read): a comment is no key and is saved again where it
// stood (after the key lines before it, before those after it), and the lines
// before the first section stay at the top as they stood (trimmed), found by
// no lookup. A trimmed line of the
// form "[...]" opens a section (name between the brackets, trimmed); a section
// name seen again reopens the earlier section. Any other line is a key line:
// the blanks around its first '=' are dropped, so the key is the trimmed text
// before it and the value the trimmed text after it (a value may itself hold
// '='). A line without '=' is a key whose name is the whole line and whose
// value is empty; it is saved again as it stood (no '=' added) until a value is
// written to it. A key repeated inside a section keeps both lines; lookups,
// writes and deletes act on the first. A new key goes after the last key line
// of its section, so that comments which end a section (often the heading of
// the next one) stay below it.
//
// Sections and keys are found without regard to letter case and keep the
// spelling they were created with; sections and keys stay in file order, new
// ones are appended. Saving writes the kept lines before the first section,
// then each section as "[name]", its key lines (and kept comments) and one
// empty line; erasing a section erases its comments too. A line break written into a
// section, key or value is stored as a blank, so that it cannot split the line
// in the file; an element of SetStrings holding line breaks counts as the lines
// it holds. "Blanks" are the characters up to
// and including the space (control characters and ' ').

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Removes the blanks (as above) at both ends, as loading does to every line,
// section, key and value.
QString TrimBlanks(const QString& s);

// False for bytes that are no INI text, though a document would load them
// (as next to nothing) and a save would replace them: bytes with a NUL
// (UTF-16, UTF-32, binary data), or a text with lines of which none is a
// section (another kind of file). An empty file, or one of blank and comment
// lines, is INI text.
bool IsIniText(const QByteArray& bytes, int codePage = 1252);

enum class TUnreadLines { Drop, Keep };

class TMemIniFile {
public:
    // Loads the file: UTF-8 when it is valid UTF-8, else in the Windows code
    // page `codePage` (see DecodeText). A missing file gives an empty document;
    // an existing file that cannot be read throws std::runtime_error.
    explicit TMemIniFile(const QString& fileName, int codePage = 1252, TUnreadLines unread = TUnreadLines::Drop);

    QString FileName() const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    QStringList ReadSections() const;                             // section names in order
    QStringList ReadSection(const QString& section) const;        // key names in order
    QStringList ReadSectionValues(const QString& section) const;  // "key=value" lines in order

    QStringList GetStrings() const;             // the whole content as the lines it would save
    void SetStrings(const QStringList& lines);  // replace the whole content, parsed like a file

    // Saves through WriteFileAtomic (Windows-1252, CR LF); throws
    // std::runtime_error on failure, leaving the old file as it was. Writes
    // nothing when the file holds exactly the bytes it would get.
    void UpdateFile() const;

    // True while the file holds exactly what this object last saved (or
    // loaded and a save found unchanged) and loading it again would give this
    // very content: the object can then stand in for loading the file again.
    bool MatchesFile() const;

private:
    struct Entry {
        QString key;
        QString value;
        bool hasSeparator = true;  // false: a loaded line without '='
        bool comment = false;      // a ';' line, kept whole in `key`; never found as a key
        QString Line() const;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        QHash<QString, std::size_t> firstEntry;  // folded key -> its first line in `entries`
        void Append(Entry entry);
        void InsertKey(Entry entry);  // after the last key line
        void Reindex();
    };
    // Identifies one state of the file: a replacement (new inode), a write in
    // place (size, times) or a removal all change it.
    struct FileStamp {
        bool exists = false;
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp StampOf(const QString& fileName);

    static constexpr std::size_t NoSection = std::size_t(-1);
    void ParseLine(const QString& line, std::size_t& current);
    std::size_t AppendSection(const QString& name);
    void ReindexSections();
    Section* FindSection(const QString& name);
    const Section* FindSection(const QString& name) const;
    static Entry* FindEntry(Section& section, const QString& key);
    static const Entry* FindEntry(const Section& section, const QString& key);

    QString fileName_;
    bool keepUnread_ = false;
    QStringList leadingLines_;  // kept lines before the first section
    std::vector<Section> sections_;
    QHash<QString, std::size_t> sectionIndex_;  // folded name -> index in sections_
    // The bytes the file held when this object last loaded or saved it, and
    // the file's stamp then (exists = false: unknown, the next save writes).
    mutable QByteArray fileBytes_;
    mutable FileStamp fileStamp_;
    // True while the content, saved, would give exactly fileBytes_.
    mutable bool inSync_ = false;
    // False once something was written that a load of the saved file would
    // read differently (blanks around a value, a key holding '=').
    bool readsBack_ = true;
};

}  // namespace platform
