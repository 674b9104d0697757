#pragma once
// The language dialog "Sprachauswahl" listing the language files found; it
// holds the language manager the library's translation goes through.

#include "applib/ZVLib_Translator.h"

#include <QDialog>

class QPushButton;

namespace platform {
class TAdvStringGrid;
}

namespace zv {

class TkqPolyglotTranslator;

class TZvTranslator : public QDialog {
    Q_OBJECT
public:
    explicit TZvTranslator(QWidget* parent = nullptr);

    // Rows from the language files: "Native" for native.lng, the locale's
    // data for a decimal language identifier, an empty row otherwise.
    void FormCreate();
    void LocalesviewDblClick();
    // The modal dialog with the row of the current language selected: the
    // language identifier of the row chosen with OK (or a double click), else
    // the current one. A row without an identifier keeps the current one.
    int ChooseLanguage();

    platform::TAdvStringGrid* Localesview = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* ESCBtn = nullptr;
    TkqPolyglotTranslator* Translator = nullptr;
    TkqPolyglotManager* LangManager = nullptr;
};

// The one translator form; null before CreateZvTranslator().
TZvTranslator* ZvTranslator();
// Makes the translator form unless it exists, no QApplication runs or the
// translation engine has been freed.
void CreateZvTranslator();
// Frees the translator form (the program itself never does).
void DestroyZvTranslator();

// Lets the operator choose; a changed choice is applied and stored in PROGRAMM/Language.
void ShowLanguageDialog();
// The form as the library reaches it (SetTranslatorForm).
TTranslatorForm TheTranslatorForm();

}  // namespace zv
