#pragma once
// Applies the entries of a language file's form section to a live object tree
// through Qt's meta-object system.
//
// A key is a path of names separated by ".": leading names select objects
// (among all descendants of the form for the first name, among the direct
// children afterwards), the rest names a property and, for nested values,
// the parts of it. Names are compared ignoring case. Keys written for the
// Windows program keep working: Caption (window title, text, group or menu
// title, or the tab text of a tab page), Hint, Text, Items.Strings,
// Lines.Strings, Left/Top/Width/Height, Font.Name/Size/Height/Color and the
// alignment names taLeftJustify, taCenter, taRightJustify are understood.
//
// Values convert by the property's type: integers (decimal, "$" or "0x" hex),
// enumerations and flags by name, Booleans as True/False, floats with the
// program's decimal separator, texts through UnquoteValue, string lists as
// comma lists, QObject-valued properties as nested objects and
// QList<QObject*>-valued properties as collections ("Name(index).Property").
// A value that does not convert leaves the property as it was and is logged;
// a path that does not resolve is ignored.

#include "applib/kqPolyglotCore.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <utility>
#include <vector>

namespace zv {

class TkqKeyApplier {
public:
    // `section` only names the entries in log lines.
    // codePage: that of the language file, for the "#<code>" characters of its texts.
    TkqKeyApplier(QObject* root, QString section, int codePage = 1252);

    void Apply(const QString& key, const QString& value);

private:
    void ApplyKey(QObject* object, const QString& path, bool isRoot);
    // False when the object has no property of that name.
    bool ApplyPropertyKey(QObject* object, const QString& name, const QString& rest);
    QObject* OwnedComponent(const QString& name);
    void Skip(const QString& reason) const;

    QObject* root_;
    QString section_;
    QString key_;
    QString value_;
    int codePage_;
    QHash<QString, QObject*> owned_;  // lower-cased object name -> first descendant of that name
    bool ownedBuilt_ = false;
};

// A section's entries applied to a component, one TkqKeyApplier (the engine's
// TkqSectionApplier, handed in by applib/forms/LibraryWindows.h).
void ApplySection(QObject* component, const QString& section, int codePage,
                  const std::vector<std::pair<QString, QString>>& entries);
// True when the object's class or one of its ancestors is named `name` (ignoring case).
bool InheritsFromName(const QObject* object, const QString& name);
// The first direct child whose object name equals `name` ignoring case, or null.
QObject* FindControlByName(const QObject* control, const QString& name);

}  // namespace zv
