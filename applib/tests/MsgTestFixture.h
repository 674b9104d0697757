#pragma once
// A started program on virtual time, with the message unit initialised and
// the day's log readable.

#include "applib/tests/AppFixture.h"

#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/ZvTranslatorForm.h"
#include "applib/forms/uFoMsg.h"
#include "applib/kqPolyglotCore.h"
#include "applib/zvlib_Logging.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QApplication>
#include <QDateTime>
#include <QScreen>

namespace zvtest {

class MsgFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        platform::SetCurrentClock(&clock);
        platform::SetWallClockOrigin(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    }

    void TearDown() override
    {
        zv::ProgramTerminating = false;
        zv::FinalizeMsgUnit();
        FreshEngine();
        zv::CloseLog();
        platform::ClearWallClockOrigin();
        platform::SetCurrentClock(nullptr);
        AppFixture::TearDown();
    }

    void StartWith(const QByteArray& ini = QByteArray("[PROGRAMM]\r\n"))
    {
        Start(ini);
        zv::InitMsgUnit();
    }

    // A fresh translation engine; a changed language file is saved while its folder exists.
    static void FreshEngine()
    {
        zv::DestroyZvTranslator();
        zv::TkqCorePolyglot::FinalizeUnit();
        zv::TkqCorePolyglot::InitializeUnit();
    }

    // (Re)starts the program in English with the given language file as Resource/1033.lng.
    void StartInEnglish(const QByteArray& lng)
    {
        zv::FinalizeMsgUnit();
        FreshEngine();
        zv::FinalizeStartUp();
        const QString folder = appFolder + QStringLiteral("/Resource/");
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("1033.lng"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lng);
        f.close();
        StartWith("[PROGRAMM]\r\nLanguage=1033\r\n");
    }

    void AdvanceMs(std::int64_t ms) { clock.Advance(ms * 1000); }
    std::int64_t NowMs() { return clock.NowMicroseconds() / 1000; }

    // The log lines written so far, without their time stamps (the log is
    // closed to write them out; the next line opens it again).
    QStringList LogBodies()
    {
        zv::CloseLog();
        QFile f(zv::CommonAppPath + QLatin1Char('/') + zv::AppName + QStringLiteral("_261214.Log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QString& line : QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << line.mid(12);
        return out;
    }

    // Log lines of one category, as "text".
    QStringList Logged(const QString& category)
    {
        QStringList out;
        const QString prefix = QLatin1Char(';') + category.leftJustified(10, QLatin1Char(' ')) + QLatin1Char(';');
        for (const QString& body : LogBodies())
            if (body.startsWith(prefix))
                out << body.mid(prefix.size());
        return out;
    }

    static QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }

    platform::VirtualClock clock;
};

}  // namespace zvtest
