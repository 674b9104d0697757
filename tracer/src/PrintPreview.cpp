#include "PrintPreview.h"

#include "Chart.h"

#include <QPrinter>

namespace gx514 {

std::unique_ptr<QPrintPreviewDialog> MakeChartPreview(const platform::TChart& chart, QWidget* parent)
{
    auto dialog = std::make_unique<QPrintPreviewDialog>(parent);
    dialog->setWindowTitle(QStringLiteral("Druckvorschau - Durchlasskennlinie"));
    dialog->printer()->setPageOrientation(QPageLayout::Landscape);
    QObject::connect(dialog.get(), &QPrintPreviewDialog::paintRequested, dialog.get(),
                     [&chart](QPrinter* printer) { chart.Print(*printer); });
    return dialog;
}

void RunChartPreview(const platform::TChart& chart, QWidget* parent)
{
    const auto dialog = MakeChartPreview(chart, parent);
    dialog->exec();
}

}  // namespace gx514
