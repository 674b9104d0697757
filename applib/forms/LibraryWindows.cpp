/*
 * Hands the widget-based windows and the section applier of the forms library to the setters of
 * the platform and applib libraries, in one call before the start-up.
 */
#include "applib/forms/LibraryWindows.h"

#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/ZvTranslatorForm.h"
#include "applib/forms/kqPolyglotApply.h"
#include "applib/forms/uFoEingabe.h"
#include "applib/forms/uFoMsg.h"
#include "applib/kqPolyglotCore.h"
#include "platform/widgets/WidgetMessageBox.h"

namespace zv {

void UseLibraryWindows()
{
    platform::UseWidgetMessageBoxes();
    SetMessageWindows(
        {ShowErrorWindow, ShowInfoWindow, ShowSystemNoticeWindow, InputStringDialog, AskYesNoDialog, ShowNoticeDialog});
    SetTranslatorForm(TheTranslatorForm());
    SetSectionApplier(ApplySection);
}

}  // namespace zv
