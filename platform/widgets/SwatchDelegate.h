#pragma once
// Item delegate for lists whose entries carry a colour (a QColor in
// Qt::DecorationRole) and show it as a swatch. Qt's own delegate paints a new
// pixmap for the swatch at every paint, and drawing a new pixmap leaves a new
// entry in the program-wide pixmap cache: a list that is painted again with
// every shot fills that cache to its limit (about 10 MB) and pushes out what
// the styles keep there. This one keeps one icon per colour and size, so a
// repaint finds the cached pixmap of the last one.

#include <QIcon>
#include <QRgb>
#include <QSize>
#include <QStyledItemDelegate>

#include <map>
#include <tuple>

namespace platform {

class TSwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // A handful of colours in practice; the cap keeps an operator who keeps
    // picking new colours from growing it.
    static constexpr std::size_t MaxIcons = 64;
    mutable std::map<std::tuple<QRgb, int, int>, QIcon> icons_;
};

}  // namespace platform
