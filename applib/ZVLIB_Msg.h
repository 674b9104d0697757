#pragma once
// The library's messages and small dialogs, called from every part of the
// program on the GUI thread.
//
// Texts arrive already translated; only the captions and button texts of the
// windows are translated here. "<BR>" (any letter case) in a message text is a
// line break. Texts are always shown as plain text, never read as markup.
//
// ShowError, ShowInfo and ShowSystemNotice use the one non-modal message
// window (`FoMsg`, applib/forms/uFoMsg.h, made on first use when the program has not made it yet)
// and log the text under "ErrInfo", "Info" and "SysInfo". While
// ProgramTerminating is set they do nothing at all. An error or information
// disappears after PROGRAMM/Fehlermeldezeit ms unless it is kept; a system
// notice stays and comes back each time such an automatic hiding ends.
//
// InputString, AskYesNo and ShowNotice each show a new modal dialog and log a
// "DLG" line.

#include <QString>

#include <functional>

namespace zv {

// positionKind 0: PROGRAMM/FehlerAnzeige_X and _Y (centred when both are 0);
// 1: left edge FehlerAnzeige_X1; 2: left edge FehlerAnzeige_X2; other kinds
// leave the window where it is.
void ShowError(const QString& text, int positionKind = 0, bool keep = false);
void ShowInfo(const QString& text, bool stayOnTop = false, int positionKind = 0);
void ShowSystemNotice(const QString& text);

// A text input ("Eingabe"). True when confirmed with OK; only then is `value`
// replaced by the input. left/top place the dialog (both <= 0: centred). A
// non-empty scannerPort names the serial port of a bar-code reader whose
// code, ended by CR LF, fills the input and confirms it.
bool InputString(const QString& prompt, QString& value, int left = 0, int top = 0, const QString& scannerPort = {});
// A question ("Frage"): true for "&Ja".
bool AskYesNo(const QString& question);
// A notice the operator must acknowledge with "&Weiter" (Escape does not end it).
void ShowNotice(const QString& text);

// The windows these calls show (applib/forms, handed in by a program with
// widgets). Without them a message goes to the log and stderr, a notice is a
// message box (platform/MessageBox.h), and a question or input is declined.
struct TMessageWindows {
    std::function<void(const QString& text, int positionKind, bool keep)> ShowError;
    std::function<void(const QString& text, bool stayOnTop, int positionKind)> ShowInfo;
    std::function<void(const QString& text)> ShowSystemNotice;
    std::function<bool(const QString& prompt, QString& value, int left, int top, const QString& scannerPort)>
        InputString;
    std::function<bool(const QString& question)> AskYesNo;
    std::function<void(const QString& text)> ShowNotice;
};
void SetMessageWindows(TMessageWindows windows);

}  // namespace zv
