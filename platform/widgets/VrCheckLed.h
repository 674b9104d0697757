#pragma once
// Status LED with a caption: a round lamp in the High colour while checked
// and in the Low colour while not, the caption to its right. A click is
// reported and changes nothing by itself: the owner decides the next state
// and sets it whole, so that colour, caption and check never show half
// changed.

#include <QColor>
#include <QString>
#include <QWidget>

namespace platform {

struct TLedState {
    QString Caption;
    QColor High{0, 255, 0};  // lime
    QColor Low{255, 0, 0};
    bool Checked = false;
};

class TVrCheckLed : public QWidget {
    Q_OBJECT
public:
    explicit TVrCheckLed(QWidget* parent = nullptr);

    const TLedState& State() const { return state_; }
    void SetState(const TLedState& state);
    QColor LampColor() const { return state_.Checked ? state_.High : state_.Low; }
    // Where the lamp is drawn, in widget pixels.
    QRect LampRect() const;

    // The width the LED needs to show `caption` whole.
    int WidthFor(const QString& caption) const;
    // Never narrower than its lamp and caption: a crowded bar must not
    // squeeze the operator's one glance at the device's state away.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TLedState state_;
};

}  // namespace platform
