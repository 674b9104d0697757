#pragma once
// The busy animation: a small stay-on-top form with an animation player, and
// a cursor timer that runs the screen cursor through the ten frames of the
// animated wait cursor. The program makes the form at start and keeps it
// hidden; the timer runs only when a caller enables it.

#include <QCursor>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace platform {
class TThreadedTimer;
}

namespace zv {

class TANIForm : public QWidget {
    Q_OBJECT
public:
    explicit TANIForm(QWidget* parent = nullptr);

    // Components, owned by the widget tree.
    QLabel* Player;
    platform::TThreadedTimer* Cursortimer;

    int Frame = 0;  // the wait-cursor frame shown last, 1 to 10

    // Next frame of the wait cursor, one per tick.
    void CursorTimerTimer();
};

// The busy form, or null before InitANIUnit.
extern QPointer<TANIForm> ANIForm;

// Screen cursor numbers: 1 to 10 the wait-cursor frames, 11 the blank cursor.
constexpr int kWaitCursorFrames = 10;
constexpr int kBlankCursor = 11;

// Registers a screen cursor number from the program's image resource
// ":/cursors/<name>"; false (and the number stays unregistered) when the
// program has no such resource.
bool RegisterScreenCursor(int number, const QString& resourceName);
// The cursor of the whole program by number; a number without a registered
// cursor shows the default cursor. 0 is the default cursor.
void SetScreenCursor(int number);
int ScreenCursor();

// Makes the hidden busy form and registers the wait cursors "CURSOR_1" to
// "CURSOR_10" and "Blanc_Cursor". The program calls it after StartUp.
void InitANIUnit();
// Frees the busy form and forgets the cursors.
void FinalizeANIUnit();

}  // namespace zv
