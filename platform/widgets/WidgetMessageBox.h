#pragma once
// The message boxes of a program with widgets: a modal QMessageBox, the text
// shown as plain text.

#include "platform/MessageBox.h"

namespace platform {

MsgAnswer ShowWidgetMessageBox(MsgKind kind, const QString& text, MsgButtons buttons);
// Makes ShowMessageBox show its boxes here while a widget application runs.
void UseWidgetMessageBoxes();

}  // namespace platform
