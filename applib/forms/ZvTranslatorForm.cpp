/*
 * Builds the one language dialog and keeps it in a function-local holder. The constructor lays out
 * the grid and buttons and creates the language manager with a translator on it; FormCreate then
 * fills one grid row per language file. ChooseLanguage runs the dialog modally and reads column 1
 * of the chosen row, and ShowLanguageDialog applies and stores a changed answer. TheTranslatorForm
 * packages creation, manager lookup and destruction as the callbacks SetTranslatorForm takes.
 */
#include "applib/forms/ZvTranslatorForm.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_INI.h"
#include "applib/kqPolyglotCore.h"
#include "platform/widgets/GridStringTable.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace zv {

namespace {

// Made on first use, so it goes before the Qt statics. Widgets cannot be
// deleted once the application object is gone; the form is then left to the
// end of the process, as the program never frees it anyway.
struct TranslatorHolder {
    std::unique_ptr<TZvTranslator> form;
    ~TranslatorHolder()
    {
        // release() drops ownership, so the unique_ptr's destructor deletes nothing.
        if (!QCoreApplication::instance())
            (void)form.release();
    }
};

TranslatorHolder& Holder()
{
    static TranslatorHolder holder;
    return holder;
}

}  // namespace

// ---------------------------------------------------------------- the form

TZvTranslator::TZvTranslator(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ZvTranslator"));
    setWindowTitle(QStringLiteral("Sprachauswahl"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    resize(504, 242);

    Localesview = new platform::TAdvStringGrid(this);
    Localesview->setObjectName(QStringLiteral("Localesview"));
    Localesview->setColumnCount(6);
    Localesview->SetColumnHeaders({QStringLiteral("Sprache(Land)"), QStringLiteral("LCID"), QStringLiteral("Lng"),
                                   QStringLiteral("Charset"), QStringLiteral("Währung"), QStringLiteral("Codepage")});
    Localesview->SetColumnWidths({95, 38, 32, 56, 63, 207});
    Localesview->SetRowHeight(21);
    Localesview->setFont(QFont(QStringLiteral("Tahoma")));
    connect(Localesview, &platform::TAdvStringGrid::DblClick, this, &TZvTranslator::LocalesviewDblClick);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    ESCBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    ESCBtn->setObjectName(QStringLiteral("ESCBtn"));
    connect(ESCBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ESCBtn);
    buttons->addWidget(OKBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Localesview, 1);  // the grid follows the form on all four sides
    layout->addLayout(buttons);

    // The manager starts on resource/ and 1031, and FormCreate below replaces the directory from
    // Resourcepath. The translator is attached only after the manager exists, and Loaded follows
    // SetManager.
    LangManager = new TkqPolyglotManager(this);
    LangManager->setObjectName(QStringLiteral("LangManager"));
    LangManager->SetLangsDir(QStringLiteral("resource/"));
    LangManager->SetCurrentLang(QStringLiteral("1031"));
    LangManager->SetTranslateResourceStrings(true);
    Translator = new TkqPolyglotTranslator(this);
    Translator->setObjectName(QStringLiteral("Translator"));
    Translator->SetManager(LangManager);
    Translator->Loaded();

    FormCreate();
}

void TZvTranslator::FormCreate()
{
    // An empty Resourcepath gives an empty directory rather than "/".
    LangManager->SetLangsDir(Resourcepath.isEmpty() ? QString() : Resourcepath + QLatin1Char('/'));
    const int count = LangManager->LangCount();
    Localesview->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        const QString name = LangManager->LangName(row);
        if (name.compare(QLatin1String("native"), Qt::CaseInsensitive) == 0) {
            Localesview->SetCell(0, row, QStringLiteral("Native"));
            Localesview->SetCell(1, row, QStringLiteral("0"));
            continue;
        }
        bool ok = false;
        const int lcid = name.toInt(&ok, 10);
        // The round trip rejects names that toInt reads but that are not the plain decimal form,
        // such as "01031".
        if (!ok || QString::number(lcid) != name)
            continue;  // no language identifier: the row stays empty
        const std::optional<TLocaleInfo> info = FindLocale(lcid);
        if (!info)
            continue;
        Localesview->SetCell(0, row, info->name);
        Localesview->SetCell(1, row, QString::number(info->lcid));
        Localesview->SetCell(2, row, info->abbreviation);
        Localesview->SetCell(3, row, QString::number(info->charset));
        Localesview->SetCell(4, row, info->currency);
        Localesview->SetCell(5, row, QString::number(info->codePage));
    }
}

void TZvTranslator::LocalesviewDblClick()
{
    // The click emits clicked, which accepts the dialog just as OK does.
    OKBtn->click();
}

int TZvTranslator::ChooseLanguage()
{
    int result = CurrentLCID();
    const QString current = QString::number(result);
    // Every matching row is selected in turn, so the last match ends selected. Before the first
    // SetLanguage, the current value 0 matches the Native row.
    for (int row = 0; row < Localesview->rowCount(); ++row) {
        if (Localesview->Cell(1, row) == current)
            Localesview->selectRow(row);
    }
    if (exec() == QDialog::Accepted) {
        const int row = Localesview->currentRow();
        bool ok = false;
        const int chosen = Localesview->Cell(1, row).toInt(&ok);
        // A negative row or an identifier cell that is not a number keeps the current language, as
        // cancelling does.
        if (row >= 0 && ok)
            result = chosen;
    }
    return result;
}

// ---------------------------------------------------------------- functions

TZvTranslator* ZvTranslator()
{
    return Holder().form.get();
}

static void MakeZvTranslator()
{
    // No form is made twice, and none is made without a widget application (a bare
    // QCoreApplication fails the cast) or while GetCorePolyglot returns null.
    if (Holder().form || !qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        !TkqCorePolyglot::GetCorePolyglot())
        return;
    Holder().form = std::make_unique<TZvTranslator>();
}

void DestroyZvTranslator()
{
    Holder().form.reset();
}

void ShowLanguageDialog()
{
    TZvTranslator* form = ZvTranslator();
    if (!form)
        return;
    const int before = CurrentLCID();
    const int answer = form->ChooseLanguage();
    // Only a changed answer is applied and written; the stored value is read back from CurrentLCID
    // after SetLanguage.
    if (answer != before) {
        SetLanguage(answer);
        WriteSettingInt(QStringLiteral("PROGRAMM"), QStringLiteral("Language"), CurrentLCID());
    }
}

TTranslatorForm TheTranslatorForm()
{
    // The manager callback yields null while no form exists.
    return {MakeZvTranslator, [] { return ZvTranslator() ? ZvTranslator()->LangManager : nullptr; },
            DestroyZvTranslator};
}

}  // namespace zv
