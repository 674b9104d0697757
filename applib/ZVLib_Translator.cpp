/*
 * Translation and language setup. FindLocale turns a Windows language identifier into display data
 * (name, abbreviation, code page, character set and currency) from a fixed table. The lifecycle
 * and the translation engine come from a set of callbacks stored by SetTranslatorForm, so it must
 * run before CreateZvTranslator or Translate can do anything. Translate looks up each text under a
 * key built by TextToKey and records any missing key with the text itself as its value.
 * SetLanguage stores the identifier in file-wide state, passes it on to the engine and then
 * derives the chart language values from it.
 */
#include "applib/ZVLib_Translator.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_STR.h"
#include "applib/kqPolyglotCore.h"
#include "platform/CodePages.h"

#include <QLocale>

#include <algorithm>
#include <utility>

namespace zv {

namespace {

// Translate reads and writes every key under this one section name.
const QString kGlobal = QStringLiteral("Global");

// Identifier of the last SetLanguage call; 0 until then. SetChartLanguage derives its values from
// it, so it must be stored first.
int g_currentLcid = 0;
int g_chartOption = 0;
int g_chartLanguage = 0;
// Unlike the other two chart values, this one changes only for a primary language in
// kDiagramLanguages; otherwise it keeps its earlier value, which starts at 0.
int g_chartDiagramLanguage = 0;

// A function-local static, built on first use; SetTranslatorForm replaces its contents by move.
TTranslatorForm& TranslatorForm()
{
    static TTranslatorForm form;
    return form;
}

TkqPolyglotManager* LanguageManager()
{
    // Manager is an optional callable: null when it is empty, otherwise whatever it returns, which
    // may also be null.
    return TranslatorForm().Manager ? TranslatorForm().Manager() : nullptr;
}

// Windows language identifiers and what their locales hold: the languages
// the instrument is sold with and their common variants.
struct LocaleRow {
    int lcid;
    QLocale::Language language;
    QLocale::Script script;
    QLocale::Territory territory;
    const char* abbreviation;  // the code page comes from the platform's locale information
};

constexpr auto kAny = QLocale::AnyScript;

// FindLocale scans this table in order and returns the first row whose lcid matches.
const LocaleRow kLocales[] = {
    {1025, QLocale::Arabic, kAny, QLocale::SaudiArabia, "ARA"},
    {1026, QLocale::Bulgarian, kAny, QLocale::Bulgaria, "BGR"},
    {1027, QLocale::Catalan, kAny, QLocale::Spain, "CAT"},
    {1028, QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan, "CHT"},
    {1029, QLocale::Czech, kAny, QLocale::CzechRepublic, "CSY"},
    {1030, QLocale::Danish, kAny, QLocale::Denmark, "DAN"},
    {1031, QLocale::German, kAny, QLocale::Germany, "DEU"},
    {1032, QLocale::Greek, kAny, QLocale::Greece, "ELL"},
    {1033, QLocale::English, kAny, QLocale::UnitedStates, "ENU"},
    {1034, QLocale::Spanish, kAny, QLocale::Spain, "ESP"},
    {1035, QLocale::Finnish, kAny, QLocale::Finland, "FIN"},
    {1036, QLocale::French, kAny, QLocale::France, "FRA"},
    {1037, QLocale::Hebrew, kAny, QLocale::Israel, "HEB"},
    {1038, QLocale::Hungarian, kAny, QLocale::Hungary, "HUN"},
    {1039, QLocale::Icelandic, kAny, QLocale::Iceland, "ISL"},
    {1040, QLocale::Italian, kAny, QLocale::Italy, "ITA"},
    {1041, QLocale::Japanese, kAny, QLocale::Japan, "JPN"},
    {1042, QLocale::Korean, kAny, QLocale::SouthKorea, "KOR"},
    {1043, QLocale::Dutch, kAny, QLocale::Netherlands, "NLD"},
    {1044, QLocale::NorwegianBokmal, kAny, QLocale::Norway, "NOR"},
    {1045, QLocale::Polish, kAny, QLocale::Poland, "PLK"},
    {1046, QLocale::Portuguese, kAny, QLocale::Brazil, "PTB"},
    {1048, QLocale::Romanian, kAny, QLocale::Romania, "ROM"},
    {1049, QLocale::Russian, kAny, QLocale::Russia, "RUS"},
    {1050, QLocale::Croatian, kAny, QLocale::Croatia, "HRV"},
    {1051, QLocale::Slovak, kAny, QLocale::Slovakia, "SKY"},
    {1053, QLocale::Swedish, kAny, QLocale::Sweden, "SVE"},
    {1054, QLocale::Thai, kAny, QLocale::Thailand, "THA"},
    {1055, QLocale::Turkish, kAny, QLocale::Turkey, "TRK"},
    {1057, QLocale::Indonesian, kAny, QLocale::Indonesia, "IND"},
    {1058, QLocale::Ukrainian, kAny, QLocale::Ukraine, "UKR"},
    {1060, QLocale::Slovenian, kAny, QLocale::Slovenia, "SLV"},
    {1061, QLocale::Estonian, kAny, QLocale::Estonia, "ETI"},
    {1062, QLocale::Latvian, kAny, QLocale::Latvia, "LVI"},
    {1063, QLocale::Lithuanian, kAny, QLocale::Lithuania, "LTH"},
    {1065, QLocale::Persian, kAny, QLocale::Iran, "FAR"},
    {1066, QLocale::Vietnamese, kAny, QLocale::Vietnam, "VIT"},
    {1081, QLocale::Hindi, kAny, QLocale::India, "HIN"},
    {2052, QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China, "CHS"},
    {2055, QLocale::German, kAny, QLocale::Switzerland, "DES"},
    {2057, QLocale::English, kAny, QLocale::UnitedKingdom, "ENG"},
    {2058, QLocale::Spanish, kAny, QLocale::Mexico, "ESM"},
    {2060, QLocale::French, kAny, QLocale::Belgium, "FRB"},
    {2064, QLocale::Italian, kAny, QLocale::Switzerland, "ITS"},
    {2067, QLocale::Dutch, kAny, QLocale::Belgium, "NLB"},
    {2070, QLocale::Portuguese, kAny, QLocale::Portugal, "PTG"},
    {2074, QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia, "SRL"},
    {3076, QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::HongKong, "ZHH"},
    {3079, QLocale::German, kAny, QLocale::Austria, "DEA"},
    {3081, QLocale::English, kAny, QLocale::Australia, "ENA"},
    {3082, QLocale::Spanish, kAny, QLocale::Spain, "ESN"},
    {3084, QLocale::French, kAny, QLocale::Canada, "FRC"},
    {3098, QLocale::Serbian, QLocale::CyrillicScript, QLocale::Serbia, "SRB"},
    {4100, QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::Singapore, "ZHI"},
    {4103, QLocale::German, kAny, QLocale::Luxembourg, "DEL"},
    {4105, QLocale::English, kAny, QLocale::Canada, "ENC"},
    {4108, QLocale::French, kAny, QLocale::Switzerland, "FRS"},
    {5127, QLocale::German, kAny, QLocale::Liechtenstein, "DEC"},
};

// The program's files are written in Windows-1252: that is the system's ANSI
// code page here.
constexpr int kSystemCodePage = 1252;

// Character-set numbers of the ANSI code pages; -1: none.
int CharsetOfCodePage(int codePage)
{
    // Code pages not listed give -1, so CharsetOfLocale can fall back to the system code page.
    switch (codePage) {
    case 1252: return 0;
    case 932: return 128;
    case 949: return 129;
    case 936: return 134;
    case 950: return 136;
    case 1253: return 161;
    case 1254: return 162;
    case 1258: return 163;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    case 1251: return 204;
    case 874: return 222;
    case 1250: return 238;
    default: return -1;
    }
}

int CharsetOfLocale(int codePage)
{
    // A code page of 0 stands for the system one. For example, 0 becomes 1252 and gives 0, while
    // an unlisted 437 gives -1 and falls back to the system's result, which is also 0. With the
    // constant 1252 the final 1 is never reached.
    const int own = CharsetOfCodePage(codePage != 0 ? codePage : kSystemCodePage);
    if (own >= 0)
        return own;
    const int system = CharsetOfCodePage(kSystemCodePage);
    return system >= 0 ? system : 1;
}

// Primary languages that have chart texts of their own.
constexpr int kChartLanguages[] = {0x01, 0x03, 0x04, 0x06, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x10, 0x11, 0x12,
                                   0x13, 0x14, 0x15, 0x16, 0x18, 0x19, 0x1A, 0x1B, 0x1D, 0x1F, 0x21, 0x22, 0x24, 0x29};
// This is the fallback for primary languages without chart texts; 0x07 is not in kChartLanguages
// itself, so German also reaches this value through the fallback.
constexpr int kChartGerman = 0x07;
constexpr int kDiagramLanguages[] = {0x09, 0x0A, 0x1D, 0x15};

}  // namespace

// Returns nothing for an identifier not in the table. The name joins Qt's language and territory
// names, so 1031 gives "German (Germany)". The currency symbol comes from a QLocale built from the
// row's language, script and territory.
std::optional<TLocaleInfo> FindLocale(int lcid)
{
    for (const LocaleRow& row : kLocales) {
        if (row.lcid != lcid)
            continue;
        const QLocale locale(row.language, row.script, row.territory);
        TLocaleInfo info;
        info.lcid = lcid;
        info.name = QLocale::languageToString(row.language) + QStringLiteral(" (") +
                    QLocale::territoryToString(row.territory) + QLatin1Char(')');
        info.abbreviation = QLatin1String(row.abbreviation);
        info.codePage = platform::AnsiCodePageOfLanguage(lcid);
        info.charset = CharsetOfLocale(info.codePage);
        info.currency = locale.currencySymbol(QLocale::CurrencySymbol);
        return info;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- functions

void SetTranslatorForm(TTranslatorForm form)
{
    // Until this runs, Create and Destroy are empty and Manager yields no engine, so
    // CreateZvTranslator, EndZvTranslator and Translate do nothing.
    TranslatorForm() = std::move(form);
}

void CreateZvTranslator()
{
    if (TranslatorForm().Create)
        TranslatorForm().Create();
}

void EndZvTranslator()
{
    if (TranslatorForm().Destroy)
        TranslatorForm().Destroy();
}

QString Translate(const QString& text)
{
    TkqPolyglotManager* manager = LanguageManager();
    // Without an engine (after it was freed at the end) texts stay German.
    if (text.isEmpty() || !manager || !TkqCorePolyglot::GetCorePolyglot())
        return text;
    // For example, "Druck (bar)" becomes "DRUCK_KA_BAR_KZ_": letters are uppercased, the blank is
    // dropped and the brackets become words.
    const QString key = TextToKey(text);
    if (key.isEmpty())
        return text;  // a text without letters or digits has no entry of its own
    // The empty default means a stored empty translation counts as missing and gets overwritten
    // below.
    const QString translated = manager->ReadTranslation(kGlobal, key, QString());
    if (!translated.isEmpty())
        return translated;
    // Writing the untranslated text under its key adds the entry to the language data, so it shows
    // up there for translating. The caller still gets the original text.
    manager->WriteTranslation(kGlobal, key, text);
    return text;
}

int CurrentLCID()
{
    return g_currentLcid;
}

void SetLanguage(int lcid)
{
    // Qt fonts carry no character set, so the forms' fonts need no change here.
    g_currentLcid = lcid;
    // The engine gets the identifier as decimal text. Without an engine, only the stored
    // identifier and the chart values change.
    if (TkqPolyglotManager* manager = LanguageManager(); manager && TkqCorePolyglot::GetCorePolyglot())
        manager->SetCurrentLang(QString::number(lcid));
    SetChartLanguage();
}

void SetChartLanguage()
{
    // The low 10 bits hold the primary language. For example, 2055 (0x807) gives 0x07 and 1043
    // (0x413) gives 0x13, which is in kChartLanguages, so both chart values become 0x13 and the
    // diagram language stays as it was.
    const int primary = CurrentLCID() & 0x3FF;
    g_chartOption = primary;
    const bool hasTexts =
        std::find(std::begin(kChartLanguages), std::end(kChartLanguages), primary) != std::end(kChartLanguages);
    g_chartLanguage = hasTexts ? primary : kChartGerman;
    if (std::find(std::begin(kDiagramLanguages), std::end(kDiagramLanguages), primary) != std::end(kDiagramLanguages))
        g_chartDiagramLanguage = primary;
}

int ChartLanguageOption()
{
    return g_chartOption;
}

int ChartLanguage()
{
    return g_chartLanguage;
}

int ChartDiagramLanguage()
{
    return g_chartDiagramLanguage;
}

}  // namespace zv
