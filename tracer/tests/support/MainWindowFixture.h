#pragma once
// The main window on a settings file of the test's own, on virtual time, with
// its start-up timer unfired; the tear-down frees what the program's end
// would (the message window and the translator form).

#include "tracer/forms/uFogx514.h"
#include "tracer/tests/support/FoGX514TestAccess.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/ZvTranslatorForm.h"
#include "applib/forms/uFoMsg.h"
#include "applib/tests/AppFixture.h"
#include "platform/Clock.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QListView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <memory>

namespace gx514test {

class TMainWindowFixture : public zvtest::AppFixture {
protected:
    void TearDown() override
    {
        window.reset();
        zv::ProgramTerminating = false;
        zv::DebugModus = false;
        zv::FinalizeMsgUnit();
        zv::DestroyZvTranslator();
        zvtest::AppFixture::TearDown();
    }

    using Access = gx514::TFoGX514TestAccess;

    void CreateWindow(const QByteArray& ini, const gx514::TFoGX514Dialogs& dialogs = {})
    {
        Start(ini);
        window.Make();
        window->TakeDialogs(dialogs);
        Access::Startuptimer(*window).SetEnabled(false);
    }

    gx514::TFoGX514Components ui() const { return Access::Ui(*window); }

    // Row `curve` of the curve list as the list view reads it.
    QModelIndex ListRow(int curve) const { return ui().ChartListBox1->model()->index(curve, 0); }
    QString ListTitle(int curve) const { return ListRow(curve).data(Qt::DisplayRole).toString(); }
    bool ListChecked(int curve) const { return ListRow(curve).data(Qt::CheckStateRole).toInt() == Qt::Checked; }
    QColor ListColour(int curve) const { return ListRow(curve).data(Qt::DecorationRole).value<QColor>(); }

    // The operator's click on the check mark of row `curve`, where the list's style places it.
    void ClickCheckMark(int curve)
    {
        QListView& list = *ui().ChartListBox1;
        QStyleOptionViewItem option;
        option.initFrom(list.viewport());
        option.rect = list.visualRect(ListRow(curve));
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                          QStyleOptionViewItem::HasDecoration;
        option.text = ListTitle(curve);
        option.decorationSize = list.iconSize().isValid() ? list.iconSize() : QSize(16, 16);
        const QRect check = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, check.center());
    }

    // Curve k as the store command leaves it, holding one point; the working
    // characteristic is empty afterwards.
    void StoreCurve(int k, double x, double y, const QString& title = {})
    {
        gx514::TCurveFamily& family = Access::Family(*window);
        family.ClearWorking();
        family.AppendWorkingPoint(x, y);
        family.StoreWorking(k, title.isEmpty() ? family.Title(k) : title);
        family.ClearWorking();
    }

    platform::VirtualClock clock;
    platform::ScopedClock scoped{clock};
    gx514::TWindowOnCore window;
};

}  // namespace gx514test
