#pragma once
// In-memory INI document: loads a whole file, answers lookups from memory and
// writes the whole content back only on UpdateFile().
//
// Loading (and SetStrings) trims every line, ignores empty lines, lines that
// begin with ';' and every line before the first section. A trimmed line of the
// form "[...]" opens a section (name between the brackets, trimmed); a section
// name seen again reopens the earlier section. Any other line is a key line:
// the blanks around its first '=' are dropped, so the key is the trimmed text
// before it and the value the trimmed text after it (a value may itself hold
// '='). A line without '=' is a key whose name is the whole line and whose
// value is empty; it is saved again as it stood (no '=' added) until a value is
// written to it. A key repeated inside a section keeps both lines; lookups,
// writes and deletes act on the first.
//
// Sections and keys are found without regard to letter case and keep the
// spelling they were created with; sections and keys stay in file order, new
// ones are appended. Saving writes each section as "[name]", its key lines and
// one empty line, so comments are not kept. A line break written into a
// section, key or value is stored as a blank, so that it cannot split the line
// in the file; an element of SetStrings holding line breaks counts as the lines
// it holds. "Blanks" are the characters up to
// and including the space (control characters and ' ').

#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

// Removes the blanks (as above) at both ends, as loading does to every line,
// section, key and value.
QString TrimBlanks(const QString& s);

class TMemIniFile {
public:
    // Loads the file: UTF-8 when it is valid UTF-8, else in the Windows code
    // page `codePage` (see DecodeText). A missing file gives an empty document;
    // an existing file that cannot be read throws std::runtime_error.
    explicit TMemIniFile(const QString& fileName, int codePage = 1252);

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

    // Saves through WriteTextFileAtomic (Windows-1252, CR LF); throws
    // std::runtime_error on failure, leaving the old file as it was.
    void UpdateFile() const;

private:
    struct Entry {
        QString key;
        QString value;
        bool hasSeparator = true;  // false: a loaded line without '='
        QString Line() const;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    void ParseLine(const QString& line, Section*& current);
    Section* FindSection(const QString& name);
    const Section* FindSection(const QString& name) const;
    static Entry* FindEntry(Section& section, const QString& key);
    static const Entry* FindEntry(const Section& section, const QString& key);

    QString fileName_;
    std::vector<Section> sections_;
};

}  // namespace platform
