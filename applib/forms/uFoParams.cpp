/*
 * Edits INI text as a modal tree of sections and key=value nodes, and implements the calls that
 * edit the settings file, any INI file or a plain text list. A caller fills TextList and runs
 * exec. The first showEvent calls FormActivate, and TextToTree builds the tree from the lines,
 * giving each key a kind (folder, catalogue list, number, yes/no or plain) and sorting it. Edits
 * reach ParamTreeview1ParamEditDone through the item delegate or EditParam. A catalogue file with
 * sections "KAT_<name>" maps stored values to shown strings and fills dependent keys. Every close
 * goes through done, where FormDeactivate commits an open editor and TreeToText rewrites TextList
 * for the caller to merge and write.
 */
#include "applib/forms/uFoParams.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLIB_STR.h"
#include "applib/forms/IniTextMerge.h"
#include "applib/forms/KeepOnScreen.h"
#include "applib/forms/ZVLIB_MsgTranslate.h"
#include "applib/forms/uPathdialog.h"
#include "platform/MemIniFile.h"
#include "platform/TextFile.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace zv {

namespace {

// Item data of the tree.
enum Role {
    // All values sit on column 0, starting above Qt::UserRole so they never clash with Qt's own
    // roles.
    RoleIsSection = Qt::UserRole + 1,
    RoleKey,      // section name, or the key as it stood before "="
    RoleValue,    // the value written back
    RoleShown,    // the value as shown
    RoleKind,     // TParamKind
    RoleChoices,  // the choices of a catalogue list
};

// Shown in place of an empty value; it is never stored, since AddVariable and ShownOf keep the
// stored value empty.
const QString kEmptyParam = QStringLiteral("?");

QFont FontPx(const char* family, int px)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(px);
    return f;
}

QStringList CommaList(const QString& text)
{
    // An empty result gives an empty list rather than a list holding one empty string.
    const QString lines = CsvToLines(text);
    if (lines.isEmpty())
        return {};
    return lines.split(QStringLiteral("\r\n"));
}

// Returns the first position that matches without regard to case, or -1.
qsizetype IndexIgnoringCase(const QStringList& list, const QString& text)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (QString::compare(list[i], text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool IsNumberText(const QString& text)
{
    // Only digits and the signs "+" and "-" count: "-12" and "+-1" pass, "1.5" fails. An empty
    // text passes, but AddParam only ever tests the "?" form of an empty value.
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-'; });
}

bool IsYesNoWord(const QString& value)
{
    static const QStringList words{QStringLiteral("JA"),    QStringLiteral("NEIN"), QStringLiteral("TRUE"),
                                   QStringLiteral("FALSE"), QStringLiteral("YES"),  QStringLiteral("NO")};
    return IndexIgnoringCase(words, value) >= 0;
}

// For example an empty value shows as "?", and "abc" shows as itself.
QString ShownOf(const QString& value)
{
    return value.isEmpty() ? kEmptyParam : value;
}

// Sections show their name; parameters show "key  : shown text".
void Refresh(QTreeWidgetItem* node)
{
    if (TFoParams::IsSection(node))
        node->setText(0, node->data(0, RoleKey).toString());
    else
        node->setText(0, node->data(0, RoleKey).toString() + QStringLiteral("  : ") + TFoParams::NodeShown(node));
}

// Every change of a value goes through here, so the item's text always matches its stored and
// shown values.
void SetValue(QTreeWidgetItem* node, const QString& value, const QString& shown)
{
    node->setData(0, RoleValue, value);
    node->setData(0, RoleShown, shown);
    Refresh(node);
}

QPixmap SectionImage()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.setBrush(QColor(255, 220, 80));
    p.drawRect(QRectF(1.5, 4.5, 13, 9));
    p.drawRect(QRectF(1.5, 2.5, 6, 2));
    return pm;
}

// 'o' draws a box, 'k' a check mark, and any other letter a cross.
QIcon ToolGlyph(char kind)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == 'o') {
        p.setPen(QPen(QColor(120, 90, 0), 1));
        p.setBrush(QColor(250, 210, 90));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
    } else if (kind == 'k') {
        p.setPen(QPen(QColor(0, 140, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
    } else {
        p.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return QIcon(pm);
}

QToolButton* ToolButton(QWidget* parent, const char* name, int width, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setFixedSize(width, 25);
    b->setToolTip(hint);
    return b;
}

// False in a console program that only has a QCoreApplication; each entry point below then returns
// without opening a dialog.
bool HaveWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The in-place editors: text, number and catalogue list. Folders and yes/no
// values are changed without one (see TFoParams::EditParam).
class TParamDelegate : public QStyledItemDelegate {
public:
    // Parented to the tree, so it is deleted together with it.
    TParamDelegate(TFoParams* form, TParamTreeview* tree) : QStyledItemDelegate(tree), form_(form), tree_(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const QTreeWidgetItem* node = tree_->ItemOf(index);
        // Sections get no editor. Folder and yes/no values also end with a null editor, which
        // EditorOpened is still told about.
        if (!node || TFoParams::IsSection(node))
            return nullptr;
        QWidget* editor = nullptr;
        switch (TFoParams::NodeKind(node)) {
        case TParamKind::List: {
            auto* box = new QComboBox(parent);
            box->addItems(TFoParams::NodeChoices(node));
            editor = box;
            break;
        }
        case TParamKind::Number: {
            auto* edit = new QLineEdit(parent);
            // Allows the same characters IsNumberText accepts. An emptied value is judged by its
            // "?" at the next load and comes back as Plain.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+0-9]*")), edit));
            editor = edit;
            break;
        }
        case TParamKind::Plain:
        case TParamKind::Text: editor = new QLineEdit(parent); break;
        case TParamKind::Folder:
        case TParamKind::YesNo: break;
        }
        tree_->EditorOpened(editor);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QTreeWidgetItem* node = tree_->ItemOf(index);
        const QString value = form_->ParamTreeview1ParamEditStart(node);
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // A stored value the catalogue does not list stays selectable, so
            // that closing the list changes nothing.
            if (box->findText(value, Qt::MatchFixedString) < 0)
                box->insertItem(0, value);
            // MatchFixedString compares without regard to case, so a stored "ein" selects "Ein".
            box->setCurrentIndex(box->findText(value, Qt::MatchFixedString));
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setText(value);
        }
    }

    // The text goes through ParamTreeview1ParamEditDone, not straight into the model, so catalogue
    // mapping and dependent values apply.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        QTreeWidgetItem* node = tree_->ItemOf(index);
        if (auto* box = qobject_cast<QComboBox*>(editor))
            form_->ParamTreeview1ParamEditDone(node, box->currentText());
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            form_->ParamTreeview1ParamEditDone(node, edit->text());
    }

private:
    TFoParams* form_;
    TParamTreeview* tree_;
};

int CompareNames(const QString& a, const QString& b)
{
    // Ties are broken with case, so the order is total. "ABC" and "abc" compare equal without
    // case, and "ABC" sorts first because 'A' comes before 'a'.
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c : QString::compare(a, b, Qt::CaseSensitive);
}

// The section an item belongs to: itself, its parent, or none at the top level.
QTreeWidgetItem* SectionOf(QTreeWidgetItem* node)
{
    if (!node)
        return nullptr;
    if (TFoParams::IsSection(node))
        return node;
    // A parameter at the top level has no parent, so the result is null.
    return node->parent();
}

QString SectionName(const QTreeWidgetItem* section)
{
    return section ? section->data(0, RoleKey).toString() : QString();
}

}  // namespace

