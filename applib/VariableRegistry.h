#pragma once
// Name-to-value table of every setting read and of the values set at start-up.
// Names are SECTION.Key; lookup ignores letter case, the list is kept sorted.

#include <QString>
#include <QVariant>
#include <vector>

namespace zv {

struct TVarObject {
    QString name;
    QVariant value;
};

class TVariableRegistry {
public:
    void SetVar(const QString& name, const QVariant& value);
    void SetVar(const QString& section, const QString& key, const QVariant& value);
    bool Contains(const QString& name) const;
    QVariant Value(const QString& name, const QVariant& def = {}) const;
    const std::vector<TVarObject>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::vector<TVarObject>::const_iterator Find(const QString& name) const;
    std::vector<TVarObject> entries_;
};

// The registry of the process. Created with the USER names of the operator record.
TVariableRegistry& VariableRegistry();

// Empties the registry and registers the USER names again (library initialisation).
void InitVariableRegistry();

void SetVar(const QString& name, const QVariant& value);
void SetVar(const QString& section, const QString& key, const QVariant& value);

}  // namespace zv
