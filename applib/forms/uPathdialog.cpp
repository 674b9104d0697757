/*
 * Builds a folder picker: a tree of directories on the left, the entries of the chosen folder on
 * the right and a path edit with OK and cancel below. Two file system models are used, one
 * filtered to folders for the tree and one showing every entry for the list. Choosing a folder in
 * the tree writes its native path to the edit and, once the list has its model (attached on each
 * show), re-roots the list there. ChooseFolder builds the dialog, selects the fallback and then
 * the start folder, centres it on the primary screen and returns the edit's text on OK.
 */
#include "applib/forms/uPathdialog.h"

#include "applib/forms/KeepOnScreen.h"
#include "applib/forms/ZVLIB_MsgTranslate.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace zv {

TPathdialog::TPathdialog(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Pathdialog"));
    setWindowTitle(QStringLiteral("Pathdialog"));
    resize(643, 400);

    folders_ = new QFileSystemModel(this);
    // Directories only, so the tree never lists files; drives give the tree its top-level entries.
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders_->setReadOnly(false);  // rename allowed
    folders_->setRootPath(QDir::rootPath());
    // Gets no root path here: the list is rooted in FormShow and whenever the tree's current
    // folder changes.
    files_ = new QFileSystemModel(this);
    files_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    files_->setReadOnly(false);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    FolderTreeView = new QTreeView(Splitter1);
    FolderTreeView->setObjectName(QStringLiteral("FolderTreeView"));
    FolderTreeView->setModel(folders_);
    // Column 0 is the name; the size, type and date columns are hidden.
    for (int c = 1; c < folders_->columnCount(); ++c)
        FolderTreeView->hideColumn(c);
    FolderTreeView->setHeaderHidden(true);
    FolderTreeView->setDragDropMode(QAbstractItemView::DragDrop);
    FolderTreeView->expand(folders_->index(QDir::rootPath()));
    // currentChanged also fires for SelectFolder's setCurrentIndex, so a programmatic selection
    // updates the edit the same way a click does.
    connect(FolderTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    FolderTreeViewFolderSelected(folders_->filePath(current));
            });

    // Left without a model until FormShow attaches files_.
    FileListView = new QListView(Splitter1);
    FileListView->setObjectName(QStringLiteral("FileListView"));
    FileListView->setMinimumWidth(210);
    FileListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListView->setDragDropMode(QAbstractItemView::DragDrop);
    // Pane 0 is the folder tree, so extra width goes to it and the list keeps its minimum width.
    Splitter1->setStretchFactor(0, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    EditPath = new QLineEdit(Panel1);
    EditPath->setObjectName(QStringLiteral("EditPath"));
    EditPath->setFrame(false);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedSize(71, 25);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Abbrechen"), Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setFixedSize(112, 25);
    // OK accepts whatever the edit holds; nothing checks that it names a folder.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(5, 8, 5, 8);
    panelLayout->addWidget(EditPath, 1);
    panelLayout->addWidget(BitBtn1);
    panelLayout->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(Panel1);

    msg::AttachFormTranslator(this);
}

TPathdialog::~TPathdialog() = default;

bool TPathdialog::SelectFolder(const QString& path)
{
    const QFileInfo info(path);
    // Empty paths, non-directories and unreadable folders are refused before the model is asked.
    if (path.isEmpty() || !info.isDir() || !info.isReadable())
        return false;
    // The model indexes folders by absolute path, so a relative start folder is resolved against
    // the current directory first.
    const QModelIndex index = folders_->index(info.absoluteFilePath());
    if (!index.isValid())
        return false;
    FolderTreeView->setCurrentIndex(index);
    FolderTreeView->scrollTo(index);
    return true;
}

void TPathdialog::FolderTreeViewFolderSelected(const QString& path)
{
    // On Windows "C:/Temp" is shown as "C:\Temp".
    EditPath->setText(QDir::toNativeSeparators(path));
    // Before the first show the list has no model, so only the edit follows the tree; FormShow
    // catches up.
    if (FileListView->model() == files_)
        FileListView->setRootIndex(files_->setRootPath(path));
}

void TPathdialog::FormShow()
{
    FileListView->setModel(files_);
    const QModelIndex current = FolderTreeView->currentIndex();
    if (current.isValid())
        FileListView->setRootIndex(files_->setRootPath(folders_->filePath(current)));
}

void TPathdialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs after the base handler, on every show.
    FormShow();
}

QString ChooseFolder(const QString& caption, const QString& startFolder, const QString& fallbackFolder)
{
    // Widgets need a QApplication; without one the result is the same empty string as a cancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    const auto dialog = std::make_unique<TPathdialog>();
    // Fallback first, then start: when the start folder cannot be selected, the fallback selection
    // stays.
    dialog->SelectFolder(fallbackFolder);
    dialog->SelectFolder(startFolder);
    // Overwrites the native path the selection wrote, so the edit shows the start folder as given,
    // even when it could not be selected.
    dialog->EditPath->setText(startFolder);
    if (!caption.isEmpty())
        dialog->setWindowTitle(caption);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // A 643x400 dialog on a 1920x1080 screen at (0,0) moves to (638,340).
        dialog->move(s.x() + (s.width() - dialog->width()) / 2, s.y() + (s.height() - dialog->height()) / 2);
    }
    KeepOnVisibleScreen(*dialog);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->EditPath->text();
}

}  // namespace zv
