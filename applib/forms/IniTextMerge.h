#pragma once
// The settings editor shows only sections and key lines, sorted; the file it
// came from may hold much more: comments, notes without "=", keys before the
// first section, a layout of its own, or no INI content at all (a curve file
// opened by mistake). What the operator confirms is therefore not written as
// the editor's text: the editor's text is laid over the file's lines, so that
// only the lines the operator changed, added or deleted differ.

#include <QString>
#include <QStringList>

namespace zv {

// One line as the editor reads it.
struct TIniTextLine {
    enum class Kind {
        Other,    // blank, comment (";"), or a line without "=" at position 2 or later
        Section,  // "[name]"; the name is the trimmed line without its first and last character
        Key,      // key "=" value; key and value trimmed
    };
    Kind kind = Kind::Other;
    QString name;  // section name or key
    QString value;
};
TIniTextLine ClassifyIniLine(const QString& line);

// The file's lines with the editor's text laid over them: a key line whose
// key (the n-th of that name in its section, the section being the m-th of
// its name) is still in `edited` stays as it is when its value is the same,
// else gets the new value after its own "=" and blanks; a key line missing
// from `edited` goes, as does a section missing from it with all its lines;
// keys new to a section follow its last key line; new sections come at the
// end. Every other line stays where it is. The result equals `original` when
// `edited` holds what the editor showed of it.
QStringList MergeIniEdit(const QStringList& original, const QStringList& edited);

}  // namespace zv