void TParamTreeview::CommitOpenEditor()
{
    QWidget* editor = openEditor_;
    openEditor_ = nullptr;
    // The stored editor is forgotten first. It is only committed while the view is still editing,
    // so an editor the view has already closed is not committed again.
    if (!editor || state() != QAbstractItemView::EditingState)
        return;
    // commitData ends in the delegate's setModelData and so in ParamTreeview1ParamEditDone.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// ---------------------------------------------------------------------------
// Catalogue

QString CatalogFileName()
{
    // Every catalogue read and write uses this one file.
    return Defaultspath + QStringLiteral("/defaults.ini");
}

TCatalog::TCatalog()
{
    // Each TCatalog reads the file when it is made. TextToTree and ParamTreeview1ParamEditDone
    // build a new one each time, so catalogue edits are seen at their next use.
    try {
        ini_ = std::make_shared<platform::TMemIniFile>(CatalogFileName());
    } catch (...) {
        ini_.reset();  // an unreadable catalogue offers no lists
    }
}

QString TCatalog::Section(const QString& name)
{
    // A blank name yields no section, so every lookup for it comes back empty. For example "Typ"
    // becomes "KAT_Typ".
    if (name.trimmed().isEmpty())
        return {};
    return QStringLiteral("KAT_") + name;
}

bool TCatalog::HasSection(const QString& name) const
{
    const QString section = Section(name);
    return ini_ && !section.isEmpty() && ini_->SectionExists(section);
}

QString TCatalog::Entry(const QString& name, const QString& key) const
{
    const QString section = Section(name);
    if (!ini_ || section.isEmpty())
        return {};
    return ini_->ReadString(section, key, QString());
}

QStringList TCatalog::List(const QString& name, const QString& key) const
{
    return CommaList(Entry(name, key));
}

QStringList TCatalog::Choices(const QString& name) const
{
    return List(name, QStringLiteral("Strings"));
}

QString TCatalog::ValueToString(const QString& name, const QString& value) const
{
    const QStringList strings = Choices(name);
    const QString section = Section(name);
    // Without a "Values" key, the "Strings" serve as their own values.
    const QString valuesText = ini_ && !section.isEmpty() && ini_->ValueExists(section, QStringLiteral("Values"))
                                   ? Entry(name, QStringLiteral("Values"))
                                   : Entry(name, QStringLiteral("Strings"));
    // Example: with Strings "Aus,Ein" and Values "0,1", the value "1" is found at position 1 and
    // shows as "Ein". The value "7" is not found and shows as "7".
    const qsizetype i = IndexIgnoringCase(CommaList(valuesText), value);
    return i >= 0 && i < strings.size() ? strings[i] : value;
}

QString TCatalog::StringToValue(const QString& name, const QString& text) const
{
    const QString section = Section(name);
    const QString valuesText = ini_ && !section.isEmpty() && ini_->ValueExists(section, QStringLiteral("Values"))
                                   ? Entry(name, QStringLiteral("Values"))
                                   : Entry(name, QStringLiteral("Strings"));
    const QStringList values = CommaList(valuesText);
    // The reverse of ValueToString: "Ein" is found among the choices at position 1 and is stored
    // as "1". Unknown text is stored as typed.
    const qsizetype i = IndexIgnoringCase(Choices(name), text);
    return i >= 0 && i < values.size() ? values[i] : text;
}

// ---------------------------------------------------------------------------
// Editor form

TFoParams::TFoParams(QWidget* parent) : QDialog(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FoParams"));
    setModal(true);
    setFont(FontPx("MS Sans Serif", 11));
    // This default position is replaced by EditIniFile and EditTextList.
    setGeometry(427, 210, 522, 423);

    ToolBar = new QWidget(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setFixedHeight(27);
    openbtn = ToolButton(ToolBar, "openbtn", 31, QString());
    openbtn->setIcon(ToolGlyph('o'));
    // A disabled spacer; FormResize gives it the toolbar width left over.
    Platzhalter = ToolButton(ToolBar, "Platzhalter", 40, QString());
    Platzhalter->setEnabled(false);
    ESCBtn = ToolButton(ToolBar, "ESCBtn", 30, QStringLiteral("abbrechen"));
    ESCBtn->setIcon(ToolGlyph('x'));
    OKBtn = ToolButton(ToolBar, "OKBtn", 30, QStringLiteral("Daten übernehmen"));
    OKBtn->setIcon(ToolGlyph('k'));
    connect(openbtn, &QToolButton::clicked, this, [this] { openbtnClick(); });
    // Both buttons close through done, so TextList is rewritten even on cancel; callers decide by
    // the result.
    connect(ESCBtn, &QToolButton::clicked, this, [this] { done(mrCancel); });
    connect(OKBtn, &QToolButton::clicked, this, [this] { done(mrOk); });

    ParamTreeview1 = new TParamTreeview(this);
    ParamTreeview1->setObjectName(QStringLiteral("ParamTreeview1"));
    ParamTreeview1->setHeaderHidden(true);
    ParamTreeview1->setColumnCount(1);
    ParamTreeview1->setFont(FontPx("Lucida Sans Unicode", 13));
    ParamTreeview1->setIndentation(19);
    ParamTreeview1->setWordWrap(true);
    ParamTreeview1->setFocusPolicy(Qt::ClickFocus);
    // Clicks never start an editor; editing begins only when an item is activated and EditParam
    // calls editItem.
    ParamTreeview1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ParamTreeview1->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette pal = ParamTreeview1->palette();
    pal.setColor(QPalette::Base, QColor(192, 192, 192));
    pal.setColor(QPalette::Highlight, QColor(255, 255, 202));
    pal.setColor(QPalette::HighlightedText, QColor(0, 64, 128));
    ParamTreeview1->setPalette(pal);
    ParamTreeview1->setItemDelegate(new TParamDelegate(this, ParamTreeview1));
    // Activating a section does nothing, because EditParam returns for it.
    connect(ParamTreeview1, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* node) { EditParam(node); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar);
    layout->addWidget(ParamTreeview1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Builds a menu action and binds it to a member handler of this form.
    auto item = [this](const char* name, const QString& caption, void (TFoParams::*handler)()) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    neueslabel1 = item("neueslabel1", QStringLiteral("Neue Variable"), &TFoParams::neueslabel1Click);
    NeuerAbschnitt1 = item("NeuerAbschnitt1", QStringLiteral("Neuer Abschnitt"), &TFoParams::NeuerAbschnitt1Click);
    PopupMenu1->addSeparator();
    KatalogErstellenBearbeiten1 = item("KatalogErstellenBearbeiten1", QStringLiteral("Katalog Erstellen/Bearbeiten"),
                                       &TFoParams::KatalogErstellenBearbeiten1Click);
    PopupMenu1->addSeparator();
    BearbeitenalsText1 =
        item("BearbeitenalsText1", QStringLiteral("Bearbeiten als Text"), &TFoParams::BearbeitenalsText1Click);
    PopupMenu1->addSeparator();
    Delvar = item("Delvar", QStringLiteral("Eintrag löschen"), &TFoParams::DelvarClick);
    connect(ParamTreeview1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ParamTreeview1->viewport()->mapToGlobal(at)); });

    JvOpenDialog = new QFileDialog(this);
    JvOpenDialog->setObjectName(QStringLiteral("JvOpenDialog"));
    // The non-native dialog only accepts a file that already exists.
    JvOpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    JvOpenDialog->setFileMode(QFileDialog::ExistingFile);

    msg::AttachFormTranslator(this);
    // Lays out the toolbar once at construction; resizeEvent does it again on every later resize.
    FormResize();
}

TFoParams::~TFoParams() = default;

// A null item counts as no section.
bool TFoParams::IsSection(const QTreeWidgetItem* node)
{
    return node && node->data(0, RoleIsSection).toBool();
}

// Sections and keys made only of blanks give an empty name, and TreeToText skips both.
QString TFoParams::NodeKeyName(const QTreeWidgetItem* node)
{
    if (!node || IsSection(node))
        return {};
    return node->data(0, RoleKey).toString().trimmed();
}

QString TFoParams::NodeValue(const QTreeWidgetItem* node)
{
    return node ? node->data(0, RoleValue).toString() : QString();
}

QString TFoParams::NodeShown(const QTreeWidgetItem* node)
{
    return node ? node->data(0, RoleShown).toString() : QString();
}

// The kind is stored as an int; a null item counts as Plain.
TParamKind TFoParams::NodeKind(const QTreeWidgetItem* node)
{
    return node ? static_cast<TParamKind>(node->data(0, RoleKind).toInt()) : TParamKind::Plain;
}

QString TFoParams::NodeReference(const QTreeWidgetItem* node)
{
    switch (NodeKind(node)) {
    case TParamKind::List: return QStringLiteral("List");
    case TParamKind::Text: return QStringLiteral("Edit");
    default: return QStringLiteral("edit");
    }
}

QStringList TFoParams::NodeChoices(const QTreeWidgetItem* node)
{
    // Yes/no values always offer this fixed pair, whatever their stored choices are.
    if (NodeKind(node) == TParamKind::YesNo)
        return {QStringLiteral("Nein"), QStringLiteral("Ja")};
    return node ? node->data(0, RoleChoices).toStringList() : QStringList();
}

// Turns any parameter into free text and drops its catalogue choices. The stored and shown values
// stay as they are until the next SetValue.
void TFoParams::SetNodeEditKind(QTreeWidgetItem* node)
{
    if (!node || IsSection(node))
        return;
    node->setData(0, RoleKind, static_cast<int>(TParamKind::Text));
    node->setData(0, RoleChoices, QVariant());
    node->setFlags(node->flags() | Qt::ItemIsEditable);
}

QTreeWidgetItem* TFoParams::AddSection(const QString& name)
{
    auto* node = new QTreeWidgetItem(ParamTreeview1);
    node->setData(0, RoleIsSection, true);
    node->setData(0, RoleKey, name);
    node->setIcon(0, QIcon(SectionImage()));
    // The gradient runs over the first 400 px of the row.
    QLinearGradient gradient(0, 0, 400, 0);
    gradient.setColorAt(0, QColor(0, 255, 255));
    gradient.setColorAt(1, QColor(0, 0, 255));
    node->setBackground(0, QBrush(gradient));
    // Sections can be selected but never edited in place.
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    Refresh(node);
    return node;
}

QTreeWidgetItem* TFoParams::AddParam(QTreeWidgetItem* section, const QString& key, const QString& value,
                                     const TCatalog& catalog)
{
    // The catalogue name is "<section>.<key>". A key outside any section gives ".<key>".
    const QString name = SectionName(section) + QLatin1Char('.') + key;
    const QString line = key + QLatin1Char('=') + value;
    // An empty value is decided on as the "?" it shows.
    const QString decided = ShownOf(value);
    TParamKind kind = TParamKind::Plain;
    QString shown = decided;
    QStringList choices;
    // The folder test looks at the whole "key=value" line, so a value that holds one of these
    // words also makes a folder.
    const QString upper = line.toUpper();
    if (upper.contains(QStringLiteral("PATH")) || upper.contains(QStringLiteral("DATABASE")) ||
        upper.contains(QStringLiteral("PFAD"))) {
        kind = TParamKind::Folder;
    } else if (catalog.HasSection(name)) {
        kind = TParamKind::List;
        choices = catalog.Choices(name);
        shown = catalog.ValueToString(name, decided);
    } else if (IsNumberText(decided)) {
        kind = TParamKind::Number;
    } else if (IsYesNoWord(decided)) {
        kind = TParamKind::YesNo;
    }

    return MakeParam(section, key, value, shown, kind, choices);
}

QTreeWidgetItem* TFoParams::MakeParam(QTreeWidgetItem* section, const QString& key, const QString& value,
                                      const QString& shown, TParamKind kind, const QStringList& choices)
{
    // A null section puts the parameter at the top level.
    auto* node = section ? new QTreeWidgetItem(section) : new QTreeWidgetItem(ParamTreeview1);
    node->setData(0, RoleIsSection, false);
    node->setData(0, RoleKey, key);
    node->setData(0, RoleKind, static_cast<int>(kind));
    node->setData(0, RoleChoices, choices);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Folders and yes/no values are not editable in place; EditParam changes them directly.
    if (kind != TParamKind::Folder && kind != TParamKind::YesNo)
        flags |= Qt::ItemIsEditable;
    node->setFlags(flags);
    SetValue(node, value, shown);
    return node;
}

void TFoParams::TextToTree()
{
    // The tree is rebuilt from scratch, so selection and collapsed sections are lost.
    ParamTreeview1->clear();
    // The catalogue is read once for the whole rebuild.
    const TCatalog catalog;
    QTreeWidgetItem* section = nullptr;
    for (const QString& raw : TextList) {
        // Comments and lines that are no key are not shown; writing back keeps them.
        const TIniTextLine line = ClassifyIniLine(raw);
        // Keys before the first section get a null section and stand at the top level.
        if (line.kind == TIniTextLine::Kind::Section)
            section = AddSection(line.name);
        else if (line.kind == TIniTextLine::Kind::Key)
            AddParam(section, line.name, line.value, catalog);
    }
    SortTree();
}

void TFoParams::SortTree()
{
    // Keys that stand before any section stay before all sections (the INI
    // reader would otherwise file them under the section sorted ahead of
    // them); repeated keys keep their order, as the first one is the one read.
    auto sorted = [](QList<QTreeWidgetItem*> items) {
        // Parameters sort ahead of sections, then by name.
        std::stable_sort(items.begin(), items.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
            if (IsSection(a) != IsSection(b))
                return !IsSection(a);
            return CompareNames(a->data(0, RoleKey).toString().trimmed(), b->data(0, RoleKey).toString().trimmed()) < 0;
        });
        return items;
    };
    // takeChildren removes the items from the tree, so they are sorted outside it and added back.
    const QList<QTreeWidgetItem*> top = sorted(ParamTreeview1->invisibleRootItem()->takeChildren());
    for (QTreeWidgetItem* node : top) {
        if (IsSection(node))
            node->addChildren(sorted(node->takeChildren()));
    }
    ParamTreeview1->invisibleRootItem()->addChildren(top);
    // Expanding only works once the items are back in the tree, so it comes after addChildren.
    for (QTreeWidgetItem* node : top)
        if (IsSection(node))
            node->setExpanded(true);
}

