/*
 * Turns a layout file into keys that are drawn scaled to the widget and type into a linked
 * control. LoadFromFile filters the lines and hands the keys to SetKeys, which sets the layout
 * size and resets the level and the highlight. A mouse press highlights the key under the cursor
 * and calls PressKey, and the release clears the highlight.
 */
#include "platform/widgets/Keyboard.h"

#include "platform/TextFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <stdexcept>

namespace platform {

TKeyboard::TKeyboard(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);  // the linked control keeps the focus
}

void TKeyboard::LoadFromFile(const QString& path)
{
    // A missing file and one that cannot be read throw the same message.
    if (!QFileInfo(path).isFile())
        throw std::runtime_error(QStringLiteral("File %1 not found!").arg(path).toStdString());
    bool ok = false;
    const QStringList lines = ReadTextLines(path, &ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("File %1 not found!").arg(path).toStdString());
    std::vector<TKbKey> keys;
    for (const QString& line : lines) {
        if (keys.size() >= kMaxKeys)
            break;
        // The '#' must be the first character; after leading spaces the line is read as a key.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 5)
            continue;
        std::array<int, 5> n{};
        bool allOk = true;
        for (int i = 0; i < 5 && allOk; ++i) {
            n[i] = f[i].trimmed().toInt(&allOk);
            // Layout units are screen pixels; anything beyond this is no keyboard.
            allOk = allOk && n[i] >= 0 && n[i] <= 10000;
        }
        if (!allOk || n[3] == 0 || n[4] == 0)
            continue;
        TKbKey key;
        key.kind = n[0];
        key.rect = QRect(n[1], n[2], n[3], n[4]);
        // Fields past the eighth are ignored; a line of six fields gives only the normal caption.
        for (int level = 0; level < 3 && 5 + level < f.size(); ++level)
            key.captions[level] = f[5 + level];
        keys.push_back(std::move(key));
    }
    SetKeys(std::move(keys));
}

void TKeyboard::SetKeys(std::vector<TKbKey> keys)
{
    keys_ = std::move(keys);
    QRect bounds;
    for (const TKbKey& k : keys_)
        bounds = bounds.united(k.rect);
    // The size runs from the origin to the far edges of all keys: keys (0,0,10,10) and
    // (10,0,10,10) give 20×10. With no keys the united rect stays null and the size is 0×0, so
    // KeyArea returns an empty area.
    layoutSize_ = QSize(bounds.right() + 1, bounds.bottom() + 1);
    level_ = 0;
    pressed_ = -1;
    update();
}

int TKeyboard::FindKeyByCaption(const QString& caption) const
{
    // Empty captions never match, so an empty search gives -1; the first match in list order wins.
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (!keys_[i].captions[level_].isEmpty() && keys_[i].captions[level_] == caption)
            return int(i);
    return -1;
}

void TKeyboard::PressKey(int index)
{
    if (index < 0 || std::size_t(index) >= keys_.size())
        return;
    const TKbKey key = keys_[index];  // a copy: OnKey may reload the keys
    if (BeepOnKey)
        QApplication::beep();
    if (key.kind == kShift || key.kind == kAltGr) {
        // Pressing the same level key again clears it. Shift then AltGr gives AltGr, because the
        // level equals the key kind and indexes the captions.
        level_ = level_ == key.kind ? 0 : key.kind;
        update();
        return;
    }
    // The level is taken and reset before OnKey is asked, so Shift holds for one key only, even
    // when OnKey handles that key.
    const int level = level_;
    const QString value = key.captions[level];
    level_ = 0;
    update();
    if (OnKey && OnKey(key, value, level))
        return;
    if (linked_ && !value.isEmpty()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, value);
        QCoreApplication::sendEvent(linked_, &press);
        // The QPointer becomes null if the press event destroyed the control, so no release is
        // sent then.
        if (linked_) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, value);
            QCoreApplication::sendEvent(linked_, &release);
        }
    }
}

QRectF TKeyboard::KeyArea(const TKbKey& key) const
{
    if (layoutSize_.isEmpty())
        return {};
    // Each axis scales on its own, so the keys stretch with the widget's aspect.
    const qreal sx = qreal(width()) / layoutSize_.width();
    const qreal sy = qreal(height()) / layoutSize_.height();
    return QRectF(key.rect.x() * sx, key.rect.y() * sy, key.rect.width() * sx, key.rect.height() * sy);
}

void TKeyboard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const QRectF area = KeyArea(keys_[i]).adjusted(1, 1, -1, -1);
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(int(i) == pressed_ ? HighlightColor : palette().button().color());
        p.drawRoundedRect(area, 3, 3);
        p.setPen(palette().buttonText().color());
        p.drawText(area, Qt::AlignCenter, keys_[i].captions[level_]);
    }
}

void TKeyboard::mousePressEvent(QMouseEvent* event)
{
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        // Where keys overlap, the first one in the list gets the press.
        if (KeyArea(keys_[i]).contains(event->position())) {
            pressed_ = int(i);
            update();
            PressKey(int(i));
            return;
        }
    }
}

void TKeyboard::mouseReleaseEvent(QMouseEvent*)
{
    pressed_ = -1;
    update();
}

}  // namespace platform
