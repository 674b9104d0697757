/*
 * Runs the on-screen keyboard window for an edit or spin box. ShowKeyboard and ShowKeyboard2 both
 * go through ShowKeyboardLayout, which drops any keyboard already shown, builds a new TFoKb kept
 * in FoKb, sizes it from the settings, places it near the requested point, links it to the control
 * and loads the layout. The keyboard widget hands its special keys to KbKey, and real key presses
 * arrive through keyPressEvent and FormKeyPress. Both paths end in KeyEnter, KeyEscape or
 * KeyBackspace, which click the dialog's OKBtn or ESCBtn by object name or change the linked line
 * edit. HideKeyboard hides the window and frees it later.
 */
#include "applib/forms/uFoKb.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_INI.h"
#include "applib/forms/KeepOnScreen.h"
#include "applib/forms/ZVLIB_MsgTranslate.h"
#include "platform/widgets/Keyboard.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace zv {

// Guarded pointer: it turns null by itself once the window is deleted, so every user tests it
// before use.
QPointer<TFoKb> FoKb;

namespace {

// Key kinds as the layout files store them.
constexpr int kKindEscape = 3;
constexpr int kKindEnter = 5;
constexpr int kKindBackspace = 7;

// Sizes the font in pixels, not points, so text keeps to the fixed pixel geometry set in the
// constructor.
QFont SansPx(int px, bool bold = false)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// The text line of a linked control: the edit itself, or the one inside a spin box.
QLineEdit* LinkedEdit(QWidget* control)
{
    if (!control)
        return nullptr;
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit;
    // findChild searches recursively; for a spin box this is its inner line edit, and the result
    // is null when the control holds no line edit.
    return control->findChild<QLineEdit*>();
}

// Looks in the control's own top-level window, not in the keyboard, so any dialog whose buttons
// carry these object names can be driven. Nothing happens when no such button exists.
void PressButtonOf(QWidget* control, const char* name)
{
    if (!control)
        return;
    if (auto* button = control->window()->findChild<QAbstractButton*>(QString::fromLatin1(name)))
        button->click();
}

// Placement example: on a 1024x768 screen with a 604x255 keyboard, a 20 px high control and y =
// 600, the window would need 255 + 602 = 857 px and is moved above. The first keyboard gets top =
// 600 - 255 - 20 - 2 = 323 and the second gets 343. With x = 500, 500 + 604 exceeds 1024, so the
// first keyboard gets left = 420.
void ShowKeyboardLayout(QWidget* control, int x, int y, const QString& layout, bool second, const QString& notice)
{
    if (!KeyboardEnabled || layout.isEmpty())
        return;
    // KeyboardEnabled is set at this point, so this always clears FoKb and a fresh window is built
    // for every request.
    HideKeyboard();
    if (!FoKb)
        FoKb = new TFoKb;  // a top-level window; HideKeyboard frees it
    TFoKb& kb = *FoKb;
    kb.LayoutFile = Resourcepath + QLatin1Char('/') + layout;
    const QString section = QStringLiteral("KeyboardLayouts");
    // Reads the size per layout name from the keys "<layout>.breite" and "<layout>.hoehe". When
    // they are missing, it falls back to the keyboard widget's own size.
    const int width = ReadSettingInt(section, layout + QStringLiteral(".breite"), kb.KB->width());
    const int height = ReadSettingInt(section, layout + QStringLiteral(".hoehe"), kb.KB->height());
    kb.resize(width, height);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize s = screen ? screen->geometry().size() : QSize(width, height);
    const int h = kb.height();
    const int w = kb.width();
    const int controlHeight = control ? control->height() : 0;
    // The window starts 2 px below y.
    int top = y + 2;
    if (s.height() < h + top)
        top = second ? y - h - 2 : y - h - controlHeight - 2;
    // Only the first keyboard is clamped here, at the top and at the right edge.
    if (!second && top < 0)
        top = 0;
    int left = x;
    if (!second && s.width() < w + x)
        left = s.width() - w;
    kb.move(left, top);

    // The notice line sets the final window height before FormShow fits the keys into it, so this
    // order matters. A missing layout file throws out of FormShow before the window is shown.
    kb.KB->SetLinkedControl(control);
    kb.SetNoticeLine(notice);
    kb.FormShow();
    // The second keyboard's rules may leave it above or beside the screen.
    KeepOnVisibleScreen(kb);
    // Thanks to WA_ShowWithoutActivating, the keyboard appears without taking focus from the edit.
    kb.show();
}

}  // namespace

TFoKb::TFoKb(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FoKb"));
    setAttribute(Qt::WA_ShowWithoutActivating);  // the edit keeps the focus
    setFont(SansPx(11));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::blue);
    setPalette(pal);
    // This size only holds until ShowKeyboardLayout resizes the window from the settings.
    resize(604, 255);

    Hinweis = new QLabel(QStringLiteral(" Hinweis"), this);
    Hinweis->setObjectName(QStringLiteral("Hinweis"));
    Hinweis->setFont(SansPx(16, true));
    Hinweis->setFrameStyle(QFrame::Box | QFrame::Plain);
    Hinweis->setAutoFillBackground(true);
    QPalette face = Hinweis->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    Hinweis->setPalette(face);
    Hinweis->setGeometry(0, 0, 604, 24);

    KB = new platform::TKeyboard(this);
    KB->setObjectName(QStringLiteral("KB"));
    // This size is the fallback ShowKeyboardLayout uses when no keyboard size is set; FormShow
    // later refits KB to the window less 4 px.
    KB->setGeometry(0, 26, 621, 228);
    KB->HighlightColor = Qt::red;
    // KbKey answers true for the three keys it handles itself and false for every other kind.
    KB->OnKey = [this](const platform::TKbKey& key, const QString& value, int level) {
        return KbKey(key, value, level);
    };

    msg::AttachFormTranslator(this);
}

