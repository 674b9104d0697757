#pragma once
// Colour values as the settings keep them, and the one conversion between
// them and the colours on screen that every window and dialog uses.

#include <QColor>

#include <cstdint>

namespace gx514 {

// Windows colour values 0x00BBGGRR; a value whose top byte is 0xFF names a
// system colour (its low byte the colour's index), which follows the palette.
using TColorValue = std::uint32_t;

// What a value looks like on this screen (system colours through the palette).
QColor ColorOfValue(TColorValue value);

// The value to keep for a colour shown on screen. A system colour cannot be
// told from its look, so `stored`, the value the colour was shown from, is
// kept while it still looks the same; a colour changed meanwhile (in the
// chart editor, by a double click in the curve list) becomes a plain value.
TColorValue ColorValueOf(const QColor& shown, TColorValue stored);

}  // namespace gx514
