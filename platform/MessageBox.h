#pragma once
// Message boxes of the start-up and other places that run before or outside
// the program's own windows.

#include <QString>

#include <functional>

namespace platform {

enum class MsgKind { Plain, Confirmation, Information, NoIcon };
enum class MsgButtons { Ok, AbortIgnore };
enum class MsgAnswer { Ok, Abort, Ignore, Closed };

// Through the installed handler if any; otherwise the message-box window (set
// by a program with widgets, platform/widgets/WidgetMessageBox.h) when a widget
// application runs, else the text goes to stderr and the answer is Ok (Abort
// for AbortIgnore).
MsgAnswer ShowMessageBox(MsgKind kind, const QString& text, MsgButtons buttons = MsgButtons::Ok);

using MessageBoxHandler = std::function<MsgAnswer(MsgKind, const QString&, MsgButtons)>;
// Tests capture and answer boxes here; an empty handler restores the default.
void SetMessageBoxHandler(MessageBoxHandler handler);
// The modal window that shows a box; empty: none (stderr).
void SetMessageBoxWindow(MessageBoxHandler window);

}  // namespace platform
