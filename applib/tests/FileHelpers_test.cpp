/*
 * Tests DeleteFileRobust and CopyFileLZ on files under the fixture's data and export folders, with
 * names given either as full paths or through $DATAPATH and $EXPORTPATH. SetUp routes every notice
 * the file helpers raise into notices, and TearDown removes that hook before the fixture goes, so
 * each test can check both the returned flag and the exact notices in their order.
 */
#include "applib/tests/AppFixture.h"

#include "applib/VariableRegistry.h"
#include "applib/ZVLIB_FIL.h"

#include <QFileInfo>

using namespace zv;

namespace {

class FileHelpersTest : public zvtest::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The hook captures this fixture, which is why TearDown clears it first, before the base
        // fixture is torn down.
        SetFileNoticeFunction([this](const QString& text) { notices.push_back(text); });
    }
    void TearDown() override
    {
        SetFileNoticeFunction({});
        AppFixture::TearDown();
    }
    std::vector<QString> notices;
};

TEST_F(FileHelpersTest, DeleteFileRobust)
{
    Start();
    const QString file = Datapath + QStringLiteral("/old.csv");
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(DeleteFileRobust(QStringLiteral("$DATAPATH/old.csv")));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(notices.empty());

    const QString missing = Datapath + QStringLiteral("/missing.csv");
    // A missing file does not count as deleted: it yields three notices, tagged V1, V2 and V3 in
    // that order, and then false.
    EXPECT_FALSE(DeleteFileRobust(missing));
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0],
              missing + QStringLiteral("<BR>konnte nicht gelöscht werden:(V1)<BR>Attributs: 1111111111111111"));
    EXPECT_EQ(notices[1],
              missing + QStringLiteral("<BR>konnte nicht gelöscht werden(V2):<BR>Attributs: 0001111111111111"));
    EXPECT_EQ(notices[2], missing + QStringLiteral("<BR>konnte nicht gelöscht werden(V3)"));

    // A folder is never deleted, nor anything in it.
    notices.clear();
    const QString folder = Datapath + QStringLiteral("/Serie");
    QDir().mkpath(folder);
    QFile(folder + QStringLiteral("/K01.csv")).open(QIODevice::WriteOnly);
    EXPECT_FALSE(DeleteFileRobust(folder));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/K01.csv")));
    // A folder fails the same way, with three notices.
    EXPECT_EQ(notices.size(), 3u);
}

TEST_F(FileHelpersTest, CopyFileLZExpandsPathVariables)
{
    Start();
    QFile src(Datapath + QStringLiteral("/a.txt"));
    ASSERT_TRUE(src.open(QIODevice::WriteOnly));
    src.write("Kennlinie");
    src.close();
    EXPECT_TRUE(CopyFileLZ(QStringLiteral("$DATAPATH/a.txt"), QStringLiteral("$EXPORTPATH/b.txt")));
    QFile dst(Exportpath + QStringLiteral("/b.txt"));
    ASSERT_TRUE(dst.open(QIODevice::ReadOnly));
    EXPECT_EQ(dst.readAll(), QByteArray("Kennlinie"));
    EXPECT_FALSE(CopyFileLZ(QStringLiteral("$DATAPATH/none.txt"), QStringLiteral("$EXPORTPATH/c.txt")));
}

}  // namespace
