/*
 * Keeps the process's name-to-value table sorted by case-insensitive name, so that lower_bound can
 * find a name or the place to insert it. SetVar overwrites a matching entry or inserts a new one;
 * Find, Contains and Value only read. The registry is a function-local static seeded with USER
 * entries, and InitVariableRegistry empties and reseeds it.
 */
#include "applib/VariableRegistry.h"

#include <algorithm>

namespace zv {

namespace {
bool NameLess(const TVarObject& entry, const QString& name)
{
    return QString::compare(entry.name, name, Qt::CaseInsensitive) < 0;
}
}  // namespace

std::vector<TVarObject>::const_iterator TVariableRegistry::Find(const QString& name) const
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name, NameLess);
    // Only an equal comparison counts as found: "path.x" finds a stored "PATH.X".
    if (it != entries_.end() && QString::compare(it->name, name, Qt::CaseInsensitive) == 0)
        return it;
    return entries_.end();
}

void TVariableRegistry::SetVar(const QString& name, const QVariant& value)
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name, NameLess);
    if (it != entries_.end() && QString::compare(it->name, name, Qt::CaseInsensitive) == 0) {
        it->value = value;
        return;
    }
    // Inserting at the lower_bound position keeps the order Find relies on; a name differing only
    // in case was overwritten above instead.
    entries_.insert(it, TVarObject{name, value});
}

void TVariableRegistry::SetVar(const QString& section, const QString& key, const QVariant& value)
{
    // Section "PATH" and key "Datapath" give "PATH.Datapath".
    SetVar(section + QLatin1Char('.') + key, value);
}

bool TVariableRegistry::Contains(const QString& name) const
{
    return Find(name) != entries_.end();
}

QVariant TVariableRegistry::Value(const QString& name, const QVariant& def) const
{
    auto it = Find(name);
    return it == entries_.end() ? def : it->value;
}

namespace {
// The operator record the registry starts with.
void AddUserNames(TVariableRegistry& r)
{
    r.SetVar(QStringLiteral("USER.Name"), QString());
    r.SetVar(QStringLiteral("USER.Fullname"), QString());
    r.SetVar(QStringLiteral("USER.Profil"), QStringLiteral("STANDARD"));
}
}  // namespace

TVariableRegistry& VariableRegistry()
{
    static TVariableRegistry registry = [] {
        TVariableRegistry r;
        AddUserNames(r);
        return r;
    }();
    return registry;
}

void InitVariableRegistry()
{
    auto& r = VariableRegistry();
    // Clear removes the USER entries too, so they are added again.
    r.Clear();
    AddUserNames(r);
}

void SetVar(const QString& name, const QVariant& value)
{
    VariableRegistry().SetVar(name, value);
}
void SetVar(const QString& section, const QString& key, const QVariant& value)
{
    VariableRegistry().SetVar(section, key, value);
}

}  // namespace zv
