/*
 * Tests ShowMessageBox in three ways of answering: through a handler set with
 * SetMessageBoxHandler, through a real QMessageBox when a QApplication runs, and through standard
 * error in a child process without widgets. For the widget path, ShowAndAct finds the modal box
 * from a timer while ShowMessageBox blocks. It records what the box shows, then clicks, closes or
 * presses Escape on it as a user would. A handler must be cleared with an empty function after
 * use, so that the default path comes back.
 */
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/tests/QtPrint.h"

#include "testsupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace platform;

namespace {

// What the box on screen showed, captured before acting, since the box is gone once ShowMessageBox
// returns.
struct ShownBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
};

// Shows a box through the default path and, once it is on screen, records it
// and acts on it as an operator would.
MsgAnswer ShowAndAct(MsgKind kind, const QString& text, MsgButtons buttons,
                     const std::function<void(QMessageBox*)>& act, ShownBox* shown)
{
    // ShowMessageBox blocks in the box's modal loop, so the box can only be reached from a timer
    // firing inside that loop; it polls every millisecond until a visible message box is the
    // active modal widget.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped first so the box is recorded and acted on once, before act may close it.
        poll.stop();
        *shown = {box->icon(), box->text(), box->textFormat(), box->standardButtons()};
        act(box);
    });
    poll.start();
    return ShowMessageBox(kind, text, buttons);
}

}  // namespace

TEST(MessageBoxTest, HandlerSeesEveryBoxAndAnswersIt)
{
    struct Call {
        MsgKind kind;
        QString text;
        MsgButtons buttons;
    };
    std::vector<Call> calls;
    // Records each call and answers Ignore for Abort/Ignore boxes and Ok otherwise, so no window
    // opens.
    SetMessageBoxHandler([&](MsgKind kind, const QString& text, MsgButtons buttons) {
        calls.push_back({kind, text, buttons});
        return buttons == MsgButtons::AbortIgnore ? MsgAnswer::Ignore : MsgAnswer::Ok;
    });
    // Called without buttons, the box asks for Ok, as calls[0] shows.
    EXPECT_EQ(ShowMessageBox(MsgKind::Plain, "GX514 läuft bereits auf diesem Rechner"), MsgAnswer::Ok);
    EXPECT_EQ(
        ShowMessageBox(MsgKind::NoIcon, "INI-File nicht gefunden. Programm wird beendet.", MsgButtons::AbortIgnore),
        MsgAnswer::Ignore);
    // An empty handler brings back the default path for the tests that follow.
    SetMessageBoxHandler({});

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, MsgKind::Plain);
    EXPECT_EQ(calls[0].text, "GX514 läuft bereits auf diesem Rechner");
    EXPECT_EQ(calls[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(calls[1].kind, MsgKind::NoIcon);
    EXPECT_EQ(calls[1].buttons, MsgButtons::AbortIgnore);
}

TEST(MessageBoxTest, DefaultShowsAWidgetBoxWithPlainText)
{
    // The default path needs a widget application, or no box can appear.
    ASSERT_NE(qobject_cast<QApplication*>(qApp), nullptr);
    using Act = std::function<void(QMessageBox*)>;
    const Act clickOk = [](QMessageBox* b) { b->button(QMessageBox::Ok)->click(); };
    const Act clickAbort = [](QMessageBox* b) { b->button(QMessageBox::Abort)->click(); };
    const Act clickIgnore = [](QMessageBox* b) { b->button(QMessageBox::Ignore)->click(); };
    const Act closeWindow = [](QMessageBox* b) { b->close(); };
    // Escape is sent as a key press on the box, not as a button click.
    const Act pressEscape = [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); };
    struct Case {
        const char* name;
        MsgKind kind;
        MsgButtons buttons;
        Act act;
        MsgAnswer answer;
        QMessageBox::Icon icon;
    };
    // Confirmation shows the question icon and Information the information icon, while Plain and
    // NoIcon show none. Closing the window or pressing Escape must answer Closed, never Abort.
    const Case cases[] = {
        {"ok", MsgKind::Confirmation, MsgButtons::Ok, clickOk, MsgAnswer::Ok, QMessageBox::Question},
        {"information", MsgKind::Information, MsgButtons::Ok, clickOk, MsgAnswer::Ok, QMessageBox::Information},
        {"plain closed", MsgKind::Plain, MsgButtons::Ok, closeWindow, MsgAnswer::Closed, QMessageBox::NoIcon},
        {"abort", MsgKind::NoIcon, MsgButtons::AbortIgnore, clickAbort, MsgAnswer::Abort, QMessageBox::NoIcon},
        {"ignore", MsgKind::NoIcon, MsgButtons::AbortIgnore, clickIgnore, MsgAnswer::Ignore, QMessageBox::NoIcon},
        {"closed is no abort", MsgKind::NoIcon, MsgButtons::AbortIgnore, closeWindow, MsgAnswer::Closed,
         QMessageBox::NoIcon},
        {"escape is no abort", MsgKind::NoIcon, MsgButtons::AbortIgnore, pressEscape, MsgAnswer::Closed,
         QMessageBox::NoIcon},
    };
    // The markup must be shown literally, so the box must use plain text, not rich text.
    const QString text = "Fehler <b>Apphandle</b>";
    for (const Case& c : cases) {
        ShownBox shown;
        EXPECT_EQ(ShowAndAct(c.kind, text, c.buttons, c.act, &shown), c.answer) << c.name;
        EXPECT_EQ(shown.icon, c.icon) << c.name;
        EXPECT_EQ(shown.text, text) << c.name;
        EXPECT_EQ(shown.format, Qt::PlainText) << c.name;
        // Ok boxes show only Ok; Abort/Ignore boxes show exactly Abort and Ignore.
        EXPECT_EQ(shown.buttons, c.buttons == MsgButtons::Ok
                                     ? QMessageBox::StandardButtons(QMessageBox::Ok)
                                     : QMessageBox::StandardButtons(QMessageBox::Abort | QMessageBox::Ignore))
            << c.name;
    }
}

TEST(MessageBoxTest, WithoutWidgetsTheTextGoesToStandardError)
{
    // Runs the helper mode 'message-box' in a child process without widgets, passing the two texts
    // to show.
    const auto child = testsupport::RunChild(testsupport::Helper(
        "message-box", {"Fehler beim Öffnen von a.ini", "INI-File nicht gefunden. Programm wird beendet."}));
    ASSERT_EQ(child.ExitCode, 0);
    const QByteArray out = QByteArray::fromStdString(child.Output);
    const QByteArray err = QByteArray::fromStdString(child.Errors);
    // The child prints the numbers of its two answers on standard output, and they must be Ok then
    // Abort.
    EXPECT_EQ(out.trimmed(), QByteArray::number(int(MsgAnswer::Ok)) + ' ' + QByteArray::number(int(MsgAnswer::Abort)));
    // Standard error must hold each text in UTF-8, each ending its own line.
    EXPECT_TRUE(err.contains("Fehler beim \xC3\x96"
                             "ffnen von a.ini\n"))
        << err.toStdString();
    EXPECT_TRUE(err.contains("INI-File nicht gefunden. Programm wird beendet.\n")) << err.toStdString();
}