// Only section lines and key=value lines come out, in tree order. Because SortTree puts top-level
// parameters first, they are written before the first "[...]" and stay outside every section.
void TFoParams::TreeToText()
{
    TextList.clear();
    auto addParam = [this](const QTreeWidgetItem* node) {
        const QString key = NodeKeyName(node);
        if (!key.isEmpty())
            TextList << key + QLatin1Char('=') + NodeValue(node);
    };
    QTreeWidgetItem* root = ParamTreeview1->invisibleRootItem();
    for (int i = 0; i < root->childCount(); ++i) {
        const QTreeWidgetItem* node = root->child(i);
        if (!IsSection(node)) {
            addParam(node);
            continue;
        }
        TextList << QLatin1Char('[') + SectionName(node) + QLatin1Char(']');
        for (int j = 0; j < node->childCount(); ++j)
            addParam(node->child(j));
    }
}

// Replaces the whole tree with the content of TextList.
void TFoParams::FormActivate()
{
    TextToTree();
    raise();
    activateWindow();
}

void TFoParams::FormDeactivate()
{
    // Committing first lets a value still in an open editor reach the tree before TreeToText reads
    // it.
    ParamTreeview1->CommitOpenEditor();
    TreeToText();
}

void TFoParams::FormResize()
{
    // Example: with a 522 px toolbar the spacer gets 522 - 31 - 30 - 30 = 431 px, and the buttons
    // then stand at x = 0, 31, 462 and 492.
    const int rest = ToolBar->width() - openbtn->width() - OKBtn->width() - ESCBtn->width();
    Platzhalter->setFixedWidth(std::max(0, rest));
    int x = 0;
    for (QToolButton* b : {openbtn, Platzhalter, ESCBtn, OKBtn}) {
        b->move(x, 1);
        x += b->width();
    }
}

