#pragma once
// Track bar: a gutter in its own colour with a thumb at the position, whole
// steps between a minimum and a maximum. A vertical bar has its minimum at
// the bottom. Changed is reported for every change of the position, also
// one made by the program: owners that set it themselves keep a flag to
// tell the two apart.

#include <QColor>
#include <QWidget>

namespace platform {

class TVrTrackBar : public QWidget {
    Q_OBJECT
public:
    explicit TVrTrackBar(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    Qt::Orientation Orientation() const { return orientation_; }
    void SetRange(int minimum, int maximum);  // the position is kept inside
    int Minimum() const { return min_; }
    int Maximum() const { return max_; }
    int Position() const { return position_; }
    void SetPosition(int position);  // clamped to the range

    QColor GutterColor() const { return gutter_; }
    void SetGutterColor(const QColor& color);
    QColor BackgroundColor() const { return background_; }
    void SetBackgroundColor(const QColor& color);

    // The position a press at `pixel` moves to.
    int PositionAt(QPoint pixel) const;

    QSize sizeHint() const override;

signals:
    void Changed(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Pixel of a position along the bar's direction.
    double PixelOf(int position) const;

    Qt::Orientation orientation_;
    int min_ = 0;
    int max_ = 10;
    int position_ = 0;
    QColor gutter_{Qt::red};
    QColor background_{Qt::lightGray};
};

}  // namespace platform
