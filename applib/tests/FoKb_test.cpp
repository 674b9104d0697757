/*
 * Tests the on-screen keyboard window FoKb, which ShowKeyboard and ShowKeyboard2 create for a
 * linked edit from a tab-separated layout file in Resourcepath, and ANIForm, whose timer steps a
 * cursor frame counter. The keyboard needs the global KeyboardEnabled switch and a layout name;
 * each request replaces the previous window and HideKeyboard frees it. Placement uses per-layout
 * width and height settings, which are written from the keys when missing. Typing, shift,
 * backspace, Enter and Escape are checked both directly and inside the modal input dialog.
 */
#include "applib/tests/ModalDriver.h"
#include "applib/tests/MsgTestFixture.h"

#include "applib/ZVLIB_INI.h"
#include "applib/forms/uANIForm.h"
#include "applib/forms/uFoEingabe.h"
#include "applib/forms/uFoKb.h"
#include "platform/ThreadedTimer.h"
#include "platform/widgets/Keyboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace zv;

namespace {

// Kind, left, top, width, height, captions of the three levels.
constexpr const char* kLayout = "# Testtastatur\r\n"
                                "0\t0\t0\t40\t40\tA\ta\t@\r\n"
                                "0\t40\t0\t40\t40\tB\tb\r\n"
                                "1\t80\t0\t40\t40\tShift\tShift\r\n"
                                "3\t0\t40\t40\t40\tEsc\r\n"
                                "5\t40\t40\t40\t40\tEnter\r\n"
                                "7\t80\t40\t40\t40\t<-\r\n"
                                "x\t1\t1\t1\t1\tkaputt\r\n";

// Every test starts with two identical layout files, kb1.txt and kb2.txt, and a shown form holding
// one line edit to link the keyboard to.
class FoKbTest : public zvtest::MsgFixture {
protected:
    void SetUp() override
    {
        MsgFixture::SetUp();
        StartWith();
        QDir().mkpath(Resourcepath);
        QFile f(Resourcepath + QStringLiteral("/kb1.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kLayout);
        f.close();
        // kb2.txt is a copy, so both layouts give the same keys; which one was loaded shows only
        // in LayoutFile.
        QFile::copy(Resourcepath + QStringLiteral("/kb1.txt"), Resourcepath + QStringLiteral("/kb2.txt"));
        form = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(form.get());
        edit = new QLineEdit(form.get());
        // The fixed height of 26 is the edit height subtracted in the expected positions when the
        // keyboard goes above the point.
        edit->setFixedHeight(26);
        layout->addWidget(edit);
        form->show();
    }

    void TearDown() override
    {
        // HideKeyboard acts only while the switch is on, so it is turned on just to free any
        // window a test left, then off again as after start-up.
        KeyboardEnabled = true;
        HideKeyboard();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KeyboardEnabled = false;
        KeyboardLayout1.clear();
        KeyboardLayout2.clear();
        form.reset();
        MsgFixture::TearDown();
    }

    static void Enable(const QString& layout1 = QStringLiteral("kb1.txt"),
                       const QString& layout2 = QStringLiteral("kb2.txt"))
    {
        KeyboardEnabled = true;
        KeyboardLayout1 = layout1;
        KeyboardLayout2 = layout2;
    }

    // Only valid while FoKb is non-null; captions of any level are found, e.g. "a" is the shift
    // level of the first key.
    static int KeyIndex(const QString& caption) { return FoKb->KB->FindKeyByCaption(caption); }

    std::unique_ptr<QWidget> form;
    QLineEdit* edit = nullptr;
};

TEST_F(FoKbTest, RequestsNeedTheKeyboardEnabledAndALayoutName)
{
    const struct {
        const char* name;
        bool enabled;
        const char* layout1;
        const char* layout2;
        bool second;
        bool shown;
    } cases[] = {
        {"disabled, as after start-up", false, "kb1.txt", "kb2.txt", false, false},
        {"disabled, second keyboard", false, "kb1.txt", "kb2.txt", true, false},
        {"enabled without a first layout", true, "", "kb2.txt", false, false},
        {"enabled without a second layout", true, "kb1.txt", "", true, false},
        {"enabled with the first layout", true, "kb1.txt", "", false, true},
        {"enabled with the second layout", true, "", "kb2.txt", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Enable(QString::fromUtf8(c.layout1), QString::fromUtf8(c.layout2));
        // Enable turns the switch on, so the case's own setting is written after it; the layout
        // matching the request must be non-empty for a window to appear.
        KeyboardEnabled = c.enabled;
        if (c.second)
            ShowKeyboard2(edit, 10, 10);
        else
            ShowKeyboard(edit, 10, 10);
        // FoKb is a guarded pointer, null once no window exists, so a missing and a hidden window
        // both count as not shown.
        EXPECT_EQ(!FoKb.isNull() && FoKb->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(FoKb->KB->LinkedControl(), edit);
            EXPECT_EQ(FoKb->LayoutFile, Resourcepath + (c.second ? "/kb2.txt" : "/kb1.txt"));
            EXPECT_EQ(FoKb->KB->Keys().size(), 6u);  // the line that does not read is skipped
        }
        KeyboardEnabled = true;
        HideKeyboard();
        EXPECT_TRUE(FoKb.isNull());
    }

    // Disabled, HideKeyboard leaves a keyboard window alone.
    Enable();
    ShowKeyboard(edit, 10, 10);
    QPointer<TFoKb> shown = FoKb;
    KeyboardEnabled = false;
    HideKeyboard();
    EXPECT_EQ(FoKb, shown);
    // Each request replaces the window.
    KeyboardEnabled = true;
    ShowKeyboard(edit, 10, 10);
    // The replaced window goes through deleteLater, so the guarded copy turns null only after
    // posted deletions are flushed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    EXPECT_FALSE(FoKb.isNull());
}

// Worked for the case near the bottom: with the point at y = height - 50, below would need y + 2 +
// 230 past the screen, so ShowKeyboard puts the window 230 plus the edit's 26 plus 2 above the
// point, while ShowKeyboard2 leaves out the edit's height. Near the right edge x is pulled back to
// width - 300, so the 300-wide window ends at the edge.
TEST_F(FoKbTest, PlacedBelowOrAboveTheEditAndAlwaysOnScreen)
{
    const QRect s = Screen();
    Enable();
    // The keyboard window's height ends as the keys' height + 2 = 230; the
    // setting decides where it goes.
    WriteSettingInt("KeyboardLayouts", "kb1.txt.breite", 300);
    WriteSettingInt("KeyboardLayouts", "kb2.txt.breite", 300);
    const struct {
        const char* name;
        int hoehe;
        int x, y;
        QPoint first;   // ShowKeyboard
        QPoint second;  // ShowKeyboard2
    } cases[] = {
        {"below the point", 230, 50, 100, {50, 102}, {50, 102}},
        {"above the point near the bottom",
         230,
         50,
         s.height() - 50,
         {50, s.height() - 50 - 230 - 26 - 2},
         {50, s.height() - 50 - 230 - 2}},
        {"neither fits: the top of the screen", 500, 50, 300, {50, 0}, {50, 0}},
        {"near the right edge", 230, s.width() - 100, 100, {s.width() - 300, 102}, {s.width() - 300, 102}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The height setting moves the window only; the size check below stays 300 by 230 even in
        // the row with 500.
        WriteSettingInt("KeyboardLayouts", "kb1.txt.hoehe", c.hoehe);
        WriteSettingInt("KeyboardLayouts", "kb2.txt.hoehe", c.hoehe);
        ShowKeyboard(edit, c.x, c.y);
        ASSERT_FALSE(FoKb.isNull());
        EXPECT_EQ(FoKb->pos(), c.first);
        EXPECT_EQ(FoKb->size(), QSize(300, 230));
        EXPECT_TRUE(s.contains(FoKb->frameGeometry()));
        ShowKeyboard2(edit, c.x, c.y);
        ASSERT_FALSE(FoKb.isNull());
        EXPECT_EQ(FoKb->pos(), c.second);
        EXPECT_TRUE(s.contains(FoKb->frameGeometry()));
    }
    // Missing settings are written with the size of the keys.
    EXPECT_EQ(ReadSettingInt("KeyboardLayouts", "kb1.txt.breite", 0), 300);
    // kb3.txt has no stored width or height, so showing it writes both settings from the keys' own
    // size; 228 matches the key height seen in the notice-line test.
    KeyboardLayout1 = QStringLiteral("kb3.txt");
    QFile::copy(Resourcepath + QStringLiteral("/kb1.txt"), Resourcepath + QStringLiteral("/kb3.txt"));
    ShowKeyboard(edit, 0, 0);
    EXPECT_EQ(ReadSettingString("KeyboardLayouts", "kb3.txt.breite", ""), "621");
    EXPECT_EQ(ReadSettingString("KeyboardLayouts", "kb3.txt.hoehe", ""), "228");
}

// The notice line is 24 high: shown, it moves the keys down from 2 to 26 and makes the window 24
// taller; an empty text hides it and restores both.
TEST_F(FoKbTest, NoticeLineSitsAboveTheKeys)
{
    TFoKb kb;
    kb.SetNoticeLine(QStringLiteral("  Bitte tippen  "));
    EXPECT_FALSE(kb.Hinweis->isHidden());
    EXPECT_EQ(kb.Hinweis->text(), " Bitte tippen");
    EXPECT_EQ(kb.KB->y(), 24 + 2);
    EXPECT_EQ(kb.height(), 24 + 228 + 2);
    kb.SetNoticeLine(QString());
    EXPECT_TRUE(kb.Hinweis->isHidden());
    EXPECT_EQ(kb.Hinweis->text(), QString());
    EXPECT_EQ(kb.KB->y(), 2);
    EXPECT_EQ(kb.height(), 228 + 2);
}

TEST_F(FoKbTest, KeysTypeShiftAndDeleteInTheLinkedEdit)
{
    Enable();
    ShowKeyboard(edit, 0, 0);
    ASSERT_FALSE(FoKb.isNull());
    edit->setFocus();
    FoKb->KB->PressKey(KeyIndex("A"));
    FoKb->KB->PressKey(KeyIndex("Shift"));
    FoKb->KB->PressKey(KeyIndex("a"));  // the shift level of the first key
    FoKb->FormKeyPress(QChar(u'b'));    // typed on the real keyboard: the key "B"
    EXPECT_EQ(edit->text(), "AaB");
    // Shift lasts for one key: typing "a" on the shift level returns to level 0.
    EXPECT_EQ(FoKb->KB->Level(), 0);

    const struct {
        const char* before;
        const char* after;
    } backspaces[] = {{"", ""}, {"x", ""}, {"lang genug", "lang genu"}};
    for (const auto& b : backspaces) {
        SCOPED_TRACE(b.before);
        edit->setText(QString::fromUtf8(b.before));
        // The cursor is put at the start, yet backspace removes the last character and leaves the
        // cursor at the end; an empty edit stays empty.
        edit->setCursorPosition(0);
        FoKb->KB->PressKey(KeyIndex("<-"));
        EXPECT_EQ(edit->text(), QString::fromUtf8(b.after));
        EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    }
    edit->setText(QStringLiteral("zz"));
    QTest::keyClick(FoKb.data(), Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "z");
}

// The input dialog shows the keyboard linked to its edit; Enter clicks OK and returns the typed
// text, Escape clicks ESC and leaves the value as it was.
TEST_F(FoKbTest, EnterAndEscapeEndTheInputDialog)
{
    Enable();
    const struct {
        const char* name;
        const char* key;
        bool result;
        const char* value;
    } cases[] = {
        {"Enter presses OKBtn", "Enter", true, "B"},
        {"Escape presses ESCBtn", "Esc", false, "vorher"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zvtest::ModalDriver driver;
        QPointer<TFoKb> seen;
        driver.Then<TFoEingabe>(
            [&](TFoEingabe& d) {
                seen = FoKb;
                ASSERT_FALSE(seen.isNull());
                EXPECT_TRUE(seen->isVisible());
                EXPECT_EQ(seen->KB->LinkedControl(), d.StrEdit);
                // Below the dialog's bottom-left corner, or above it with the
                // edit's height to spare when it does not fit below.
                const QRect f = d.frameGeometry();
                const int y = f.y() + f.height();
                const int h = seen->height();
                // Worked: with the dialog's frame ending at y = 500, a keyboard 230 high and a
                // screen 768 high, 500 + 2 + 230 fits, so top is 502; otherwise it goes above by
                // its height, the edit's height and 2, never above 0.
                const int top = Screen().height() < y + 2 + h ? std::max(0, y - h - d.StrEdit->height() - 2) : y + 2;
                EXPECT_EQ(seen->pos(), QPoint(f.x(), top));
                // The dialog starts with its value selected, so this key press replaces "vorher"
                // by "B".
                seen->KB->PressKey(KeyIndex("B"));  // replaces the selected text
                seen->KB->PressKey(KeyIndex(QString::fromUtf8(c.key)));
            },
            [](TFoEingabe& d) { return d.InputPrepared(); });
        QString value = QStringLiteral("vorher");
        EXPECT_EQ(InputString(QStringLiteral("Eingabe"), value), c.result);
        EXPECT_EQ(value, QString::fromUtf8(c.value));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(seen.isNull());  // freed when the dialog ended
        EXPECT_TRUE(FoKb.isNull());
    }
}

// ShowKeyboard throws for a missing layout file, while InputString catches the same error, logs
// its text under ErrInfo and still runs the dialog to its end.
TEST_F(FoKbTest, MissingLayoutFileIsReportedAndTheDialogGoesOn)
{
    Enable(QStringLiteral("fehlt.txt"));
    try {
        ShowKeyboard(edit, 0, 0);
        ADD_FAILURE() << "no error for a missing layout file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "File " + Resourcepath + "/fehlt.txt not found!");
    }

    zvtest::ModalDriver driver;
    driver.Then<TFoEingabe>([](TFoEingabe& d) { d.OKBtn->click(); }, [](TFoEingabe& d) { return d.InputPrepared(); });
    QString value = QStringLiteral("x");
    EXPECT_TRUE(InputString(QStringLiteral("Eingabe"), value));
    EXPECT_EQ(Logged(QStringLiteral("ErrInfo")), QStringList({"File " + Resourcepath + "/fehlt.txt not found!"}));
}

TEST_F(FoKbTest, InputDialogWithoutKeyboardShowsNone)
{
    zvtest::ModalDriver driver;
    driver.Then<TFoEingabe>(
        [](TFoEingabe& d) {
            EXPECT_TRUE(FoKb.isNull());
            d.OKBtn->click();
        },
        [](TFoEingabe& d) { return d.InputPrepared(); });
    QString value;
    EXPECT_TRUE(InputString(QStringLiteral("Eingabe"), value));
    EXPECT_TRUE(FoKb.isNull());
}

// InitANIUnit makes ANIForm, which each test asserts non-null, and TearDown calls FinalizeANIUnit
// to end the unit.
class ANIFormTest : public zvtest::MsgFixture {
protected:
    void SetUp() override
    {
        MsgFixture::SetUp();
        StartWith();
        InitANIUnit();
    }
    void TearDown() override
    {
        FinalizeANIUnit();
        MsgFixture::TearDown();
    }
};

TEST_F(ANIFormTest, CursorRunsThroughTenFramesWhileTheTimerRuns)
{
    ASSERT_FALSE(ANIForm.isNull());
    EXPECT_FALSE(ANIForm->isVisible());
    EXPECT_EQ(ANIForm->size(), QSize(335, 79));
    EXPECT_EQ(ANIForm->Cursortimer->Interval(), 100);
    EXPECT_FALSE(ANIForm->Cursortimer->Enabled());
    AdvanceMs(1000);
    EXPECT_EQ(ANIForm->Frame, 0);

    ANIForm->Cursortimer->SetEnabled(true);
    const struct {
        int afterMs;
        int frame;
    } ticks[] = {{100, 1}, {200, 2}, {1000, 10}, {1100, 1}, {1500, 5}};
    std::int64_t elapsed = 0;
    for (const auto& t : ticks) {
        SCOPED_TRACE(t.afterMs);
        // AdvanceMs takes only the time since the previous row.
        AdvanceMs(t.afterMs - elapsed);
        elapsed = t.afterMs;
        EXPECT_EQ(ANIForm->Frame, t.frame);
        EXPECT_EQ(ScreenCursor(), t.frame);
    }
    ANIForm->Cursortimer->SetEnabled(false);
    AdvanceMs(1000);
    EXPECT_EQ(ANIForm->Frame, 5);
    // This program carries no cursor pictures: the numbers show the default cursor.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(RegisterScreenCursor(1, QStringLiteral("CURSOR_1")));
}

}  // namespace