void TFoParams::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TFoParams::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show per exec builds the tree. TextList is only updated on leaving, so a
    // rebuild on a later show would drop the changes made in the tree.
    if (shown_)
        return;
    shown_ = true;
    KeepOnVisibleScreen(*this);
    FormActivate();
}

int TFoParams::exec()
{
    // Clears the flag so each run builds the tree again from the TextList set by the caller.
    shown_ = false;
    return QDialog::exec();
}

void TFoParams::done(int result)
{
    // Every close, including reject, passes through done, so TextList always holds the tree's
    // content afterwards.
    FormDeactivate();
    QDialog::done(result);
}

void TFoParams::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        ESCBtn->click();
        event->accept();
        return;
    }
    // The End key confirms, as OKBtn does, and Escape cancels.
    if (event->key() == Qt::Key_End) {
        OKBtn->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString TFoParams::ParamTreeview1ParamEditStart(const QTreeWidgetItem* node) const
{
    // A list starts on the choice shown; every other editor on the stored
    // value, so an empty value is not turned into its "?".
    return NodeKind(node) == TParamKind::List ? NodeShown(node) : NodeValue(node);
}

void TFoParams::ParamTreeview1ParamEditDone(QTreeWidgetItem* node, const QString& value)
{
    if (!node || IsSection(node))
        return;
    // Non-list values are stored as typed; an empty value shows as "?".
    if (NodeKind(node) != TParamKind::List) {
        SetValue(node, value, ShownOf(value));
        return;
    }
    // A list value maps through the catalogue named "<section>.<key>", but its dependents are
    // looked up in the catalogue named by the bare key.
    const TCatalog catalog;
    QTreeWidgetItem* section = node->parent();
    const QString key = NodeKeyName(node);
    // The choice shown again keeps the stored value, which the catalogue may
    // not list or may map back to another; the values that depend on the
    // choice are applied all the same.
    if (value != NodeShown(node))
        SetValue(node, catalog.StringToValue(SectionName(section) + QLatin1Char('.') + key, value), value);
    // A list at the top level has no siblings to fill.
    if (!section)
        return;
    for (int i = 0; i < section->childCount(); ++i) {
        QTreeWidgetItem* other = section->child(i);
        const QString otherKey = NodeKeyName(other);
        if (other == node || otherKey.isEmpty())
            continue;
        // Example: if "KAT_Typ" holds an entry "Laenge", a sibling "Laenge" becomes free text and
        // takes its value from that entry.
        if (!catalog.Entry(key, otherKey).isEmpty()) {
            SetNodeEditKind(other);
            ApplyDependentValue(catalog, key, value, otherKey, other);
        }
    }
}

void TFoParams::ApplyDependentValue(const TCatalog& catalog, const QString& key, const QString& chosen,
                                    const QString& dependentKey, QTreeWidgetItem* node)
{
    const QStringList strings = catalog.Choices(key);
    const QStringList values = catalog.List(key, dependentKey);
    // The value is picked by the position of the chosen string among the catalogue's choices.
    const qsizetype i = IndexIgnoringCase(strings, chosen);
    // Example: Strings "A,B" and Laenge "10,20" give "20" for the choice "B". An unknown choice,
    // or a list that is too short, gives an empty value.
    const QString dependent = i >= 0 && i < values.size() ? values[i] : QString();
    // The dependent value shows through its own catalogue when it has one.
    const QString shown = catalog.HasSection(dependentKey) ? catalog.ValueToString(dependentKey, dependent) : dependent;
    SetValue(node, dependent, ShownOf(shown));
}

void TFoParams::EditParam(QTreeWidgetItem* node)
{
    if (!node || IsSection(node))
        return;
    switch (NodeKind(node)) {
    case TParamKind::Folder: {
        // The key name, the current value and the program path go to the folder chooser.
        const QString folder = ChooseFolder(NodeKeyName(node), NodeValue(node), AppPath);
        // An empty answer leaves the value unchanged.
        if (!folder.isEmpty())
            ParamTreeview1ParamEditDone(node, folder);
        break;
    }
    case TParamKind::YesNo: {
        // Each activation toggles the value and always writes the German words. For example "TRUE"
        // becomes "Nein".
        const bool yes = StrToBoolWords(NodeValue(node));
        ParamTreeview1ParamEditDone(node, yes ? QStringLiteral("Nein") : QStringLiteral("Ja"));
        break;
    }
    // Opens the delegate's editor for the remaining kinds, which are all editable.
    default: ParamTreeview1->editItem(node, 0); break;
    }
}

void TFoParams::AddVariable(const QString& value)
{
    QTreeWidgetItem* selected = ParamTreeview1->currentItem();
    // Without a selection nothing is added, because the selection decides the section.
    if (!selected)
        return;
    QString name = QStringLiteral("NeueVariable");
    if (!InputString(QStringLiteral("Variablenname:"), name))
        return;
    // The "?" asked for is the tree's text for an empty value.
    const QString stored = value == kEmptyParam ? QString() : value;
    // The new key is Plain until the next load decides its kind. The name is not checked for
    // duplicates.
    auto* node = MakeParam(SectionOf(selected), name, stored, ShownOf(stored), TParamKind::Plain, {});
    // The stable sort keeps a repeated name after the one already there.
    SortTree();
    ParamTreeview1->setCurrentItem(node);
}

void TFoParams::neueslabel1Click()
{
    AddVariable(kEmptyParam);
}

void TFoParams::NeuerAbschnitt1Click()
{
    QString name = QStringLiteral("NeueSection");
    if (!InputString(QStringLiteral("Sectionname :"), name))
        return;
    // Sections are always added at the top level, and duplicate names are allowed.
    QTreeWidgetItem* node = AddSection(name);
    SortTree();
    ParamTreeview1->setCurrentItem(node);
}

void TFoParams::DelvarClick()
{
    QTreeWidgetItem* selected = ParamTreeview1->currentItem();
    if (!selected)
        return;
    if (!AskYesNo(msg::Tr(QStringLiteral("Eintrag wirklich löschen?"))))
        return;
    // Deleting a section item also deletes its parameters.
    delete selected;
}

void TFoParams::BearbeitenalsText1Click()
{
    QTreeWidgetItem* selected = ParamTreeview1->currentItem();
    if (!selected || IsSection(selected))
        return;
    // Only the kind changes here; the shown text stays until the next edit.
    SetNodeEditKind(selected);
}

void TFoParams::KatalogErstellenBearbeiten1Click()
{
    QTreeWidgetItem* selected = ParamTreeview1->currentItem();
    if (!selected || IsSection(selected))
        return;
    // FOGX514.bounds and the like share one catalogue: the part after the last dot.
    QString key = NodeKeyName(selected);
    // A name ending in a dot stops early: "A.B." becomes "B." and is not cut further.
    for (;;) {
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        if (dot < 0 || dot == key.size() - 1)
            break;
        key = key.mid(dot + 1);
    }
    if (key.isEmpty())
        return;

    const QString section = TCatalog::Section(key);
    QStringList lines;
    try {
        platform::TMemIniFile catalog(CatalogFileName());
        // A missing catalogue section is created with empty "Strings" and "Values", so the text
        // editor opens on a template.
        if (!catalog.SectionExists(section)) {
            catalog.WriteString(section, QStringLiteral("Strings"), QString());
            catalog.WriteString(section, QStringLiteral("Values"), QString());
            catalog.UpdateFile();
        }
        lines << QLatin1Char('[') + section + QLatin1Char(']');
        lines << catalog.ReadSectionValues(section);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }

    // The tree is saved to TextList first, because FormActivate rebuilds it after the nested
    // editor closes.
    FormDeactivate();
    QString text = lines.join(QStringLiteral("\r\n"));
    // Opens a nested editor in the screen centre; the text changes only if it is confirmed.
    EditTextList(this, text, msg::Tr(QStringLiteral("Katalog bearbeiten")), TPosition::ScreenCenter);
    const QStringList result = platform::SplitTextLines(text);
    try {
        platform::TMemIniFile catalog(CatalogFileName());
        // If only the section line is left, or nothing at all, the catalogue section is erased.
        if (result.size() > 1) {
            QStringList written;
            for (const QString& line : result) {
                // The section line is the catalogue's own; a value may hold brackets.
                if (line.startsWith(QLatin1Char('[')))
                    continue;
                // A line without "=" writes its whole text as a key with an empty value.
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                const QString name = eq < 0 ? line : line.left(eq);
                // A repeated name is skipped without regard to case, so the first line wins.
                if (IndexIgnoringCase(written, name) >= 0)
                    continue;
                written << name;
                catalog.WriteString(section, name, eq < 0 ? QString() : line.mid(eq + 1));
            }
        } else {
            catalog.EraseSection(section);
        }
        catalog.UpdateFile();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // The rebuild uses a fresh catalogue, so list kinds and shown strings reflect the edit.
    FormActivate();
}

void TFoParams::openbtnClick()
{
    JvOpenDialog->setDirectory(Configpath);
    if (JvOpenDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = JvOpenDialog->selectedFiles();
    if (files.isEmpty())
        return;
    // The current tree is saved before the nested editor, which writes its own file, and rebuilt
    // afterwards.
    FormDeactivate();
    EditIniFile(files.first());
    FormActivate();
}

// ---------------------------------------------------------------------------
// Calls

namespace {

// Right and bottom are x + width and y + height.
TBounds BoundsOf(const QWidget& w)
{
    const QRect g = w.geometry();
    return TBounds{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

bool IsSettingsFile(const QString& fileName)
{
    // Both paths are resolved before comparing; a file that does not exist gives an empty path and
    // never matches.
    const QString a = QFileInfo(fileName).canonicalFilePath();
    return !a.isEmpty() && a == QFileInfo(SettingsFileName).canonicalFilePath();
}

void ShowWriteError(const QString& fileName, const std::exception& e)
{
    ShowError(msg::Tr(QStringLiteral("Fehler beim Speichern von")) + QLatin1Char(' ') + fileName +
              QStringLiteral("<BR>") + QString::fromUtf8(e.what()));
}

}  // namespace

bool EditSettingsFile()
{
    if (!HaveWidgets())
        return false;
    // Brings the settings object up to date before its text is read.
    ApplyIniUpdates();
    if (!SettingsIni)
        return false;
    // The editor is freed on every return. It uses its default geometry, without the stored
    // bounds.
    const auto editor = std::make_unique<TFoParams>();
    editor->setWindowTitle(QStringLiteral("Molvaner.ini"));
    const QStringList shown = SettingsIni->GetStrings();
    editor->TextList = shown;
    // On cancel nothing is written.
    if (editor->exec() != TFoParams::mrOk)
        return false;
    // Built from the lines shown and the editor's result.
    const QStringList confirmed = MergeIniEdit(shown, editor->TextList);
    // Nothing changed: the settings the program wrote meanwhile stay as they are.
    if (confirmed == shown)
        return true;
    // While the editor was open the daily log may have released the settings
    // object for its copy, or an update script replaced it: write into the one
    // that is open now, never into one kept from before.
    ApplyIniUpdates();
    if (!SettingsIni)
        return false;
    try {
        // Replaces the whole content of the settings object before writing it.
        SettingsIni->SetStrings(confirmed);
        SettingsIni->UpdateFile();
    } catch (const std::exception& e) {
        ShowWriteError(SettingsFileName, e);
        return false;
    }
    return true;
}

bool EditIniFile(const QString& fileName)
{
    if (!HaveWidgets())
        return false;
    const auto editor = std::make_unique<TFoParams>();
    // The stored bounds default to the dialog's own geometry. They are written back on every path
    // below, including read errors and cancel.
    const TBounds b = ReadBoundsSetting(QStringLiteral("FoParams"), QStringLiteral("Bounds"), BoundsOf(*editor));
    editor->setGeometry(b.Left, b.Top, b.Width(), b.Height());
    editor->setWindowTitle(QFileInfo(fileName).fileName());
    bool written = false;
    // A missing file is an empty one, as for the INI document.
    const std::optional<QByteArray> bytes =
        QFileInfo::exists(fileName) ? platform::ReadFileBytes(fileName) : std::optional<QByteArray>(QByteArray());
    // A read failure shows an error, and nothing is edited or written.
    if (!bytes) {
        ShowError(msg::Tr(QStringLiteral("Fehler beim Lesen von")) + QLatin1Char(' ') + fileName);
    } else if (!platform::IsEightBitText(*bytes)) {
        // Saved as UTF-16 or binary, it would show as NUL characters, and a
        // confirmed value would write its line as 8-bit text into it: such a
        // file is refused as a language file is, and never written.
        ShowError(msg::Tr(QStringLiteral("Datei ist keine Textdatei, nicht bearbeitet:")) + QLatin1Char(' ') +
                  fileName);
    } else {
        // The decoded bytes are split into lines; these lines are also what the result is compared
        // against.
        const QStringList lines = platform::SplitTextLines(platform::DecodeText(*bytes));
        editor->TextList = lines;
        if (editor->exec() == TFoParams::mrOk) {
            try {
                // Confirmed without a change, the file is not touched at all:
                // it may be no INI file, or one in a form of its own.
                const QStringList confirmed = MergeIniEdit(lines, editor->TextList);
                // A file that did not exist is created even when confirmed without a change.
                if (confirmed != lines || !QFileInfo::exists(fileName))
                    platform::WriteTextFileAtomic(fileName, confirmed);
                written = true;
                // The program's own settings file: the open settings object holds
                // the old text and would write it back with the next setting.
                if (IsSettingsFile(fileName))
                    SettingsIni.reset();
            } catch (const std::exception& e) {
                ShowWriteError(fileName, e);
            }
        }
    }
    // The result is true only after a confirmed run that wrote the file or found nothing to write.
    WriteBoundsSetting(QStringLiteral("FoParams"), QStringLiteral("Bounds"), BoundsOf(*editor));
    return written;
}

void EditTextList(TFoParams* parent, QString& text, const QString& caption, TFoParams::TPosition placement)
{
    if (!HaveWidgets())
        return;
    const auto editor = std::make_unique<TFoParams>();
    editor->setWindowTitle(caption);
    editor->TextList = platform::SplitTextLines(text);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect s = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // Example: with the parent at x = 100 and 530 px wide, left = 632. Since 632 + 522 exceeds
    // 1024, left becomes 1024 - 522 - 2 = 500.
    if (placement == TFoParams::TPosition::Designed && parent) {
        const QRect p = parent->frameGeometry();
        int left = p.x() + p.width() + 2;
        if (left + editor->width() > s.width())
            left = s.width() - editor->width() - 2;
        int top = p.y();
        // A top below the screen is pulled up to 10 px above its bottom edge.
        if (top > s.height())
            top = s.height() - 10;
        editor->move(left, top);
    } else {
        // Used for ScreenCenter, and for a designed placement without a parent.
        editor->move(s.x() + (s.width() - editor->width()) / 2, s.y() + (s.height() - editor->height()) / 2);
    }
    // On cancel the text is left as it was; on OK it is rejoined with CRLF.
    if (editor->exec() == TFoParams::mrOk)
        text = editor->TextList.join(QStringLiteral("\r\n"));
}

}  // namespace zv
