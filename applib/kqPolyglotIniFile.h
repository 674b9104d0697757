#pragma once
// A language file held in memory. It remembers whether it was changed and
// saves itself when it is closed (destroyed): that is the only time a
// language file reaches the disk.

#include "platform/MemIniFile.h"

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <utility>
#include <vector>

namespace zv {

// A language file the engine does not use: unreadable, not text, or of a size
// no language file has. what() is the operator's message naming the file.
class EkqFileRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A language file holds a few hundred short texts: tens of KB, the longest
// line a message of a few lines, well under 1,000 characters. A file far
// beyond that is no language file. Its entries cost the program about ten
// times their bytes, and a single text of megabytes shown as a caption widens
// its window to millions of pixels (a 32 KB caption took 700 MB of window
// image, one of 9 MB over 5 GB before the program was stopped).
inline constexpr qint64 kMaxLanguageFileBytes = 1024 * 1024;
inline constexpr qsizetype kMaxLanguageLineBytes = 4 * 1024;

class TkqINIFile {
public:
    // Reads the file: UTF-8 when it is valid UTF-8, else in the Windows code
    // page of its language (`codePage`; a Polish file in 1250 reads "Błąd").
    // An absent file gives an empty object. An existing file that cannot be
    // read, is not 8-bit text (UTF-16, binary: it holds control codes other
    // than tab and line ends) or exceeds the limits above throws
    // EkqFileRefused: such a file is never written, so nothing the operator
    // keeps in it is lost.
    explicit TkqINIFile(const QString& fileName, int codePage = 1252);
    // Saves when modified. A read-only file is not saved: the operator is told
    // "File "<name>" is read-only". A file that disappeared while open is
    // created again when the object holds anything.
    ~TkqINIFile();
    TkqINIFile(const TkqINIFile&) = delete;
    TkqINIFile& operator=(const TkqINIFile&) = delete;

    QString FileName() const { return fileName_; }
    bool Modified() const { return modified_; }
    // The code page of the file's language: also that of its "#<code>" characters.
    int CodePage() const { return codePage_; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    // Keys and values of the lines of a section that hold a "=", in file order.
    std::vector<std::pair<QString, QString>> ReadSectionEntries(const QString& section) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    // Saves now, with CR LF, in the code page the file was read in (UTF-8 when
    // the content holds characters that code page cannot keep, or the page is
    // a multi-byte one). Throws std::runtime_error.
    void UpdateFile();

private:
    void Load();
    void SaveOnClose();

    QString fileName_;
    platform::TMemIniFile ini_;  // no file of its own: loaded from the checked bytes
    bool modified_ = false;
    int codePage_ = 1252;
};

}  // namespace zv
