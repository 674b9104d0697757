/*
 * Drives the folder dialog through ChooseFolder with ModalDriver, which answers a modal dialog
 * from inside its own event loop. Each Then step is queued before the call that opens the dialog;
 * it checks the dialog and then clicks a button to close it. SetUp starts the program and makes a
 * folder with the subfolders a and b in the test's temporary folder. TreeFolder and ListedFolder
 * read the tree's current folder and the file list's folder back through their QFileSystemModel.
 */
#include "applib/tests/ModalDriver.h"
#include "applib/tests/MsgTestFixture.h"

#include "applib/forms/uPathdialog.h"

#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTreeView>

using namespace zv;

namespace {

class PathdialogTest : public zvtest::MsgFixture {
protected:
    void SetUp() override
    {
        MsgFixture::SetUp();
        StartWith();
        root = dir.path() + QStringLiteral("/ordner");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/a")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/b")));
    }

    static QString TreeFolder(TPathdialog& d)
    {
        const auto* model = qobject_cast<QFileSystemModel*>(d.FolderTreeView->model());
        return model->filePath(d.FolderTreeView->currentIndex());
    }

    static QString ListedFolder(TPathdialog& d)
    {
        const auto* model = qobject_cast<QFileSystemModel*>(d.FileListView->model());
        // A list without a model gives an empty string.
        return model ? model->filePath(d.FileListView->rootIndex()) : QString();
    }

    QString root;
};

TEST_F(PathdialogTest, CancelledGivesNothingConfirmedGivesTheEditAsTyped)
{
    const struct {
        const char* name;
        const char* typed;  // null: leave the edit as it is
        bool ok;
        // For each case: the text to type into the edit, whether to confirm, and the result
        // ChooseFolder should give.
        const char* expected;  // relative to the start folder "a" of root, "~" for the start text
    } cases[] = {
        {"cancelled", nullptr, false, ""},
        {"cancelled after typing", "/nirgends", false, ""},
        {"confirmed as started", nullptr, true, "~"},
        {"confirmed after typing a folder that does not exist", "/nirgends/neu", true, "/nirgends/neu"},
    };
    const QString start = root + QStringLiteral("/a/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zvtest::ModalDriver driver;
        // The step runs once a visible TPathdialog is the top modal window.
        driver.Then<TPathdialog>([&](TPathdialog& d) {
            EXPECT_EQ(d.windowTitle(), "Datenordner");
            EXPECT_EQ(d.EditPath->text(), start);
            if (c.typed)
                d.EditPath->setText(QString::fromUtf8(c.typed));
            (c.ok ? d.BitBtn1 : d.BitBtn2)->click();
        });
        const QString expected = QString::fromUtf8(c.expected) == "~" ? start : QString::fromUtf8(c.expected);
        // The third argument is the fallback folder. Cancelled gives an empty string; confirmed
        // gives the edit's text as it stands, even for a folder that does not exist.
        EXPECT_EQ(ChooseFolder(QStringLiteral("Datenordner"), start, root), expected);
    }
}

TEST_F(PathdialogTest, TreeStartsAtTheStartOrFallbackFolderAndFillsTheEdit)
{
    zvtest::ModalDriver driver;
    driver.Then<TPathdialog>([&](TPathdialog& d) {
        // With an empty title the dialog keeps its own.
        EXPECT_EQ(d.windowTitle(), "Pathdialog");
        EXPECT_EQ(TreeFolder(d), root + QStringLiteral("/a"));
        EXPECT_EQ(ListedFolder(d), root + QStringLiteral("/a"));
        // Choosing a folder in the tree puts it into the edit and lists its files.
        const auto* model = qobject_cast<QFileSystemModel*>(d.FolderTreeView->model());
        // Choosing a folder in the tree fills the edit and shows that folder in the file list.
        d.FolderTreeView->setCurrentIndex(model->index(root + QStringLiteral("/b")));
        EXPECT_EQ(d.EditPath->text(), root + QStringLiteral("/b"));
        EXPECT_EQ(ListedFolder(d), root + QStringLiteral("/b"));
        d.BitBtn1->click();
    });
    // The start folder exists, so the tree starts there, ahead of the fallback.
    EXPECT_EQ(ChooseFolder(QString(), root + QStringLiteral("/a"), dir.path()), root + QStringLiteral("/b"));

    // A start folder the tree cannot show leaves it at the fallback; the edit shows the start text.
    driver.Then<TPathdialog>([&](TPathdialog& d) {
        // The start folder does not exist, so the tree stands on the fallback while the edit still
        // shows the start text.
        EXPECT_EQ(TreeFolder(d), root + QStringLiteral("/b"));
        EXPECT_EQ(d.EditPath->text(), "/gibt/es/nicht");
        d.BitBtn2->click();
    });
    EXPECT_EQ(ChooseFolder(QString(), QStringLiteral("/gibt/es/nicht"), root + QStringLiteral("/b")), QString());
}

}  // namespace