void TFoKb::SetNoticeLine(const QString& text)
{
    // Without a notice the label is hidden and the keys move to y = 2. The window shrinks to the
    // keyboard height plus 2, for example 228 + 2 = 230.
    if (text.isEmpty()) {
        Hinweis->hide();
        Hinweis->clear();
        KB->move(KB->x(), 2);
        resize(width(), KB->height() + 2);
        return;
    }
    // Keeps the one-space indent of the label's initial text. The label spans the whole window
    // width.
    Hinweis->setText(QLatin1Char(' ') + text.trimmed());
    Hinweis->setGeometry(0, 0, width(), Hinweis->height());
    Hinweis->show();
    KB->move(KB->x(), Hinweis->height() + 2);
    resize(width(), Hinweis->height() + KB->height() + 2);
}

// Needs LayoutFile and the final window size already set; KB is then resized to the window less 4
// px in each direction.
void TFoKb::FormShow()
{
    KB->LoadFromFile(LayoutFile);
    KB->resize(width() - 4, height() - 4);
    KB->setEnabled(true);
}

// The value and level arguments are not used; only the key's kind decides.
bool TFoKb::KbKey(const platform::TKbKey& key, const QString&, int)
{
    switch (key.kind) {
    case kKindEscape: KeyEscape(); return true;
    case kKindEnter: KeyEnter(); return true;
    case kKindBackspace: KeyBackspace(); return true;
    default: return false;
    }
}

void TFoKb::KeyEnter()
{
    // Pressing the button may end the dialog, whose closing frees this window
    // later; nothing here touches it after that but the closing itself.
    QPointer<QWidget> control = KB->LinkedControl();
    // The control is held through a QPointer, so it reads null if the button's click destroyed it.
    PressButtonOf(control, "OKBtn");
    // Unlinked before closing, so the keyboard keeps no pointer to a control the dialog may free.
    KB->SetLinkedControl(nullptr);
    close();
}

void TFoKb::KeyEscape()
{
    // Escape first clicks ESCBtn, then empties the edit if the control still exists.
    QPointer<QWidget> control = KB->LinkedControl();
    PressButtonOf(control, "ESCBtn");
    if (QLineEdit* edit = LinkedEdit(control))
        edit->clear();
    close();
}

void TFoKb::KeyBackspace()
{
    QWidget* control = KB->LinkedControl();
    QLineEdit* edit = LinkedEdit(control);
    if (!edit)
        return;
    const QString text = edit->text();
    if (!text.isEmpty())
        edit->setText(text.chopped(1));
    // The End press goes to the control itself (the spin box, not its inner edit, when it is one),
    // so the control's own key handling moves the cursor to the end.
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &end);
}

void TFoKb::FormKeyPress(QChar key)
{
    // Upper-cased, so lower-case typing still finds keys whose captions are capitals. The codes 8,
    // 13 and 27 are Backspace, Return and Escape.
    const QChar c = key.toUpper();
    switch (c.unicode()) {
    case 8: KeyBackspace(); return;
    case 13: KeyEnter(); return;
    case 27: KeyEscape(); return;
    default: break;
    }
    // When no caption matches, the index is negative and the key press is dropped.
    const int index = KB->FindKeyByCaption(QString(c));
    if (index >= 0)
        KB->PressKey(index);
}

void TFoKb::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Backspace: FormKeyPress(QChar(8)); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: FormKeyPress(QChar(13)); return;
    case Qt::Key_Escape: FormKeyPress(QChar(27)); return;
    default: break;
    }
    // Keys with text pass on only their first character. Keys without text, such as arrows, go to
    // the base class.
    if (!event->text().isEmpty())
        FormKeyPress(event->text().front());
    else
        QWidget::keyPressEvent(event);
}

void ShowKeyboard(QWidget* control, int x, int y)
{
    ShowKeyboardLayout(control, x, y, KeyboardLayout1, false, QString());
}

void ShowKeyboard2(QWidget* control, int x, int y)
{
    ShowKeyboardLayout(control, x, y, KeyboardLayout2, true, QString());
}

void HideKeyboard()
{
    // While the keyboard is disabled, FoKb is left untouched.
    if (!KeyboardEnabled)
        return;
    if (FoKb) {
        FoKb->hide();
        // Later: HideKeyboard runs from inside the keyboard's own key handler
        // when its Enter or Escape ends the dialog.
        FoKb->deleteLater();
    }
    // FoKb is cleared at once even though the window is deleted later, so ShowKeyboardLayout never
    // reuses a window that is about to go.
    FoKb = nullptr;
}

}  // namespace zv
