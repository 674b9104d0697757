#pragma once
// How the message window and the input dialog reach the translation engine.

#include <QString>

class QWidget;

namespace zv::msg {

// A caption or button text in the current language.
QString Tr(const QString& text);

// Lets the form translator translate the form's design texts by the names of
// its components.
void AttachFormTranslator(QWidget* form);

}  // namespace zv::msg
