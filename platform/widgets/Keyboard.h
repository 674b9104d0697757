#pragma once
// The on-screen keyboard component: keys drawn from a layout file, typing
// into a linked control.
//
// Layout file: UTF-8 or Windows-1252 text, one key a line, fields separated by
// TAB: kind, left, top, width, height, then the captions of the normal, shift
// and AltGr levels (missing captions are empty). Empty lines and lines
// starting with '#' are skipped, and so is a line whose numbers do not read
// or whose key has no area; at most kMaxKeys keys are read. Key kinds: 1 shift
// and 2 AltGr (the level of the next key), 3 escape, 5 enter, 7 backspace;
// every other kind types its caption.

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace platform {

struct TKbKey {
    int kind = 0;
    QRect rect;                       // in layout units
    std::array<QString, 3> captions;  // normal, shift, AltGr
};

class TKeyboard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxKeys = 512;
    static constexpr int kShift = 1, kAltGr = 2;

    explicit TKeyboard(QWidget* parent = nullptr);

    // Throws std::runtime_error("File <path> not found!") for a missing file.
    void LoadFromFile(const QString& path);
    void SetKeys(std::vector<TKbKey> keys);
    const std::vector<TKbKey>& Keys() const { return keys_; }

    int Level() const { return level_; }
    void SetLinkedControl(QWidget* control) { linked_ = control; }
    QWidget* LinkedControl() const { return linked_; }

    // The key whose caption at the current level is `caption`, or -1.
    int FindKeyByCaption(const QString& caption) const;
    // Beeps, asks OnKey, and types the key's caption into the linked control
    // unless OnKey has handled it. Shift and AltGr only set the next key's level.
    void PressKey(int index);

    // The key, its caption at the level, the level; true when it handled the key.
    std::function<bool(const TKbKey&, const QString&, int)> OnKey;
    bool BeepOnKey = true;
    QColor HighlightColor = Qt::red;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF KeyArea(const TKbKey& key) const;

    std::vector<TKbKey> keys_;
    QSize layoutSize_;
    int level_ = 0;
    int pressed_ = -1;
    QPointer<QWidget> linked_;
};

}  // namespace platform
