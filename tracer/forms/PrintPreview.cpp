#include "tracer/forms/PrintPreview.h"

#include "platform/widgets/Chart.h"

#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLib_Translator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace gx514 {

QRect PlaceOnPage(const QRect& page, const TChartPlacement& p)
{
    const auto extent = [](int percent) { return std::clamp(percent, MinimumExtent, 100); };
    const int w = int(std::lround(page.width() * extent(p.Width) / 100.0));
    const int h = int(std::lround(page.height() * extent(p.Height) / 100.0));
    const int left = int(std::lround(page.width() * std::clamp(p.Left, 0, 100) / 100.0));
    const int top = int(std::lround(page.height() * std::clamp(p.Top, 0, 100) / 100.0));
    return {page.left() + std::min(left, page.width() - w), page.top() + std::min(top, page.height() - h), w, h};
}

void DrawChartOnPage(const platform::TChart& chart, QPainter& painter, const QRect& page,
                     const TChartPlacement& placement)
{
    const QRect place = PlaceOnPage(page, placement);
    const double detail = std::clamp(placement.Detail, MinimumDetail, MaximumDetail) / 100.0;
    painter.save();
    painter.setClipRect(place);
    painter.translate(place.topLeft());
    painter.scale(1 / detail, 1 / detail);
    chart.Render(painter,
                 QRect(0, 0, int(std::lround(place.width() * detail)), int(std::lround(place.height() * detail))));
    painter.restore();
}

TChartPlacementBar::TChartPlacementBar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    const auto percent = [this, row](const QString& caption, int minimum, int value) {
        auto* edit = new QSpinBox(this);
        edit->setRange(minimum, 100);
        edit->setValue(value);
        edit->setSuffix(QStringLiteral(" %"));
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        row->addWidget(label);
        row->addWidget(edit);
        connect(edit, &QSpinBox::valueChanged, this, [this] {
            if (Changed)
                Changed();
        });
        return edit;
    };
    EditLeft = percent(zv::Translate(QStringLiteral("&Links")), 0, 0);
    EditTop = percent(zv::Translate(QStringLiteral("&Oben")), 0, 0);
    EditWidth = percent(zv::Translate(QStringLiteral("&Breite")), MinimumExtent, 100);
    EditHeight = percent(zv::Translate(QStringLiteral("&Höhe")), MinimumExtent, 100);
    Detail = new QSlider(Qt::Horizontal, this);
    Detail->setRange(MinimumDetail, MaximumDetail);
    Detail->setValue(100);
    Detail->setPageStep(25);
    Detail->setMinimumWidth(120);
    auto* detailLabel = new QLabel(zv::Translate(QStringLiteral("&Detail")), this);
    detailLabel->setBuddy(Detail);
    row->addSpacing(12);
    row->addWidget(detailLabel);
    row->addWidget(Detail);
    row->addStretch();
    connect(Detail, &QSlider::valueChanged, this, [this] {
        if (Changed)
            Changed();
    });
}

TChartPlacement TChartPlacementBar::Placement() const
{
    return {EditLeft->value(), EditTop->value(), EditWidth->value(), EditHeight->value(), Detail->value()};
}

std::unique_ptr<QPrintPreviewDialog> MakeChartPreview(const platform::TChart& chart, QWidget* parent)
{
    auto dialog = std::make_unique<QPrintPreviewDialog>(parent);
    dialog->setWindowTitle(QStringLiteral("Druckvorschau - Durchlasskennlinie"));
    dialog->printer()->setPageOrientation(QPageLayout::Landscape);
    auto* bar = new TChartPlacementBar(dialog.get());
    bar->setObjectName(QStringLiteral("ChartPlacement"));
    // Qt's dialog stacks its tool bar over the pages; the bar goes between them.
    if (auto* layout = qobject_cast<QVBoxLayout*>(dialog->layout()))
        layout->insertWidget(1, bar);
    else
        dialog->layout()->addWidget(bar);
    QPrintPreviewWidget* pages = dialog->findChild<QPrintPreviewWidget*>();
    bar->Changed = [pages] {
        if (pages)
            pages->updatePreview();
    };
    QObject::connect(dialog.get(), &QPrintPreviewDialog::paintRequested, dialog.get(),
                     [&chart, bar](QPrinter* printer) {
                         QPainter painter;
                         if (!painter.begin(printer)) {
                             // The printer gives no reason; the operator at least learns where it failed.
                             const QString target = printer->outputFileName().isEmpty() ? printer->printerName()
                                                                                        : printer->outputFileName();
                             zv::ShowError(zv::Translate(QStringLiteral("Der Druck konnte nicht gestartet werden:")) +
                                           u' ' + target);
                             return;
                         }
                         const QRect page = printer->pageLayout().paintRectPixels(printer->logicalDpiX());
                         DrawChartOnPage(chart, painter, QRect(QPoint(0, 0), page.size()), bar->Placement());
                         painter.end();
                     });
    return dialog;
}

void RunChartPreview(const platform::TChart& chart, QWidget* parent)
{
    const auto dialog = MakeChartPreview(chart, parent);
    dialog->exec();
}

}  // namespace gx514
