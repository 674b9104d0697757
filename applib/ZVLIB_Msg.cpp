/*
 * Routes the library's messages and small dialogs to window callbacks that a program installs once
 * with SetMessageWindows, and falls back when a callback is empty. Errors, information and system
 * notices then go to the log and stderr, an acknowledged notice becomes a message box, and
 * questions and inputs return false.
 */
#include "applib/ZVLIB_Msg.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"
#include "applib/zvlib_Logging.h"
#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

namespace zv {

namespace {

TMessageWindows& Windows()
{
    static TMessageWindows windows;
    return windows;
}

// A program without the windows (a console tool): the text goes to the log and stderr.
void ToConsole(const char* category, const QString& text)
{
    // Nothing is logged or printed once the program is closing.
    if (ProgramTerminating)
        return;
    // "<BR>" becomes CR LF for both the log and the console.
    const QString shown = ReplaceAllText(text, QStringLiteral("<BR>"), QStringLiteral("\r\n"));
    WriteLog(QString::fromLatin1(category), shown);
    std::fprintf(stderr, "%s\n", shown.toLocal8Bit().constData());
}

}  // namespace

void SetMessageWindows(TMessageWindows windows)
{
    Windows() = std::move(windows);
}

void ShowError(const QString& text, int positionKind, bool keep)
{
    if (Windows().ShowError)
        Windows().ShowError(text, positionKind, keep);
    else
        ToConsole("ErrInfo", text);
}

void ShowInfo(const QString& text, bool stayOnTop, int positionKind)
{
    if (Windows().ShowInfo)
        Windows().ShowInfo(text, stayOnTop, positionKind);
    else
        ToConsole("Info", text);
}

void ShowSystemNotice(const QString& text)
{
    if (Windows().ShowSystemNotice)
        Windows().ShowSystemNotice(text);
    else
        ToConsole("SysInfo", text);
}

bool InputString(const QString& prompt, QString& value, int left, int top, const QString& scannerPort)
{
    // Without an input window this returns false and value stays as it was.
    return Windows().InputString && Windows().InputString(prompt, value, left, top, scannerPort);
}

bool AskYesNo(const QString& question)
{
    return Windows().AskYesNo && Windows().AskYesNo(question);
}

void ShowNotice(const QString& text)
{
    if (Windows().ShowNotice) {
        Windows().ShowNotice(text);
        return;
    }
    QString plain = text;
    plain.replace(QStringLiteral("<BR>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    // The log gets the text with its "<BR>" marks; the box gets real line breaks.
    WriteLog(QStringLiteral("DLG"), Translate(QStringLiteral("Hinweis")) + QLatin1Char(' ') + text);
    platform::ShowMessageBox(platform::MsgKind::Information, plain);
}

}  // namespace zv
