#pragma once
// An arrow that fills the widget, pointing one way: filled in the High
// colour and outlined in the Low one, on a transparent background.

#include <QColor>
#include <QPolygonF>
#include <QWidget>

namespace platform {

enum class TArrowDirection { Up, Down, Left, Right };

class TVrArrow : public QWidget {
    Q_OBJECT
public:
    explicit TVrArrow(TArrowDirection direction = TArrowDirection::Up, QWidget* parent = nullptr);

    TArrowDirection Direction() const { return direction_; }
    void SetDirection(TArrowDirection direction);
    QColor High() const { return high_; }
    QColor Low() const { return low_; }
    void SetColors(const QColor& high, const QColor& low);

    // The outline, in widget pixels.
    QPolygonF Shape() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TArrowDirection direction_;
    QColor high_{255, 128, 128};
    QColor low_{255, 0, 0};
};

}  // namespace platform
