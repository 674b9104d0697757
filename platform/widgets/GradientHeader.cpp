/*
 * Paints a header as a stack of horizontal bands whose colours step linearly from the start colour
 * at the top to the end colour at the bottom, with a centred plain-text caption label over them.
 * The setters only store values and schedule a repaint. paintEvent then asks BandColor for each
 * band's colour.
 */
#include "platform/widgets/GradientHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace platform {

TGradientHeaderPanel::TGradientHeaderPanel(QWidget* parent) : QWidget(parent), label_(new QLabel(this))
{
    label_->setObjectName(QStringLiteral("LabelCaption"));
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    // Without a translucent, unfilled label the caption would cover the bands behind it.
    label_->setAttribute(Qt::WA_TranslucentBackground);
    label_->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
}

void TGradientHeaderPanel::SetCaption(const QString& caption)
{
    label_->setText(caption);
}

QString TGradientHeaderPanel::Caption() const
{
    return label_->text();
}

void TGradientHeaderPanel::SetGradient(const QColor& start, const QColor& end)
{
    start_ = start;
    end_ = end;
    update();
}

void TGradientHeaderPanel::SetGradientSteps(int steps)
{
    steps_ = std::max(1, steps);
    update();
}

QColor TGradientHeaderPanel::BandColor(int index) const
{
    if (steps_ <= 1 || index <= 0)
        return start_;
    if (index >= steps_ - 1)
        return end_;
    // Integer arithmetic, truncating: red going from 255 to 0 over 15 steps gives band 7 the value
    // 255 + (−255 × 7 / 14) = 255 − 127 = 128.
    const auto mix = [&](int a, int b) { return a + (b - a) * index / (steps_ - 1); };
    return QColor(mix(start_.red(), end_.red()), mix(start_.green(), end_.green()), mix(start_.blue(), end_.blue()));
}

void TGradientHeaderPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int h = height();
    for (int i = 0; i < steps_; ++i) {
        // Band edges are scaled per band, so the bands fill the whole height exactly. With a
        // height of 40 and 15 steps they are 2 or 3 pixels tall. When the height is smaller than
        // the step count, some bands come out empty and are skipped.
        const int top = i * h / steps_;
        const int bottom = (i + 1) * h / steps_;
        if (bottom > top)
            painter.fillRect(0, top, width(), bottom - top, BandColor(i));
    }
}

}  // namespace platform
