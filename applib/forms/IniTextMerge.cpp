#include "applib/forms/IniTextMerge.h"

#include <QHash>

#include <utility>
#include <vector>

namespace zv {

TIniTextLine ClassifyIniLine(const QString& raw)
{
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
        return {};
    if (line.startsWith(QLatin1Char('[')))
        return {TIniTextLine::Kind::Section, line.mid(1, line.size() - 2), {}};
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 1)
        return {};
    return {TIniTextLine::Kind::Key, line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
}

namespace {

struct TKeyValue {
    QString key;
    QString value;
    bool used = false;
};

// The keys of one section of the edited text (or of the part before the first section).
struct TEditedBlock {
    QString name;
    std::vector<TKeyValue> keys;
    bool matched = false;

    // The n-th unused entry of `key`, found in order, so repeated keys pair up in order.
    TKeyValue* Take(const QString& key)
    {
        for (TKeyValue& kv : keys) {
            if (!kv.used && kv.key == key) {
                kv.used = true;
                return &kv;
            }
        }
        return nullptr;
    }
};

std::vector<TEditedBlock> Blocks(const QStringList& edited)
{
    std::vector<TEditedBlock> blocks(1);  // the keys before the first section
    for (const QString& raw : edited) {
        const TIniTextLine l = ClassifyIniLine(raw);
        if (l.kind == TIniTextLine::Kind::Section)
            blocks.push_back(TEditedBlock{l.name, {}, false});
        else if (l.kind == TIniTextLine::Kind::Key)
            blocks.back().keys.push_back(TKeyValue{l.name, l.value, false});
    }
    blocks.front().matched = true;
    return blocks;
}

// The first edited section of that name not yet paired with one of the file.
TEditedBlock* MatchSection(std::vector<TEditedBlock>& blocks, const QString& name)
{
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        if (!blocks[i].matched && blocks[i].name == name) {
            blocks[i].matched = true;
            return &blocks[i];
        }
    }
    return nullptr;
}

// The key line with a new value; what stands before the value stays.
QString WithValue(const QString& raw, const QString& value)
{
    qsizetype at = raw.indexOf(QLatin1Char('=')) + 1;
    while (at < raw.size() && raw[at].isSpace())
        ++at;
    return raw.left(at) + value;
}

void AppendUnused(QStringList& out, qsizetype at, const TEditedBlock& block)
{
    for (const TKeyValue& kv : block.keys) {
        if (!kv.used)
            out.insert(at++, kv.key + QLatin1Char('=') + kv.value);
    }
}

}  // namespace

QStringList MergeIniEdit(const QStringList& original, const QStringList& edited)
{
    std::vector<TEditedBlock> blocks = Blocks(edited);
    QStringList out;
    out.reserve(original.size());

    TEditedBlock* block = &blocks.front();  // null: a section the operator deleted
    qsizetype keysEnd = 0;                  // where new keys of `block` go in `out`
    auto closeBlock = [&] {
        if (block)
            AppendUnused(out, keysEnd, *block);
    };
    for (const QString& raw : original) {
        const TIniTextLine l = ClassifyIniLine(raw);
        if (l.kind == TIniTextLine::Kind::Section) {
            closeBlock();
            block = MatchSection(blocks, l.name);
            if (block) {
                out << raw;
                keysEnd = out.size();
            }
            continue;
        }
        if (!block)
            continue;
        if (l.kind == TIniTextLine::Kind::Other) {
            out << raw;
            continue;
        }
        const TKeyValue* kept = block->Take(l.name);
        if (!kept)
            continue;
        out << (kept->value == l.value ? raw : WithValue(raw, kept->value));
        keysEnd = out.size();
    }
    closeBlock();

    for (std::size_t i = 1; i < blocks.size(); ++i) {
        if (blocks[i].matched)
            continue;
        if (!out.isEmpty() && !out.back().trimmed().isEmpty())
            out << QString();
        out << QLatin1Char('[') + blocks[i].name + QLatin1Char(']');
        AppendUnused(out, out.size(), blocks[i]);
    }
    return out;
}

}  // namespace zv
