#pragma once
// The program's current language: texts translated for code (Translate), the
// language applied to the translation engine and the chart (SetLanguage), and
// the language dialog "Sprachauswahl" listing the language files found.
//
// All texts are German in the code; the language files <Resourcepath>/<LCID>.lng
// hold their translations, texts of code under section "Global" keyed by
// TextToKey of the German text.

#include <QDialog>
#include <QString>

#include <optional>

class QPushButton;

namespace platform {
class TAdvStringGrid;
}

namespace zv {

class TkqPolyglotManager;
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

// The text in the current language. A text missing from the open language
// file comes back unchanged and is added to the file (saved when the file
// closes).
QString Translate(const QString& text);

// The language identifier last applied; 0 before the first SetLanguage.
int CurrentLCID();
// Applies a language: the engine switches when a file of that identifier
// exists (the forms are translated again), and the chart follows.
void SetLanguage(int lcid);
// Lets the operator choose; a changed choice is applied and stored in PROGRAMM/Language.
void ShowLanguageDialog();

// Language choice for the chart. ChartLanguageOption: the primary language
// identifier (low 10 bits of CurrentLCID) kept as the chart editor's option.
// ChartLanguage: the primary language whose texts the chart shows (German,
// 0x07, for every language without chart texts). ChartDiagramLanguage: the
// primary language of the diagram texts (English, Spanish, Swedish and Polish
// have their own; other languages leave them as they were; 0 = built in).
void SetChartLanguage();
int ChartLanguageOption();
int ChartLanguage();
int ChartDiagramLanguage();

// What the system knows of a language identifier.
struct TLocaleInfo {
    int lcid = 0;
    QString name;          // language and country
    QString abbreviation;  // three-letter language abbreviation
    int charset = 0;       // character set of the ANSI code page
    QString currency;      // currency symbol
    int codePage = 0;      // default ANSI code page, 0 for none
};
std::optional<TLocaleInfo> FindLocale(int lcid);

}  // namespace zv
