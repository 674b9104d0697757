#pragma once
// The program's current language: texts translated for code (Translate) and
// the language applied to the translation engine and the chart (SetLanguage).
// The language dialog "Sprachauswahl" is a form (applib/forms/ZvTranslatorForm.h).
//
// All texts are German in the code; the language files <Resourcepath>/<LCID>.lng
// hold their translations, texts of code under section "Global" keyed by
// TextToKey of the German text.

#include <QString>

#include <functional>
#include <optional>

namespace zv {

class TkqPolyglotManager;

// The translator form as the library reaches it (applib/forms/ZvTranslatorForm.h,
// handed in by a program with widgets): made at the start-up, its language
// manager the one Translate and SetLanguage go through.
struct TTranslatorForm {
    // Makes the form unless it exists, no QApplication runs or the translation
    // engine has been freed.
    std::function<void()> Create;
    // The form's language manager; null while there is no form.
    std::function<TkqPolyglotManager*()> Manager;
    // Ends the form; nothing when there is none.
    std::function<void()> Destroy;
};
void SetTranslatorForm(TTranslatorForm form);
// Makes the translator form; nothing without one handed in.
void CreateZvTranslator();
// Ends the translator form, at the library's end while the application still
// runs: after it, the form and what hangs on its language manager would be
// left to the process's exit.
void EndZvTranslator();

// The text in the current language. A text missing from the open language
// file comes back unchanged and is added to the file (saved when the file
// closes).
QString Translate(const QString& text);

// The language identifier last applied; 0 before the first SetLanguage.
int CurrentLCID();
// Applies a language: the engine switches when a file of that identifier
// exists (the forms are translated again), and the chart follows.
void SetLanguage(int lcid);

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
