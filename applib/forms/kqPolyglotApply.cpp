/*
 * Applies one section of a language file to a tree of Qt objects. Each key is a dotted path:
 * ApplyKey treats its first part as a property of the current object when ResolveProperty finds
 * one, otherwise as a component name, and walks on with the rest. ResolveProperty maps the Windows
 * program's names (Caption, Hint, Left, Items and the like) onto Qt properties or special cases,
 * and ApplyPropertyKey parses the value by the property's type. A value that does not fit is
 * logged through Skip with its section, key and value, and the object stays unchanged.
 */
#include "applib/forms/kqPolyglotApply.h"

#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_STR.h"
#include "applib/kqPolyglotLog.h"
#include "applib/kqPolyglotStrUtils.h"

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include <optional>
#include <vector>

namespace zv {

namespace {

// Properties the Windows program's language files name differently, and the
// few that need more than a property write.
enum class Special { None, Left, Top, Width, Height, ItemList, PlainTextLines, TabCaption };

// Only one of the two is in use: a special case, or the property when special is None.
struct PropertyRef {
    QMetaProperty property;  // valid when special is None
    Special special = Special::None;
};

std::optional<QMetaProperty> FindProperty(const QObject* object, const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QMetaObject* meta = object->metaObject();
    // propertyCount includes inherited properties with base classes first, so an inherited
    // property wins over one whose name differs only in case.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (name.compare(QLatin1String(p.name()), Qt::CaseInsensitive) == 0)
            return p;
    }
    return std::nullopt;
}

std::optional<QMetaProperty> FirstProperty(const QObject* object, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        // The first name in the list that the object has wins.
        if (auto p = FindProperty(object, QLatin1String(n)))
            return p;
    }
    return std::nullopt;
}

