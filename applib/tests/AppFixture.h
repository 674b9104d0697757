#pragma once
// A program started in a temporary folder, with message boxes captured.

#include "applib/ZVInit.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for Qt texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace zvtest {

struct ShownBox {
    platform::MsgKind kind;
    QString text;
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        appFolder = dir.path() + QStringLiteral("/Tools/GX");
        QDir().mkpath(appFolder + QStringLiteral("/Config"));
        QDir().mkpath(dir.path() + QStringLiteral("/bin"));
        // A name of its own per test, so parallel test processes never share the single-instance lock.
        exeName = QStringLiteral("gxtest_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        platform::SetMessageBoxHandler([this](platform::MsgKind kind, const QString& text, platform::MsgButtons) {
            boxes.push_back({kind, text});
            return answer;
        });
    }

    void TearDown() override
    {
        zv::FinalizeStartUp();
        platform::SetMessageBoxHandler({});
    }

    zv::StartUpOptions Options(QStringList args = {}) const
    {
        zv::StartUpOptions o;
        o.executable = dir.path() + QStringLiteral("/bin/") + exeName;
        o.arguments = std::move(args);
        o.currentFolder = appFolder;
        o.fileVersion = QStringLiteral("1.2.3.4");
        o.productName = QStringLiteral("GX 514");
        return o;
    }

    QString IniPath() const { return appFolder + QStringLiteral("/Config/MOLVANER.INI"); }

    void WriteIni(const QByteArray& content) const
    {
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    QString IniText() const
    {
        QFile f(IniPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll());
    }

    // Starts the program on an existing (possibly empty) settings file.
    void Start(const QByteArray& ini = QByteArray("[PROGRAMM]\r\n"))
    {
        WriteIni(ini);
        const auto result = zv::StartUp(Options());
        ASSERT_TRUE(result.proceed) << result.message.toStdString();
    }

    QTemporaryDir dir;
    QString appFolder;
    QString exeName;
    platform::MsgAnswer answer = platform::MsgAnswer::Ignore;
    std::vector<ShownBox> boxes;
};

}  // namespace zvtest
