/*
 * Keeps the hidden busy form and the cursor shown over the whole program. InitANIUnit creates the
 * form, but only when a widget application exists, and registers cursor pictures from resources
 * into one shared map whether or not it does. SetScreenCursor then puts the chosen picture onto
 * Qt's override-cursor stack, replacing it in place once it is there, and pops it for numbers
 * without a picture. Once a caller enables the form's timer, each tick advances Frame and calls
 * SetScreenCursor. FinalizeANIUnit frees the form and pops the cursor before it forgets the
 * pictures.
 */
#include "applib/forms/uANIForm.h"

#include "applib/forms/ZVLIB_MsgTranslate.h"
#include "platform/ThreadedTimer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <map>

namespace zv {

QPointer<TANIForm> ANIForm;

namespace {

// current holds the last number asked for even when nothing could be shown, so ScreenCursor
// reports the request rather than the screen.
struct CursorState {
    std::map<int, QCursor> registered;
    int current = 0;
    bool overriding = false;  // our cursor stands on the application's override stack
};

// A function-local static, built on first call and shared by every function below.
CursorState& Cursors()
{
    static CursorState state;
    return state;
}

}  // namespace

TANIForm::TANIForm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ANIForm"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    f.setBold(true);
    setFont(f);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::blue);
    setPalette(pal);
    setFixedSize(335, 79);

    Player = new QLabel(this);
    Player->setObjectName(QStringLiteral("Player"));
    Player->setAutoFillBackground(true);
    QPalette teal = Player->palette();
    teal.setColor(QPalette::Window, QColor(0, 128, 128));
    Player->setPalette(teal);
    Player->setGeometry(0, 0, 335, 79);
    Player->hide();

    Cursortimer = new platform::TThreadedTimer(this);
    Cursortimer->setObjectName(QStringLiteral("Cursortimer"));
    Cursortimer->SetInterval(100);
    Cursortimer->SetEnabled(false);
    Cursortimer->OnTimer = [this] { CursorTimerTimer(); };

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    msg::AttachFormTranslator(this);
}

void TANIForm::CursorTimerTimer()
{
    ++Frame;
    // Frames run 1 to 10 and wrap: starting from Frame 0, the first tick shows 1 and the eleventh
    // shows 1 again.
    if (Frame > kWaitCursorFrames)
        Frame = 1;
    SetScreenCursor(Frame);
    QCoreApplication::processEvents();
}

bool RegisterScreenCursor(int number, const QString& resourceName)
{
    const QPixmap picture(QStringLiteral(":/cursors/") + resourceName);
    if (picture.isNull())
        return false;
    Cursors().registered[number] = QCursor(picture);
    return true;
}

void SetScreenCursor(int number)
{
    CursorState& c = Cursors();
    c.current = number;
    // Without a QGuiApplication there is no override cursor, but the number is still recorded.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const auto found = c.registered.find(number);
    // A number without a picture, such as 0, pops our entry only if we pushed one, so at most one
    // entry of ours is ever on the stack.
    if (found == c.registered.end()) {
        if (c.overriding)
            QGuiApplication::restoreOverrideCursor();
        c.overriding = false;
        return;
    }
    // Once our entry is on the stack, it is changed in place rather than pushed again, so ten
    // ticks per second never pile up entries that would each need a restore.
    if (c.overriding)
        QGuiApplication::changeOverrideCursor(found->second);
    else
        QGuiApplication::setOverrideCursor(found->second);
    c.overriding = true;
}

int ScreenCursor()
{
    return Cursors().current;
}

void InitANIUnit()
{
    if (!ANIForm && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        ANIForm = new TANIForm;  // lives, hidden, until FinalizeANIUnit
        // Player is 335 x 79 from the constructor, so the form keeps that size.
        ANIForm->setFixedSize(ANIForm->Player->size());
    }
    // Failed registrations are ignored; those numbers then show the default cursor.
    for (int i = 1; i <= kWaitCursorFrames; ++i)
        RegisterScreenCursor(i, QStringLiteral("CURSOR_%1").arg(i));
    RegisterScreenCursor(kBlankCursor, QStringLiteral("Blanc_Cursor"));
}

void FinalizeANIUnit()
{
    delete ANIForm.data();
    ANIForm = nullptr;
    // Number 0 has no picture here, so this pops our override cursor before the map is cleared.
    SetScreenCursor(0);
    Cursors().registered.clear();
}

}  // namespace zv
