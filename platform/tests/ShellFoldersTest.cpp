/*
 * Checks how Windows folder numbers map to Linux folders, using a made-up home and XDG layout
 * inside the test's temporary folder. Before each test the fixture points HOME, the XDG variables
 * and TMPDIR into that folder, so every expected path can be built with Path and the lookup never
 * reaches the real user's folders. After each test the fixture puts back whatever each variable
 * held before it.
 */
#include "platform/ShellFolders.h"
#include "platform/tests/TempDir.h"

#include <map>
#include <optional>
#include <string>

using namespace platform;

namespace {

// Sets the variables the folder lookup reads and restores them afterwards.
class ShellFoldersTest : public TempDirTest {
protected:
    void Set(const char* name, const QString& value)
    {
        // Only the first Set of a name records the earlier value, so setting a variable twice
        // still restores what it held before the test. A variable that was unset is stored as
        // nullopt and is unset again in TearDown.
        if (!saved_.count(name))
            saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        qputenv(name, QFile::encodeName(value));
    }
    void SetUp() override
    {
        Set("HOME", Path("home"));
        Set("XDG_CONFIG_HOME", Path("home/.config"));
        Set("XDG_DATA_HOME", Path("home/.local/share"));
        Set("XDG_CACHE_HOME", Path("home/.cache"));
        // These list variables hold two entries each, but the expected folders use only the first
        // entry, for example usr/share and not usr2/share.
        Set("XDG_CONFIG_DIRS", Path("etc/xdg") + ":" + Path("etc2/xdg"));
        Set("XDG_DATA_DIRS", Path("usr/share") + ":" + Path("usr2/share"));
        // The trailing slash is there on purpose: TempFolderHasNoTrailingSlash expects the lookup
        // to remove it.
        Set("TMPDIR", Path("tmp") + "/");
        QDir().mkpath(Path("tmp"));
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

    std::map<std::string, std::optional<QByteArray>> saved_;
};

}  // namespace

TEST_F(ShellFoldersTest, MapsWindowsFoldersToTheirLinuxCounterparts)
{
    struct Case {
        int csidl;
        QString folder;
    };
    const Case cases[] = {
        {2, Path("home/.local/share/applications")},
        {7, Path("home/.config/autostart")},
        {11, Path("home/.local/share/applications")},
        {20, Path("home/.local/share/fonts")},
        {22, Path("usr/share/applications")},
        {23, Path("usr/share/applications")},
        {24, Path("etc/xdg/autostart")},
        {26, Path("home/.local/share")},
        {32, Path("home/.cache")},
        {35, Path("usr/share")},
        {40, Path("home")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellFolder(c.csidl), c.folder) << "CSIDL " << c.csidl;

    // Desktop and documents come from the user's folder settings; whatever
    // they are, they lie in the home folder and look like paths.
    for (int csidl : {0, 5, 16}) {
        const QString folder = ShellFolder(csidl);
        EXPECT_TRUE(folder.startsWith(Path("home"))) << csidl << " " << folder.toStdString();
        EXPECT_FALSE(folder.endsWith('/')) << csidl;
    }
    EXPECT_EQ(ShellFolder(0), ShellFolder(16));
}

TEST_F(ShellFoldersTest, FoldersLinuxLacksAreEmpty)
{
    // Negative numbers, numbers out of range and numbers with no Linux folder all give an empty
    // string, not some nearby folder.
    for (int csidl : {6, 8, 9, 19, 21, 25, 27, 31, 33, 34, -1, 1, 3, 36, 41, 1000})
        EXPECT_EQ(ShellFolder(csidl), QString()) << "CSIDL " << csidl;
    EXPECT_EQ(WindowsFolder(), QString());
    EXPECT_EQ(WindowsSystemFolder(), QString());
    EXPECT_EQ(CommonFilesFolder(), QString());
    EXPECT_EQ(ProgramFilesFolder(), "/opt");
}

TEST_F(ShellFoldersTest, TempFolderHasNoTrailingSlash)
{
    EXPECT_EQ(TempFolder(), Path("tmp"));
}
