/*
 * Bridges forms to the translation engine: Tr forwards to Translate, and AttachFormTranslator
 * gives a form its own translator on the translator form's language manager.
 */
#include "applib/forms/ZVLIB_MsgTranslate.h"

#include "applib/ZVLib_Translator.h"
#include "applib/forms/ZvTranslatorForm.h"
#include "applib/kqPolyglotCore.h"

#include <QWidget>

namespace zv::msg {

QString Tr(const QString& text)
{
    return Translate(text);
}

void AttachFormTranslator(QWidget* form)
{
    auto* translator = new TkqPolyglotTranslator(form);  // owned by the form
    translator->setObjectName(QStringLiteral("Translator"));
    // Without a translator form, the translator gets no manager, yet Loaded still runs.
    if (TZvTranslator* languages = ZvTranslator())
        translator->SetManager(languages->LangManager);
    translator->Loaded();
}

}  // namespace zv::msg
