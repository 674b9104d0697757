/*
 * Gives list items whose DecorationRole holds a QColor an icon of that colour at the decoration
 * size, and leaves other items as the base delegate set them. Icons are cached by colour and size
 * in icons_, which is mutable because initStyleOption is const.
 */
#include "platform/widgets/SwatchDelegate.h"

#include <QColor>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <QVariant>

namespace platform {

void TSwatchDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.typeId() != QMetaType::QColor)
        return;
    const QColor colour = decoration.value<QColor>();
    const QSize size = option->decorationSize;
    const auto key = std::make_tuple(colour.rgba(), size.width(), size.height());
    auto it = icons_.find(key);
    if (it == icons_.end()) {
        // Once the cap is reached the whole map is dropped, and later colours rebuild their icons.
        if (icons_.size() >= MaxIcons)
            icons_.clear();
        QPixmap swatch(size);
        swatch.fill(colour);
        it = icons_.emplace(key, QIcon(swatch)).first;
    }
    option->icon = it->second;
}

}  // namespace platform
