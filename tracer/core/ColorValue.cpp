/*
 * Converts stored colour numbers to QColor and back. A number with its top byte all set names a
 * palette role chosen by its low byte, with Button for unknown bytes; any other number holds red,
 * green and blue in its three low bytes.
 */
#include "tracer/core/ColorValue.h"

#include <QGuiApplication>
#include <QPalette>

namespace gx514 {

namespace {

constexpr TColorValue kSystemColor = 0xFF000000;

QPalette::ColorRole SystemRole(TColorValue value)
{
    switch (value & 0xFF) {
    case 0x05: return QPalette::Base;
    case 0x08: return QPalette::Text;
    case 0x0D: return QPalette::Highlight;
    case 0x0E: return QPalette::HighlightedText;
    case 0x12: return QPalette::ButtonText;
    default: return QPalette::Button;
    }
}

}  // namespace

QColor ColorOfValue(TColorValue value)
{
    if ((value & kSystemColor) == kSystemColor)
        return QGuiApplication::palette().color(SystemRole(value));
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

TColorValue ColorValueOf(const QColor& shown, TColorValue stored)
{
    // Keeps a role number while its colour is still the one shown.
    if (ColorOfValue(stored).rgb() == shown.rgb())
        return stored;
    return TColorValue(shown.red()) | TColorValue(shown.green()) << 8 | TColorValue(shown.blue()) << 16;
}

}  // namespace gx514