// The tab widget a page widget sits in, or null.
QTabWidget* OwningTabWidget(QWidget* page)
{
    if (!page)
        return nullptr;
    // A QTabWidget keeps its pages in an inner QStackedWidget, so the page's grandparent is
    // checked, and indexOf confirms the widget really is one of its pages.
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

std::optional<PropertyRef> ResolveProperty(QObject* object, const QString& name)
{
    auto* widget = qobject_cast<QWidget*>(object);
    const QString lower = name.toLower();
    std::optional<QMetaProperty> p;
    // Caption resolves in this order: a tab page's tab text, a menu's title, a window's
    // windowTitle, else the first of text, title and windowTitle.
    if (lower == QLatin1String("caption")) {
        if (OwningTabWidget(widget))
            return PropertyRef{{}, Special::TabCaption};  // a page's caption is its tab's text
        if (qobject_cast<QMenu*>(object))
            p = FindProperty(object, QStringLiteral("title"));
        else if (widget && widget->isWindow())
            p = FindProperty(object, QStringLiteral("windowTitle"));
        else
            p = FirstProperty(object, {"text", "title", "windowTitle"});
    } else if (lower == QLatin1String("hint")) {
        p = FindProperty(object, QStringLiteral("toolTip"));
    } else if (lower == QLatin1String("text")) {
        p = FirstProperty(object, {"text", "plainText", "currentText"});
    } else if (widget && (lower == QLatin1String("left") || lower == QLatin1String("top") ||
                          lower == QLatin1String("width") || lower == QLatin1String("height"))) {
        // The geometry names are special only for widgets; on other objects they fall through to a
        // property of that name.
        const Special s = lower == QLatin1String("left")    ? Special::Left
                          : lower == QLatin1String("top")   ? Special::Top
                          : lower == QLatin1String("width") ? Special::Width
                                                            : Special::Height;
        return PropertyRef{{}, s};
    } else if (lower == QLatin1String("items") &&
               (qobject_cast<QComboBox*>(object) || qobject_cast<QListWidget*>(object))) {
        return PropertyRef{{}, Special::ItemList};
    } else if (lower == QLatin1String("lines") &&
               (qobject_cast<QPlainTextEdit*>(object) || qobject_cast<QTextEdit*>(object))) {
        return PropertyRef{{}, Special::PlainTextLines};
    }
    // When the mapped names find nothing, the key's own name is tried as a property, ignoring
    // case.
    if (!p)
        p = FindProperty(object, name);
    if (!p)
        return std::nullopt;
    return PropertyRef{*p, Special::None};
}

bool ParseFloat(const QString& text, double& value)
{
    // Floats are written in the program's number format; the other separator is no number.
    const QChar sep = DecimalSeparator();
    QString t = text.trimmed();
    // With a comma separator, "1,5" becomes "1.5" and "1.5" is refused; with a point separator,
    // the text is parsed as it stands.
    if (sep != QLatin1Char('.')) {
        if (t.contains(QLatin1Char('.')))
            return false;
        t.replace(sep, QLatin1Char('.'));
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (ok)
        value = v;
    return ok;
}

// Windows alignment names become Qt flag key strings, so taCenter becomes
// AlignHCenter|AlignVCenter; any other value goes on trimmed to the enum's own keys.
QString WindowsAlignmentName(const QString& value)
{
    const QString lower = value.trimmed().toLower();
    if (lower == QLatin1String("taleftjustify"))
        return QStringLiteral("AlignLeft|AlignVCenter");
    if (lower == QLatin1String("tarightjustify"))
        return QStringLiteral("AlignRight|AlignVCenter");
    if (lower == QLatin1String("tacenter"))
        return QStringLiteral("AlignHCenter|AlignVCenter");
    return value.trimmed();
}

// The integer types whose properties take a value from ParseSettingInt, converted afterwards to
// the property's type.
bool IsIntegerType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

}  // namespace

// One applier serves the whole section, so its name map is built once and the entries are applied
// in order.
void ApplySection(QObject* component, const QString& section, int codePage,
                  const std::vector<std::pair<QString, QString>>& entries)
{
    TkqKeyApplier applier(component, section, codePage);
    for (const auto& [key, value] : entries)
        applier.Apply(key, value);
}

// Namespace prefixes are cut and case is ignored all up the superclass chain. For example,
// zv::TZvTranslator matches "tzvtranslator" and also "QDialog".
bool InheritsFromName(const QObject* object, const QString& name)
{
    if (!object)
        return false;
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        QString cls = QLatin1String(meta->className());
        const qsizetype colon = cls.lastIndexOf(QLatin1String("::"));
        if (colon >= 0)
            cls = cls.mid(colon + 2);
        if (cls.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Only direct children are searched, first in child order; components deeper down are not found.
QObject* FindControlByName(const QObject* control, const QString& name)
{
    if (!control || name.isEmpty())
        return nullptr;
    for (QObject* child : control->children()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

TkqKeyApplier::TkqKeyApplier(QObject* root, QString section, int codePage)
    : root_(root), section_(std::move(section)), codePage_(codePage)
{
}

void TkqKeyApplier::Apply(const QString& key, const QString& value)
{
    // Both are kept for Skip's log line and for ApplyPropertyKey, which reads the value from
    // value_ rather than from a parameter.
    key_ = key;
    value_ = value;
    ApplyKey(root_, key, true);
}

void TkqKeyApplier::Skip(const QString& reason) const
{
    PolyglotLog(QStringLiteral("[%1] %2=%3 skipped: %4").arg(section_, key_, value_, reason));
}

QObject* TkqKeyApplier::OwnedComponent(const QString& name)
{
    if (!ownedBuilt_) {
        // Depth first in child order, so the first object of a name wins.
        std::vector<QObject*> stack;
        // Children are pushed in reverse so the first child pops first. Names are lower-cased, and
        // the map is built once per applier, so objects made after the first lookup are not found.
        const QObjectList& top = root_->children();
        for (auto it = top.rbegin(); it != top.rend(); ++it)
            stack.push_back(*it);
        while (!stack.empty()) {
            QObject* o = stack.back();
            stack.pop_back();
            const QString n = o->objectName().toLower();
            if (!n.isEmpty() && !owned_.contains(n))
                owned_.insert(n, o);
            const QObjectList& children = o->children();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                stack.push_back(*it);
        }
        ownedBuilt_ = true;
    }
    return owned_.value(name.toLower(), nullptr);
}

void TkqKeyApplier::ApplyKey(QObject* object, const QString& path, bool isRoot)
{
    const QString head = TextBefore(QStringLiteral("."), path).trimmed();
    const QString rest = TextAfter(QStringLiteral("."), path);
    if (head.isEmpty())
        return;
    // A property name shadows a component of the same name. At the root any descendant is
    // reachable by name; below the root, only a direct child.
    if (ApplyPropertyKey(object, head, rest))
        return;
    QObject* next = isRoot ? OwnedComponent(head) : FindControlByName(object, head);
    // A path that ends at a component, with no property after it, changes nothing.
    if (next && !rest.isEmpty())
        ApplyKey(next, rest, false);
}

bool TkqKeyApplier::ApplyPropertyKey(QObject* object, const QString& name, const QString& rest)
{
    const std::optional<PropertyRef> ref = ResolveProperty(object, name);
    // This returns false only when no property resolves; true means the key was consumed, even
    // when it was skipped or ignored.
    if (!ref)
        return false;

    auto* widget = qobject_cast<QWidget*>(object);
    switch (ref->special) {
    case Special::Left:
    case Special::Top:
    case Special::Width:
    case Special::Height: {
        int v = 0;
        if (!ParseSettingInt(value_, v)) {
            Skip(QStringLiteral("not a number"));
            return true;
        }
        // widget is not null here, because ResolveProperty returns these cases only for widgets.
        if (ref->special == Special::Left)
            widget->move(v, widget->y());
        else if (ref->special == Special::Top)
            widget->move(widget->x(), v);
        else if (ref->special == Special::Width)
            widget->resize(v, widget->height());
        else
            widget->resize(widget->width(), v);
        return true;
    }
    case Special::ItemList:
        // Only the Strings subkey, as in ComboBox1.Items.Strings, replaces the items; any other
        // subkey is consumed and does nothing.
        if (rest.compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0) {
            const QStringList items = SplitDelimitedText(value_);
            if (auto* combo = qobject_cast<QComboBox*>(object)) {
                const int index = combo->currentIndex();
                combo->clear();
                combo->addItems(items);
                // The old index is kept when still in range. Index 3 over a new two-item list
                // leaves whatever addItems selected, and -1 restores no choice.
                if (index < combo->count())
                    combo->setCurrentIndex(index);  // a new language keeps the choice
            } else if (auto* list = qobject_cast<QListWidget*>(object)) {
                const int row = list->currentRow();
                list->clear();
                list->addItems(items);
                if (row < list->count())
                    list->setCurrentRow(row);
            }
        }
        return true;
    case Special::PlainTextLines:
        if (rest.compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0) {
            const QString text = SplitDelimitedText(value_).join(QLatin1Char('\n'));
            if (auto* plain = qobject_cast<QPlainTextEdit*>(object))
                plain->setPlainText(text);
            else if (auto* rich = qobject_cast<QTextEdit*>(object))
                rich->setPlainText(text);
        }
        return true;
    case Special::TabCaption:
        // The page's own tab is found by indexOf, and the text is unquoted with the section's code
        // page.
        if (QTabWidget* tabs = OwningTabWidget(widget))
            tabs->setTabText(tabs->indexOf(widget), UnquoteValue(value_, codePage_));
        return true;
    case Special::None: break;
    }

    const QMetaProperty& p = ref->property;
    const QMetaType type = p.metaType();
    const int id = type.id();

    // A QObject-pointer property passes the next part of the path to the object it points to; a
    // null pointer consumes the key.
    if (type.flags().testFlag(QMetaType::PointerToQObject)) {
        if (QObject* nested = p.read(object).value<QObject*>())
            ApplyPropertyKey(nested, TextBefore(QStringLiteral("."), rest).trimmed(),
                             TextAfter(QStringLiteral("."), rest));
        return true;
    }
    // A list element is named like Columns(2).Caption, where the number in parentheses indexes the
    // list. A missing, negative or out-of-range index, or a null element, consumes the key
    // unchanged.
    if (type == QMetaType::fromType<QList<QObject*>>()) {
        const QList<QObject*> items = p.read(object).value<QList<QObject*>>();
        const QString element = TextBefore(QStringLiteral("."), rest);
        const QString remainder = TextAfter(QStringLiteral("."), rest);
        const qsizetype open = element.indexOf(QLatin1Char('('));
        const qsizetype close = element.indexOf(QLatin1Char(')'), open + 1);
        if (open < 0 || close < 0)
            return true;
        bool ok = false;
        const int index = element.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
        if (ok && index >= 0 && index < items.size() && items[index])
            ApplyPropertyKey(items[index], TextBefore(QStringLiteral("."), remainder).trimmed(),
                             TextAfter(QStringLiteral("."), remainder));
        return true;
    }
    if (id == QMetaType::QFont) {
        // The font is read, one part is changed and the font is written back, so its other parts
        // keep their values.
        QFont font = p.read(object).value<QFont>();
        const QString part = rest.trimmed().toLower();
        int v = 0;
        const bool isNumber = ParseSettingInt(value_, v);
        if (part == QLatin1String("name")) {
            font.setFamily(UnquoteValue(value_, codePage_));
        } else if (part == QLatin1String("size") || part == QLatin1String("height")) {
            // Size is in points and must be positive. Height gives pixels by absolute value, so
            // Height=-11 gives 11 pixels, and 0 is skipped.
            if (!isNumber || v == 0 || (part == QLatin1String("size") && v < 0)) {
                Skip(QStringLiteral("not a font size"));
                return true;
            }
            if (part == QLatin1String("size"))
                font.setPointSize(v);
            else
                font.setPixelSize(qAbs(v));
        } else if (part == QLatin1String("color")) {
            // Colours are 0x00BBGGRR; system colours have no fixed value here.
            if (!isNumber || v < 0 || v > 0xFFFFFF) {
                Skip(QStringLiteral("not a colour"));
                return true;
            }
            if (widget) {
                QPalette palette = widget->palette();
                // The colour goes into the widget's palette, not the font: 0x0000FF gives red 255,
                // green 0, blue 0.
                const QColor color(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
                for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                    palette.setColor(role, color);
                widget->setPalette(palette);
            }
            return true;
        } else {
            return true;  // style sets, charsets and the like have no counterpart
        }
        // A read-only font property drops the change without a Skip.
        if (p.isWritable())
            p.write(object, font);
        return true;
    }

    // Read-only properties consume the key without a log line.
    if (!p.isWritable())
        return true;

    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        const QByteArray name8 = WindowsAlignmentName(value_).toLatin1();
        bool ok = false;
        // Flag enums accept several keys joined by |, which the alignment mapping relies on.
        const int v = e.isFlag() ? e.keysToValue(name8.constData(), &ok) : e.keyToValue(name8.constData(), &ok);
        if (!ok) {
            Skip(QStringLiteral("not a name of ") + QLatin1String(e.name()));
            return true;
        }
        p.write(object, v);
        return true;
    }
    if (id == QMetaType::Bool) {
        // Only True and False are accepted, in any case; 1 or 0 is skipped.
        const QString t = value_.trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            p.write(object, true);
        else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            p.write(object, false);
        else
            Skip(QStringLiteral("not True or False"));
        return true;
    }
    if (IsIntegerType(id)) {
        int v = 0;
        if (!ParseSettingInt(value_, v)) {
            Skip(QStringLiteral("not a number"));
            return true;
        }
        QVariant variant(v);
        // The int is converted to the property's own type; a failed conversion leaves the property
        // unchanged without a log line.
        if (variant.convert(type))
            p.write(object, variant);
        return true;
    }
    if (id == QMetaType::Double || id == QMetaType::Float) {
        double v = 0;
        if (!ParseFloat(value_, v)) {
            Skip(QStringLiteral("not a number"));
            return true;
        }
        // A float property gets a float variant, a double property the parsed double.
        p.write(object, id == QMetaType::Float ? QVariant(float(v)) : QVariant(v));
        return true;
    }
    if (id == QMetaType::QString) {
        // Strings are unquoted with the section's code page.
        p.write(object, UnquoteValue(value_, codePage_));
        return true;
    }
    if (id == QMetaType::QStringList) {
        // A string list is written only from its Strings subkey.
        if (rest.compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0)
            p.write(object, SplitDelimitedText(value_));
        return true;
    }
    return true;  // characters, colours, sizes and other kinds stay as they are
}

}  // namespace zv
