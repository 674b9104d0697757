#include "platform/NamedMutex.h"
#include "platform/tests/TempDir.h"

#include "testsupport/ChildProcess.h"

#include <QFileInfo>

#include <stdexcept>

#include <unistd.h>

using namespace platform;

namespace {

// Points $XDG_RUNTIME_DIR at a fresh folder for the test and restores it.
class NamedMutexTest : public TempDirTest {
protected:
    void SetUp() override
    {
        hadRuntimeDir_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        oldRuntimeDir_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    }
    void TearDown() override
    {
        if (hadRuntimeDir_)
            qputenv("XDG_RUNTIME_DIR", oldRuntimeDir_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    bool hadRuntimeDir_ = false;
    QByteArray oldRuntimeDir_;
};

// What a copy of the program in the helper mode "mutex-probe" finds.
std::string Probe()
{
    const auto child = testsupport::RunChild(testsupport::Helper("mutex-probe", {"GX514"}));
    return child.ExitCode == 0 ? child.Output : "<exit code " + std::to_string(child.ExitCode) + ">";
}

}  // namespace

TEST(NamedMutexName, IsSanitisedForTheFileName)
{
    struct Case {
        QString name;
        QString sanitised;
    };
    const Case cases[] = {
        {"GX514", "GX514"},
        {"a-b_c.d", "a-b_c.d"},
        {"../etc/passwd", ".._etc_passwd"},
        {"Mein Programm (2)", "Mein_Programm__2_"},
        {"Grüße", "Gr__e"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNamedMutex::SanitisedName(c.name), c.sanitised) << c.name.toStdString();
}

TEST_F(NamedMutexTest, SecondHolderInTheSameProcessSeesTheFirst)
{
    {
        TNamedMutex first("GX514 Test");
        EXPECT_FALSE(first.AlreadyExists());
        EXPECT_TRUE(first.Owned());
        EXPECT_EQ(first.LockFilePath(), Path("GX514_Test.lock"));
        EXPECT_TRUE(QFileInfo::exists(first.LockFilePath()));

        TNamedMutex second("GX514 Test");
        EXPECT_TRUE(second.AlreadyExists());
        EXPECT_FALSE(second.Owned());

        TNamedMutex other("OtherProgram");
        EXPECT_FALSE(other.AlreadyExists());
    }
    // The lock ends with its holder.
    TNamedMutex next("GX514 Test");
    EXPECT_FALSE(next.AlreadyExists());

    TNamedMutex unnamedA(""), unnamedB("");
    EXPECT_FALSE(unnamedA.AlreadyExists());
    EXPECT_FALSE(unnamedB.AlreadyExists());
}

TEST_F(NamedMutexTest, WorksAcrossProcesses)
{
    using namespace std::chrono_literals;
    {
        TNamedMutex mine("GX514");
        ASSERT_FALSE(mine.AlreadyExists());
        EXPECT_EQ(Probe(), "exists\n");
    }
    EXPECT_EQ(Probe(), "owned\n");

    // A copy that holds the lock, then ends normally.
    testsupport::TChildProcess holder(testsupport::Helper("mutex-hold", {"GX514"}));
    ASSERT_EQ(holder.ReadLine(20s), "owned");
    EXPECT_TRUE(TNamedMutex("GX514").AlreadyExists());
    holder.CloseInput();
    ASSERT_EQ(holder.Wait(20s), 0);
    EXPECT_FALSE(TNamedMutex("GX514").AlreadyExists());

    // A copy that holds the lock and is killed: the lock does not outlive it.
    testsupport::TChildProcess killed(testsupport::Helper("mutex-hold", {"GX514"}));
    ASSERT_EQ(killed.ReadLine(20s), "owned");
    EXPECT_TRUE(TNamedMutex("GX514").AlreadyExists());
    killed.Kill();
    ASSERT_FALSE(killed.Running());
    EXPECT_FALSE(TNamedMutex("GX514").AlreadyExists());
}

TEST_F(NamedMutexTest, FallsBackToAPrivateFolderAndReportsAnUnusableFolder)
{
    // Without a runtime folder the lock goes into a folder of this user's own,
    // where another user cannot put a file in its way.
    qputenv("XDG_RUNTIME_DIR", "");
    TNamedMutex fallback("gxplatform-test-fallback");
    const QFileInfo folder(QFileInfo(fallback.LockFilePath()).absolutePath());
    EXPECT_NE(folder.absoluteFilePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(folder.ownerId(), ::getuid());
    EXPECT_FALSE(folder.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
    EXPECT_FALSE(TNamedMutex("gxplatform-test-fallback").Owned()) << "the lock still keeps a second copy out";

    // A lock file that cannot be opened is a failure, not "no other copy".
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    ASSERT_TRUE(QDir(dir_.path()).mkdir("blocked.lock"));
    EXPECT_THROW(TNamedMutex("blocked"), std::runtime_error);
}
