#pragma once
// The on-screen keyboard: a borderless stay-on-top window below an edit,
// typing into it. It is shown only while KeyboardEnabled is set and a layout
// name is given (both cleared at start-up); otherwise every request returns
// at once.

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace platform {
class TKeyboard;
struct TKbKey;
}  // namespace platform

namespace zv {

class TFoKb : public QWidget {
    Q_OBJECT
public:
    explicit TFoKb(QWidget* parent = nullptr);

    // Components, owned by the widget tree.
    QLabel* Hinweis;
    platform::TKeyboard* KB;

    QString LayoutFile;  // Resourcepath/<layout name>

    // Loads the keys; throws std::runtime_error("File <path> not found!").
    void FormShow();
    void FormKeyPress(QChar key);
    bool KbKey(const platform::TKbKey& key, const QString& value, int level);

    void SetNoticeLine(const QString& text);
    void KeyEnter();
    void KeyEscape();
    void KeyBackspace();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The keyboard window, or null.
extern QPointer<TFoKb> FoKb;

// The keyboard of KeyboardLayout1 (ShowKeyboard) or KeyboardLayout2
// (ShowKeyboard2) for `control`, below the screen point (x, y) or above it
// when it does not fit below. A missing layout file throws std::runtime_error.
void ShowKeyboard(QWidget* control, int x, int y);
void ShowKeyboard2(QWidget* control, int x, int y);
// Closes and frees the keyboard window (nothing while the keyboard is disabled).
void HideKeyboard();

}  // namespace zv
