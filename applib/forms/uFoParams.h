#pragma once
// The settings editor: an INI text shown as a tree of sections and
// parameters, each value with an editor of its kind, and turned back into INI
// text; and the catalogue <Defaultspath>/defaults.ini that supplies choice
// lists ("KAT_" + name: Strings, Values and the values other settings take
// for each choice).
//
// Every parameter item keeps its key, its stored value and its kind as data;
// the text the tree shows is made from them and never read back, so a value
// holding "<", ">", "=", quotes or a literal "?" comes back as it went in, and
// a catalogue value the operator did not touch is never mapped twice.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <memory>

class QAction;
class QFileDialog;
class QMenu;
class QToolButton;

namespace platform {
class TMemIniFile;
}

namespace zv {

// The catalogue as it stands in the file when the snapshot is taken; a
// missing file reads as empty.
class TCatalog {
public:
    TCatalog();  // reads CatalogFileName()

    // "KAT_" + name; empty when the name is empty after trimming.
    static QString Section(const QString& name);
    bool HasSection(const QString& name) const;
    QStringList Choices(const QString& name) const;  // the Strings list
    QString ValueToString(const QString& name, const QString& value) const;
    QString StringToValue(const QString& name, const QString& text) const;
    // A key of a catalogue section as a comma list.
    QStringList List(const QString& name, const QString& key) const;
    QString Entry(const QString& name, const QString& key) const;

private:
    std::shared_ptr<platform::TMemIniFile> ini_;
};

// <Defaultspath>/defaults.ini
QString CatalogFileName();

// A parameter's kind: how it is edited.
enum class TParamKind { Plain, Folder, Number, YesNo, List, Text };

// The in-place editors of the tree; items are made only by TFoParams.
class TParamTreeview : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;
    QTreeWidgetItem* ItemOf(const QModelIndex& index) const { return itemFromIndex(index); }

    void EditorOpened(QWidget* editor) { openEditor_ = editor; }
    // Hands a value still in an in-place editor to its item and closes the
    // editor: the tool bar's buttons take no focus, so leaving the editor
    // that way alone would lose what was typed.
    void CommitOpenEditor();

private:
    QPointer<QWidget> openEditor_;
};

class TFoParams : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    enum class TPosition { Designed, ScreenCenter };

    explicit TFoParams(QWidget* parent = nullptr);
    ~TFoParams() override;

    // Components, owned by the widget tree.
    QWidget* ToolBar;
    QToolButton* openbtn;
    QToolButton* Platzhalter;
    QToolButton* ESCBtn;
    QToolButton* OKBtn;
    TParamTreeview* ParamTreeview1;
    QMenu* PopupMenu1;
    QAction* neueslabel1;
    QAction* NeuerAbschnitt1;
    QAction* KatalogErstellenBearbeiten1;
    QAction* BearbeitenalsText1;
    QAction* Delvar;
    QFileDialog* JvOpenDialog;

    // The INI text the editor shows and returns.
    QStringList TextList;

    void TextToTree();
    void TreeToText();

    // Text and tree follow each other when the editor shows, closes or hands
    // over to a dialog of its own.
    void FormActivate();
    void FormDeactivate();
    void FormResize();

    void openbtnClick();
    void neueslabel1Click();
    void NeuerAbschnitt1Click();
    void KatalogErstellenBearbeiten1Click();
    void BearbeitenalsText1Click();
    void DelvarClick();

    // The value an in-place editor starts with, and what it hands back.
    QString ParamTreeview1ParamEditStart(const QTreeWidgetItem* node) const;
    void ParamTreeview1ParamEditDone(QTreeWidgetItem* node, const QString& value);
    // Runs the editor of the parameter's kind (double click or Enter).
    void EditParam(QTreeWidgetItem* node);

    // What an item holds.
    static bool IsSection(const QTreeWidgetItem* node);
    static QString NodeKeyName(const QTreeWidgetItem* node);  // trimmed key; empty for a section
    static QString NodeValue(const QTreeWidgetItem* node);    // the value written back
    static QString NodeShown(const QTreeWidgetItem* node);    // the value as shown ("?" for empty)
    static TParamKind NodeKind(const QTreeWidgetItem* node);
    static QString NodeReference(const QTreeWidgetItem* node);  // "edit", "List" or "Edit"
    static QStringList NodeChoices(const QTreeWidgetItem* node);
    static void SetNodeEditKind(QTreeWidgetItem* node);  // from now on a text parameter

    int exec() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* AddSection(const QString& name);
    QTreeWidgetItem* AddParam(QTreeWidgetItem* section, const QString& key, const QString& value,
                              const TCatalog& catalog);
    QTreeWidgetItem* MakeParam(QTreeWidgetItem* section, const QString& key, const QString& value, const QString& shown,
                               TParamKind kind, const QStringList& choices);
    void AddVariable(const QString& value);
    void ApplyDependentValue(const TCatalog& catalog, const QString& key, const QString& chosen,
                             const QString& dependentKey, QTreeWidgetItem* node);
    void SortTree();

    bool shown_ = false;
};

// The program's settings file in the editor; true when confirmed and saved.
bool EditSettingsFile();
// Any INI file in the editor; true when confirmed and the file was written.
bool EditIniFile(const QString& fileName);
// A text in a nested editor; `text` is replaced only on OK.
void EditTextList(TFoParams* parent, QString& text, const QString& caption, TFoParams::TPosition placement);

}  // namespace zv
