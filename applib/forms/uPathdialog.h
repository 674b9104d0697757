#pragma once
// The folder dialog: a folder tree, the files of the selected folder and a
// path edit whose text is the answer.

#include <QDialog>
#include <QString>

class QFileSystemModel;
class QLineEdit;
class QListView;
class QPushButton;
class QSplitter;
class QTreeView;
class QWidget;

namespace zv {

class TPathdialog : public QDialog {
    Q_OBJECT
public:
    explicit TPathdialog(QWidget* parent = nullptr);
    ~TPathdialog() override;

    // Components, owned by the widget tree.
    QTreeView* FolderTreeView;
    QSplitter* Splitter1;
    QListView* FileListView;
    QWidget* Panel1;
    QLineEdit* EditPath;
    QPushButton* BitBtn1;  // OK
    QPushButton* BitBtn2;  // cancel

    // Selects the folder in the tree; false (and nothing changes) when the
    // tree cannot show it.
    bool SelectFolder(const QString& path);

    void FormShow();
    void FolderTreeViewFolderSelected(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QFileSystemModel* folders_;
    QFileSystemModel* files_;
};

// The folder chosen with OK (the edit's text as it stands, not checked);
// empty when cancelled. The tree starts at the start folder, or at the
// fallback folder when the start folder cannot be shown.
QString ChooseFolder(const QString& caption, const QString& startFolder, const QString& fallbackFolder);

}  // namespace zv
