#pragma once
// Axes of the chart widget (Chart.h): the settings an axis is given as one
// value, the placement of its labels and the mapping between values and
// pixels. Axes never scale themselves to the data: they show the range they
// are given (or the zoomed part of it).

#include <QColor>
#include <QString>

#include <vector>

namespace platform {

enum class TAxisSide { Left, Right, Bottom, Top };

struct TAxisSettings {
    TAxisSide Side = TAxisSide::Left;
    bool Visible = true;
    QString Title;
    double Minimum = 0.0;
    double Maximum = 1.0;
    // Distance between labels in axis units. Labels stand on the multiples
    // of it; when they would crowd closer than MinLabelSpacing pixels (or
    // the height of a line of text), only every n-th multiple is labelled.
    // 0 or less lets the axis pick a step from the same rule.
    double Increment = 0.0;
    int MinLabelSpacing = 0;
    QString LabelFormat = QStringLiteral("#0.00");  // see NumberFormat.h
    int LabelAngle = 0;                             // 0 or 90: labels of a horizontal axis turned to read upwards
    int MinorTicks = 0;                             // minor ticks between two labels
    bool Inverted = false;
    QColor Color = Qt::black;  // title, labels, axis line and ticks
    bool Grid = true;
    QColor GridColor = Qt::green;
    Qt::PenStyle GridStyle = Qt::DotLine;
    // Pixel offset of the axis line from its edge of the plot area;
    // negative values move it outwards (a second left axis at -60 stands
    // 60 pixels left of the plot area).
    int Position = 0;
    // The part of the plot's length the axis covers, in percent (a vertical
    // axis from 5 to 95 leaves a tenth of the height free).
    double StartPercent = 0.0;
    double EndPercent = 100.0;

    bool IsVertical() const { return Side == TAxisSide::Left || Side == TAxisSide::Right; }
};

// Values of the labels of an axis from `minimum` to `maximum` shown over
// `lengthPixels`: the multiples of `increment` in the range, thinned to
// every n-th multiple (n as small as possible) so that neighbours are at
// least `minSpacing` pixels apart. A multiple within a millionth of the
// increment of a range end still counts as inside; a value within that
// distance of zero is zero. An empty or non-finite range gives no labels;
// a non-positive increment starts from the range divided by ten.
std::vector<double> AxisLabelValues(double minimum, double maximum, double increment, double lengthPixels,
                                    double minSpacing);

// Linear mapping of an axis' visible range onto a pixel interval. `from`
// is the pixel of the minimum (the bottom of a vertical axis, the left end
// of a horizontal one), `to` the pixel of the maximum; inverted axes swap
// them.
class TAxisScale {
public:
    TAxisScale() = default;
    TAxisScale(double minimum, double maximum, double fromPixel, double toPixel);

    double ToPixel(double value) const { return from_ + (value - min_) * factor_; }
    // ToPixel of a vector of values (the compiler's vector types) in
    // place, lane by lane the same operations, for code that maps many
    // values at once.
    template <typename TVector>
    void ToPixels(TVector& values) const
    {
        values = from_ + (values - min_) * factor_;
    }
    double ToValue(double pixel) const { return factor_ == 0.0 ? min_ : min_ + (pixel - from_) / factor_; }
    double PixelsPerUnit() const { return factor_; }

private:
    double min_ = 0.0;
    double from_ = 0.0;
    double factor_ = 0.0;
};

}  // namespace platform
