/*
 * Checks the message window that shows errors, information and system notices: its caption,
 * colours, image, text, where it goes, how long it stays and what it logs. Each test starts the
 * program through StartWith, which also sets up the message unit, and moves virtual time with
 * AdvanceMs, so the display times can be checked to the millisecond. The window FoMsg is made by
 * the first message and is read through Visible, Caption and TextColour. Logged closes the log in
 * order to read it, so its checks come after the messages they look for.
 */
#include "applib/tests/MsgTestFixture.h"

#include "applib/ZVLIB_INI.h"
#include "applib/forms/ZvTranslatorForm.h"
#include "applib/forms/uFoMsg.h"
#include "platform/MemIniFile.h"
#include "platform/ThreadedTimer.h"
#include "platform/widgets/GradientHeader.h"

#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <functional>

using namespace zv;

namespace {

class MsgTest : public zvtest::MsgFixture {
protected:
    // False also before the first message, when there is no window yet.
    bool Visible() const { return FoMsg && FoMsg->isVisible(); }
    // Both helpers expect the window to exist already.
    QString Caption() const { return FoMsg->Cappanel->Caption(); }
    QColor TextColour() const { return FoMsg->MsgLabel->palette().color(QPalette::WindowText); }
};

// One row per kind of message: how to show it, the caption, the gradient's start and end colours,
// the text colour, the image index, the log category and whether it hides by itself.
struct KindCase {
    const char* name;
    std::function<void(const QString&)> show;
    const char* caption;
    QColor start, end, text;
    int image;
    const char* category;
    bool autoHides;
};

TEST_F(MsgTest, EachKindHasItsLookLogAndLifetime)
{
    const KindCase cases[] = {
        {"error", [](const QString& t) { ShowError(t); }, " F e h l e r ", QColor(255, 128, 128), QColor(255, 0, 0),
         QColor(255, 0, 0), 0, "ErrInfo", true},
        {"info", [](const QString& t) { ShowInfo(t); }, " H i n w e i s ", QColor(0, 255, 128), QColor(0, 255, 0),
         QColor(0, 0, 0), 1, "Info", true},
        {"notice", [](const QString& t) { ShowSystemNotice(t); }, " S Y S T E M - H i n w e i s ",
         QColor(255, 255, 255), QColor(0, 255, 255), QColor(0, 0, 0), 1, "SysInfo", false},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets a display time of 1500 ms, so the limit can be checked on both sides.
        StartWith("[PROGRAMM]\r\nFehlermeldezeit=1500\r\n");
        EXPECT_EQ(FoMsg, nullptr);  // made by the first message
        const QString text = QStringLiteral("Meldung ") + QString::fromLatin1(c.name);
        c.show(text);
        ASSERT_TRUE(Visible());
        EXPECT_EQ(Caption(), QString::fromLatin1(c.caption));
        EXPECT_EQ(FoMsg->Cappanel->GradientStart(), c.start);
        EXPECT_EQ(FoMsg->Cappanel->GradientEnd(), c.end);
        EXPECT_EQ(TextColour(), c.text);
        EXPECT_EQ(FoMsg->ImageIndex(), c.image);
        EXPECT_EQ(FoMsg->MsgLabel->text(), text);

        AdvanceMs(1499);
        EXPECT_TRUE(Visible());
        AdvanceMs(1);
        // The window hides exactly at 1500 ms for kinds that hide by itself; a system notice
        // stays.
        EXPECT_EQ(Visible(), !c.autoHides);
        AdvanceMs(60000);
        // A further minute changes nothing: a hidden message does not come back, and the notice is
        // still there.
        EXPECT_EQ(Visible(), !c.autoHides);
        // Each message is logged once, under its kind's category.
        EXPECT_EQ(Logged(QString::fromLatin1(c.category)), QStringList{text});

        TearDown();
        // TearDown then SetUp gives every row a fresh program, log and window; the framework still
        // calls TearDown once after the last row.
        SetUp();
    }
}

TEST_F(MsgTest, SettingsAreReadOnceAndWrittenWhenMissing)
{
    StartWith();
    platform::TMemIniFile ini(IniPath());
    // The settings hold only an empty section, so the unit writes the missing keys with their
    // defaults: a display time of 2000 ms and 0 for each position.
    EXPECT_EQ(ini.ReadString("PROGRAMM", "Fehlermeldezeit", {}), QStringLiteral("2000"));
    for (const char* key : {"FehlerAnzeige_X", "FehlerAnzeige_Y", "FehlerAnzeige_X1", "FehlerAnzeige_X2"})
        EXPECT_EQ(ini.ReadString("PROGRAMM", QString::fromLatin1(key), {}), QStringLiteral("0")) << key;
    const QString text = IniText();
    // The keys are written in a fixed order: display time, X, Y, X1, X2.
    EXPECT_LT(text.indexOf(QStringLiteral("Fehlermeldezeit=")), text.indexOf(QStringLiteral("FehlerAnzeige_X=")));
    EXPECT_LT(text.indexOf(QStringLiteral("FehlerAnzeige_Y=")), text.indexOf(QStringLiteral("FehlerAnzeige_X1=")));
    EXPECT_LT(text.indexOf(QStringLiteral("FehlerAnzeige_X1=")), text.indexOf(QStringLiteral("FehlerAnzeige_X2=")));

    // A change of the file during the run takes effect at the next start only.
    WriteSettingInt(QStringLiteral("PROGRAMM"), QStringLiteral("Fehlermeldezeit"), 100);
    ShowError(QStringLiteral("x"));
    AdvanceMs(100);
    EXPECT_TRUE(Visible());
    AdvanceMs(1900);
    // The 100 ms written during the run is not read: the error still hides only at 2000 ms.
    EXPECT_FALSE(Visible());
}

TEST_F(MsgTest, KeptErrorStaysUntilTheNextMessageHides)
{
    StartWith();
    // The third argument keeps the error: no auto-hide timer runs, so it stays however long time
    // goes on.
    ShowError(QStringLiteral("bleibt"), 0, true);
    EXPECT_FALSE(FoMsg->AutoHideRunning());
    AdvanceMs(600000);
    ASSERT_TRUE(Visible());

    // The next message replaces the kept one and hides after the usual 2000 ms.
    ShowInfo(QStringLiteral("weg"), false);
    EXPECT_EQ(FoMsg->MsgLabel->text(), QStringLiteral("weg"));
    AdvanceMs(2000);
    EXPECT_FALSE(Visible());
}

TEST_F(MsgTest, StayOnTopInformationNeverHides)
{
    StartWith();
    // A window made without a message does not stay on top.
    EXPECT_FALSE(CreateMessageWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // With true the information window stays on top and never hides by itself.
    ShowInfo(QStringLiteral("oben"), true);
    ASSERT_TRUE(Visible());
    EXPECT_TRUE(FoMsg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    AdvanceMs(600000);
    EXPECT_TRUE(Visible());
    // It stays on top for the rest of the run, later messages hide as usual.
    ShowInfo(QStringLiteral("normal"));
    AdvanceMs(2000);
    EXPECT_FALSE(Visible());
    // The window keeps the flag after hiding.
    EXPECT_TRUE(FoMsg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(MsgTest, ASecondErrorRestartsTheDisplayTime)
{
    StartWith();
    ShowError(QStringLiteral("eins"));
    AdvanceMs(1000);
    // The second error comes at 1000 ms and restarts the time: the window hides at 3000 ms in all,
    // 2000 ms after the second error, not 2000 ms after the first.
    ShowError(QStringLiteral("zwei"));
    AdvanceMs(1999);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(FoMsg->MsgLabel->text(), QStringLiteral("zwei"));
    AdvanceMs(1);
    EXPECT_FALSE(Visible());
}

TEST_F(MsgTest, DisplayTimeZeroHidesAtTheFirstTick)
{
    StartWith("[PROGRAMM]\r\nFehlermeldezeit=0\r\n");
    ShowError(QStringLiteral("kurz"));
    EXPECT_TRUE(Visible());
    // A display time of 0 still shows the message; it hides at the first tick, 1 ms later.
    AdvanceMs(1);
    EXPECT_FALSE(Visible());
}

TEST_F(MsgTest, SystemNoticeComesBackAfterEveryAutoHiddenMessage)
{
    StartWith();
    ShowSystemNotice(QStringLiteral("Netz aus"));
    AdvanceMs(600000);
    ASSERT_TRUE(Visible());

    FoMsg->move(17, 23);  // wherever the window is then
    // Position kind 3 leaves the window where it is; the error's own text and image replace the
    // notice.
    ShowError(QStringLiteral("Fehler"), 3);
    EXPECT_EQ(FoMsg->MsgLabel->text(), QStringLiteral("Fehler"));
    EXPECT_EQ(FoMsg->ImageIndex(), 0);
    AdvanceMs(2000);
    ASSERT_TRUE(Visible());
    EXPECT_EQ(FoMsg->MsgLabel->text(), QStringLiteral("Netz aus"));
    EXPECT_EQ(Caption(), QStringLiteral(" S Y S T E M - H i n w e i s "));
    EXPECT_EQ(FoMsg->Cappanel->GradientEnd(), QColor(0, 255, 255));
    EXPECT_EQ(TextColour(), QColor(0, 0, 0));
    EXPECT_EQ(FoMsg->ImageIndex(), 1);
    // The notice comes back where the error left the window, with its own look and no timer.
    EXPECT_EQ(FoMsg->pos(), QPoint(17, 23));
    EXPECT_FALSE(FoMsg->AutoHideRunning());

    // A click dismisses it; the notice stays pending for the next message.
    QTest::mouseClick(FoMsg->MsgLabel, Qt::LeftButton);
    EXPECT_FALSE(Visible());
    // The next auto-hidden message brings the notice back again.
    ShowInfo(QStringLiteral("Info"));
    AdvanceMs(2000);
    ASSERT_TRUE(Visible());
    EXPECT_EQ(FoMsg->MsgLabel->text(), QStringLiteral("Netz aus"));
    // Given once, shown (and logged) three times.
    EXPECT_EQ(Logged(QStringLiteral("SysInfo")), QStringList(3, QStringLiteral("Netz aus")));
}

TEST_F(MsgTest, ClicksAnywhereOnTheWindowDismissIt)
{
    StartWith();
    // The first call makes the window, so the list below can take its parts.
    ShowError(QStringLiteral("x"), 0, true);
    for (QWidget* target :
         {static_cast<QWidget*>(FoMsg.data()), static_cast<QWidget*>(FoMsg->GB), static_cast<QWidget*>(FoMsg->Cappanel),
          static_cast<QWidget*>(FoMsg->Bild), static_cast<QWidget*>(FoMsg->MsgLabel)}) {
        ShowError(QStringLiteral("x"), 0, true);
        ASSERT_TRUE(Visible());
        // Each click lands 2 px inside a different part; the window and each part it is checked
        // with dismiss the message.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_FALSE(Visible()) << target->objectName().toStdString();
    }
}

TEST_F(MsgTest, LineBreakTagsBecomeLineBreaksAndMarkupStaysText)
{
    StartWith();
    // The tag is matched in any letter case and becomes CRLF.
    ShowInfo(QStringLiteral("eins<br>zwei<Br>drei"));
    EXPECT_EQ(FoMsg->MsgLabel->text(), QStringLiteral("eins\r\nzwei\r\ndrei"));
    // Plain text: the markup in the error below is shown as typed, not rendered.
    EXPECT_EQ(FoMsg->MsgLabel->textFormat(), Qt::PlainText);
    const int twoLines = FoMsg->MsgLabel->heightForWidth(400);
    ShowInfo(QStringLiteral("eins zwei drei"));
    // At 400 px the text with breaks is taller than the same words on one line.
    EXPECT_LT(FoMsg->MsgLabel->heightForWidth(400), twoLines);

    ShowError(QStringLiteral("<b>fett</b> <img src=x>"));
    EXPECT_EQ(FoMsg->MsgLabel->text(), QStringLiteral("<b>fett</b> <img src=x>"));
    // The log has the text with its line breaks (the file shows each as blanks).
    EXPECT_EQ(Logged(QStringLiteral("Info")),
              (QStringList{QStringLiteral("eins  zwei  drei"), QStringLiteral("eins zwei drei")}));
}

// The four position settings, the position kind passed with the message, the window's place before
// the message, and the place expected afterwards.
struct PositionCase {
    const char* name;
    int x, y, x1, x2;
    int kind;
    QPoint before;
    QPoint expected;  // (-1, -1): centred
};

TEST_F(MsgTest, PositionKindsPlaceTheWindow)
{
    // Kind 0: a nonzero X or Y sets that coordinate and keeps the other, and both 0 centre the
    // window. Kind 1 moves x to X1 and kind 2 to X2, y kept in both. Kinds 3 and -1 leave the
    // window where it was.
    const PositionCase cases[] = {
        {"X only", 100, 0, 0, 0, 0, QPoint(5, 6), QPoint(100, 6)},
        {"Y only", 0, 70, 0, 0, 0, QPoint(5, 6), QPoint(5, 70)},
        {"X and Y", 100, 70, 0, 0, 0, QPoint(5, 6), QPoint(100, 70)},
        {"centred", 0, 0, 0, 0, 0, QPoint(5, 6), QPoint(-1, -1)},
        {"kind 1", 100, 70, 300, 400, 1, QPoint(5, 6), QPoint(300, 6)},
        {"kind 2", 100, 70, 300, 400, 2, QPoint(5, 6), QPoint(400, 6)},
        {"kind 3", 100, 70, 300, 400, 3, QPoint(5, 6), QPoint(5, 6)},
        {"kind -1", 100, 70, 300, 400, -1, QPoint(5, 6), QPoint(5, 6)},
    };
    StartWith();
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The unit is ended before the settings change and set up again afterwards, since it reads
        // them only when it starts.
        FinalizeMsgUnit();
        WriteSettingInt(QStringLiteral("PROGRAMM"), QStringLiteral("FehlerAnzeige_X"), c.x);
        WriteSettingInt(QStringLiteral("PROGRAMM"), QStringLiteral("FehlerAnzeige_Y"), c.y);
        WriteSettingInt(QStringLiteral("PROGRAMM"), QStringLiteral("FehlerAnzeige_X1"), c.x1);
        WriteSettingInt(QStringLiteral("PROGRAMM"), QStringLiteral("FehlerAnzeige_X2"), c.x2);
        InitMsgUnit();
        CreateMessageWindow()->move(c.before);
        for (int i = 0; i < 2; ++i) {
            // An error, then information, with the same kind: both must place the window alike.
            i == 0 ? ShowError(QStringLiteral("e"), c.kind) : ShowInfo(QStringLiteral("i"), false, c.kind);
            QPoint expected = c.expected;
            if (expected == QPoint(-1, -1))
                expected = QPoint(Screen().width() / 2 - FoMsg->frameGeometry().width() / 2,
                                  Screen().height() / 2 - FoMsg->frameGeometry().height() / 2);
            EXPECT_EQ(FoMsg->pos(), expected);
            // The window goes back to its old place before the next message.
            FoMsg->move(c.before);
        }
        // A system notice keeps the window where it is.
        ShowSystemNotice(QStringLiteral("s"));
        EXPECT_EQ(FoMsg->pos(), c.before);
    }
}

TEST_F(MsgTest, NothingIsShownOrLoggedWhileTerminating)
{
    StartWith();
    // While the program is ending, none of the three kinds does anything.
    ProgramTerminating = true;
    ShowError(QStringLiteral("e"));
    ShowInfo(QStringLiteral("i"), true);
    ShowSystemNotice(QStringLiteral("s"));
    // Not even the window is made.
    EXPECT_EQ(FoMsg, nullptr);
    // The log may not exist or may have nothing queued; either way no message reached it.
    EXPECT_TRUE(LogFile() == nullptr || LogFile()->QueuedLines() == 0);
    ProgramTerminating = false;
    // "Info" is part of all three categories (ErrInfo, Info, SysInfo), so this one filter finds a
    // line of any kind.
    EXPECT_TRUE(LogBodies().filter(QStringLiteral("Info")).isEmpty());

    // The notice given during termination was not remembered either.
    ShowError(QStringLiteral("e"));
    AdvanceMs(2000);
    // The error hides after its time instead of giving way to the notice, so the notice was never
    // kept.
    EXPECT_FALSE(Visible());
}

TEST_F(MsgTest, TheTickDuringTerminationClosesInsteadOfShowingTheNotice)
{
    StartWith();
    ShowSystemNotice(QStringLiteral("s"));
    ShowError(QStringLiteral("e"));
    // The count is taken before termination starts, so any line logged during it would show.
    const int logged = LogBodies().size();
    ProgramTerminating = true;
    AdvanceMs(2000);
    EXPECT_FALSE(Visible());
    EXPECT_EQ(FoMsg->MsgLabel->text(), QStringLiteral("e"));
    // The tick that falls during termination hides the window and stops the timer; the label still
    // shows the error, so the waiting notice was not shown.
    EXPECT_FALSE(FoMsg->AutoHideRunning());
    ProgramTerminating = false;
    // Nothing was logged during termination either.
    EXPECT_EQ(LogBodies().size(), logged);
}

TEST_F(MsgTest, CaptionsComeFromTheLanguageFile)
{
    // StartInEnglish restarts with language 1033 and this file; the captions are quoted so their
    // blanks are kept.
    StartInEnglish("[Global]\r\nFEHLER=' E r r o r '\r\nHINWEIS=' N o t e '\r\n");
    ShowError(QStringLiteral("Kaputt"));
    EXPECT_EQ(Caption(), QStringLiteral(" E r r o r "));
    EXPECT_EQ(FoMsg->MsgLabel->text(), QStringLiteral("Kaputt"));  // callers translate their own texts
    ShowInfo(QStringLiteral("Info"));
    // Information takes its caption from the HINWEIS key.
    EXPECT_EQ(Caption(), QStringLiteral(" N o t e "));
    // Missing from the file: shown in German and added for the translators.
    ShowSystemNotice(QStringLiteral("Netz"));
    EXPECT_EQ(Caption(), QStringLiteral(" S Y S T E M - H i n w e i s "));
    // The German caption has been added to the language data under Global/SYSTEMHINWEIS.
    EXPECT_EQ(
        ZvTranslator()->LangManager->ReadTranslation(QStringLiteral("Global"), QStringLiteral("SYSTEMHINWEIS"), {}),
        QStringLiteral(" S Y S T E M - H i n w e i s "));
}

}  // namespace

// A log folder that cannot be written: the operator is told once, with the
// file and the system's reason, not only the terminal.
TEST_F(MsgTest, ALogThatCannotBeWrittenIsToldOnce)
{
    StartWith();
    // The log is closed so the next line has to open it again, under the blocked path.
    CloseLog();
    QFile blocker(dir.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const QString good = CommonAppPath;
    CommonAppPath = blocker.fileName() + QStringLiteral("/sub");  // below a file: nothing can be created
    WriteLog(QStringLiteral("Info"), QStringLiteral("eins"));
    // Two failing lines, yet only one report follows.
    WriteLog(QStringLiteral("Info"), QStringLiteral("zwei"));
    // The report is queued and only shows once events are run.
    QCoreApplication::processEvents();
    ASSERT_TRUE(Visible());
    const QString shown = FoMsg->MsgLabel->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Protokoll kann nicht geschrieben werden\r\n"))) << shown.toStdString();
    // The message names the path that failed.
    EXPECT_TRUE(shown.contains(CommonAppPath)) << shown.toStdString();
    EXPECT_EQ(Caption(), QStringLiteral(" F e h l e r "));

    // Every further line fails as well, and is not told again.
    FoMsg->hide();
    for (int i = 0; i < 3; ++i)
        WriteLog(QStringLiteral("Info"), QStringLiteral("weiter %1").arg(i));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Visible());
    // The folder is set back before TearDown closes the log.
    CommonAppPath = good;
}
