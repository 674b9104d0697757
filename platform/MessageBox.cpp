/*
 * ShowMessageBox copies the installed handler and window under the one mutex and calls them after
 * releasing it, so a handler may itself call SetMessageBoxHandler or SetMessageBoxWindow without
 * blocking on the lock. The handler takes precedence over the window. The window is used only
 * inside a QApplication; otherwise the text goes to stderr.
 */
#include "platform/MessageBox.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex handlerMutex;
MessageBoxHandler installedHandler;
MessageBoxHandler installedWindow;

// A widget application, known without linking the widgets.
bool WidgetApplicationRuns()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->inherits("QApplication");
}

}  // namespace

MsgAnswer ShowMessageBox(MsgKind kind, const QString& text, MsgButtons buttons)
{
    MessageBoxHandler handler, window;
    {
        std::lock_guard lock(handlerMutex);
        handler = installedHandler;
        window = installedWindow;
    }
    if (handler)
        return handler(kind, text, buttons);
    if (window && WidgetApplicationRuns())
        return window(kind, text, buttons);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    // With nobody to answer, Ok buttons give Ok and AbortIgnore gives Abort.
    return buttons == MsgButtons::AbortIgnore ? MsgAnswer::Abort : MsgAnswer::Ok;
}

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard lock(handlerMutex);
    installedHandler = std::move(handler);
}

void SetMessageBoxWindow(MessageBoxHandler window)
{
    std::lock_guard lock(handlerMutex);
    installedWindow = std::move(window);
}

}  // namespace platform
