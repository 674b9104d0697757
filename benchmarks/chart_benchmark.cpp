// Redraw of one shot (three channels over time) with 16 stored curves of
// 2000 points into a 1600 x 900 image: the chart widget of the platform
// library beside QtCharts, with the same data, the same image size and the
// same axes, in the same run. A frame takes a new shot (the channel data
// handed to the chart) and draws everything. Shots of 16384, 131072 (a
// record) and 1048576 points per channel.
//
//   chart_benchmark [--frames N] [--max-points N] [--images FOLDER]
//
// --frames sets the QtCharts frames of a 131072-point shot (default 20),
// more for shorter shots and fewer for longer ones (at least one); the
// platform chart draws twenty times as many, so that both are timed over a
// similar while. --max-points leaves out the shots longer than N (the
// sanitizer build's brief run). --images writes the last frame of each as PNG, to compare
// them by eye.

#include "platform/widgets/Chart.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::size_t RecordSamples = 131072;
constexpr std::size_t ShotSamples[] = {16384, RecordSamples, 1048576};
constexpr int Curves = 16;
constexpr std::size_t CurvePoints = 2000;
constexpr QSize FrameSize(1600, 900);
constexpr double ShotMs = 13.1072;  // a record at 10 MHz

using TArray = std::shared_ptr<const std::vector<double>>;

struct TShot {
    TArray Time, Voltage, Current, Gate;
};

// A pulse as the device records it: voltage and current rise, hold and
// fall; noise on every channel; the gate driven during the pulse.
TShot MakeShot(unsigned seed, std::size_t samples)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> t(samples), v(samples), a(samples), g(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const double ms = double(i) * ShotMs / double(samples);
        const double on = ms < 1.0    ? 0.0
                          : ms < 3.0  ? (ms - 1.0) / 2.0
                          : ms < 9.0  ? 1.0
                          : ms < 11.0 ? (11.0 - ms) / 2.0
                                      : 0.0;
        t[i] = ms;
        v[i] = 18.0 * on + 0.05 * noise(rng);
        a[i] = 180.0 * on * on + 0.8 * noise(rng);
        g[i] = (ms > 0.8 && ms < 11.2 ? 15.0 : 0.0) + 0.03 * noise(rng);
    }
    return {std::make_shared<const std::vector<double>>(std::move(t)),
            std::make_shared<const std::vector<double>>(std::move(v)),
            std::make_shared<const std::vector<double>>(std::move(a)),
            std::make_shared<const std::vector<double>>(std::move(g))};
}

// Stored curves: current over time-axis units, one family member each.
std::vector<std::pair<TArray, TArray>> MakeCurves()
{
    std::vector<std::pair<TArray, TArray>> curves;
    for (int k = 0; k < Curves; ++k) {
        std::vector<double> x(CurvePoints), y(CurvePoints);
        for (std::size_t i = 0; i < CurvePoints; ++i) {
            x[i] = 13.0 * double(i) / (CurvePoints - 1);
            y[i] = (k + 1) * 12.0 * (1.0 - std::exp(-x[i] / 2.0));
        }
        curves.emplace_back(std::make_shared<const std::vector<double>>(std::move(x)),
                            std::make_shared<const std::vector<double>>(std::move(y)));
    }
    return curves;
}

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// ---- the platform chart --------------------------------------------------

class TOurs {
public:
    TOurs(const std::vector<std::pair<TArray, TArray>>& curves) : image_(FrameSize, QImage::Format_RGB32)
    {
        using namespace platform;
        chart_.resize(FrameSize);
        TChartLook look;
        look.BackWallColor = Qt::black;
        look.PanelColor = Qt::white;
        chart_.SetLook(look);
        auto axis = [&](TAxisId id, TAxisSide side, const char* title, double lo, double hi, double step,
                        const char* format) {
            TAxisSettings a;
            a.Side = side;
            a.Title = QString::fromLatin1(title);
            a.Minimum = lo;
            a.Maximum = hi;
            a.Increment = step;
            a.LabelFormat = QString::fromLatin1(format);
            if (id < 0)
                return chart_.AddAxis(a);
            chart_.SetAxis(id, a);
            return id;
        };
        const TAxisId bottom = axis(BottomAxis, TAxisSide::Bottom, "ms", -0.0505, 13.15, 1.0, "#,##0.000");
        TAxisSettings b = chart_.Axis(bottom);
        b.LabelAngle = 90;
        chart_.SetAxis(bottom, b);
        const TAxisId volts = axis(LeftAxis, TAxisSide::Left, "V", -2.2, 22.2, 2, "#0.00");
        const TAxisId amps = axis(RightAxis, TAxisSide::Right, "A", -22, 222, 20, "#0.0");
        const TAxisId gate = axis(-1, TAxisSide::Left, "V", -2.2, 22.2, 2, "#0.00");
        TAxisSettings g = chart_.Axis(gate);
        g.Position = -60;
        g.Grid = false;
        chart_.SetAxis(gate, g);
        TAxisSettings r = chart_.Axis(amps);
        r.Grid = false;
        chart_.SetAxis(amps, r);

        auto series = [&](QColor color, TAxisId vertical) {
            TSeriesStyle s;
            s.Color = color;
            s.VerticalAxis = vertical;
            return chart_.AddSeries(s);
        };
        voltage_ = series(Qt::red, volts);
        current_ = series(QColor(128, 255, 255), amps);
        gate_ = series(QColor(255, 128, 64), gate);
        for (const auto& [x, y] : curves) {
            const int s = series(Qt::green, amps);
            chart_.SetValues(s, x, y, x->size());
        }
    }

    void Frame(const TShot& shot)
    {
        const std::size_t n = shot.Time->size();
        chart_.SetValues(voltage_, shot.Time, shot.Voltage, n);
        chart_.SetValues(current_, shot.Time, shot.Current, n);
        chart_.SetValues(gate_, shot.Time, shot.Gate, n);
        QPainter painter(&image_);
        chart_.Render(painter, image_.rect());
    }

    const QImage& Image() const { return image_; }

private:
    platform::TChart chart_;
    QImage image_;
    int voltage_ = -1, current_ = -1, gate_ = -1;
};

// ---- QtCharts -------------------------------------------------------------

class TQtCharts {
public:
    TQtCharts(const std::vector<std::pair<TArray, TArray>>& curves) : image_(FrameSize, QImage::Format_RGB32)
    {
        chart_ = new QChart;  // owned by the view
        view_ = std::make_unique<QChartView>(chart_);
        view_->resize(FrameSize);
        chart_->legend()->hide();
        chart_->setPlotAreaBackgroundBrush(Qt::black);
        chart_->setPlotAreaBackgroundVisible(true);

        auto axis = [&](Qt::Alignment side, const char* title, double lo, double hi, double step, const char* format) {
            auto* a = new QValueAxis;  // owned by the chart
            a->setTitleText(QString::fromLatin1(title));
            a->setRange(lo, hi);
            a->setTickType(QValueAxis::TicksDynamic);
            a->setTickAnchor(0.0);
            a->setTickInterval(step);
            a->setLabelFormat(QString::fromLatin1(format));
            a->setGridLineColor(Qt::green);
            chart_->addAxis(a, side);
            return a;
        };
        QValueAxis* time = axis(Qt::AlignBottom, "ms", -0.0505, 13.15, 1.0, "%.3f");
        time->setLabelsAngle(-90);
        QValueAxis* gate = axis(Qt::AlignLeft, "V", -2.2, 22.2, 2, "%.2f");
        QValueAxis* volts = axis(Qt::AlignLeft, "V", -2.2, 22.2, 2, "%.2f");
        QValueAxis* amps = axis(Qt::AlignRight, "A", -22, 222, 20, "%.1f");
        gate->setGridLineVisible(false);
        amps->setGridLineVisible(false);

        auto series = [&](QColor color, QValueAxis* vertical) {
            auto* s = new QLineSeries;  // owned by the chart
            s->setPen(QPen(color, 0));
            chart_->addSeries(s);
            s->attachAxis(time);
            s->attachAxis(vertical);
            return s;
        };
        voltage_ = series(Qt::red, volts);
        current_ = series(QColor(128, 255, 255), amps);
        gate_ = series(QColor(255, 128, 64), gate);
        for (const auto& [x, y] : curves) {
            QLineSeries* s = series(Qt::green, amps);
            s->replace(Points(*x, *y));
        }
        view_->show();
        QApplication::processEvents();
    }

    static QList<QPointF> Points(const std::vector<double>& x, const std::vector<double>& y)
    {
        QList<QPointF> points;
        points.reserve(qsizetype(x.size()));
        for (std::size_t i = 0; i < x.size(); ++i)
            points.append(QPointF(x[i], y[i]));
        return points;
    }

    // The shot's channels as QtCharts takes them; converted once, outside
    // the timing, so that only the chart's own work is measured.
    struct TPrepared {
        QList<QPointF> Voltage, Current, Gate;
    };
    static TPrepared Prepare(const TShot& shot)
    {
        return {Points(*shot.Time, *shot.Voltage), Points(*shot.Time, *shot.Current), Points(*shot.Time, *shot.Gate)};
    }

    void Frame(const TPrepared& shot)
    {
        voltage_->replace(shot.Voltage);
        current_->replace(shot.Current);
        gate_->replace(shot.Gate);
        QApplication::processEvents();
        QPainter painter(&image_);
        view_->render(&painter);
    }

    const QImage& Image() const { return image_; }

private:
    QChart* chart_ = nullptr;
    std::unique_ptr<QChartView> view_;
    QImage image_;
    QLineSeries* voltage_ = nullptr;
    QLineSeries* current_ = nullptr;
    QLineSeries* gate_ = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int frames = 20;
    std::size_t maxPoints = ShotSamples[std::size(ShotSamples) - 1];
    QString images;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--frames") && i + 1 < args.size())
            frames = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--max-points") && i + 1 < args.size())
            maxPoints = args[++i].toULongLong();
        else if (args[i] == QLatin1String("--images") && i + 1 < args.size())
            images = args[++i];
        else {
            std::fprintf(stderr, "usage: chart_benchmark [--frames N] [--max-points N] [--images FOLDER]\n");
            return 2;
        }
    }

    const auto curves = MakeCurves();
    TOurs ours(curves);
    TQtCharts qt(curves);
    std::printf("frame: 3 x N-point shot + %d curves of %zu points, %d x %d image\n", Curves, CurvePoints,
                FrameSize.width(), FrameSize.height());
    for (const std::size_t samples : ShotSamples) {
        if (samples > maxPoints)
            continue;
        // Two shots that take turns, so that every frame shows new data.
        const TShot shots[2] = {MakeShot(1, samples), MakeShot(2, samples)};
        const int qtFrames = std::max(1, int(double(frames) * double(RecordSamples) / double(samples) + 0.5));

        ours.Frame(shots[1]);  // warm-up
        const int ourFrames = qtFrames * 20;
        auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < ourFrames; ++f)
            ours.Frame(shots[f % 2]);
        const double oursMs = MsSince(start) / ourFrames;

        const TQtCharts::TPrepared prepared[2] = {TQtCharts::Prepare(shots[0]), TQtCharts::Prepare(shots[1])};
        qt.Frame(prepared[1]);  // warm-up
        start = std::chrono::steady_clock::now();
        for (int f = 0; f < qtFrames; ++f)
            qt.Frame(prepared[f % 2]);
        const double qtMs = MsSince(start) / qtFrames;

        std::printf("N = %7zu: platform chart %8.3f ms (%d frames), QtCharts %9.3f ms (%d frames), ratio %6.1f\n",
                    samples, oursMs, ourFrames, qtMs, qtFrames, qtMs / oursMs);
        std::fflush(stdout);
        if (!images.isEmpty()) {
            QDir().mkpath(images);
            const QString suffix = QString::number(samples) + QStringLiteral(".png");
            ours.Image().save(QDir(images).filePath(QStringLiteral("platform-chart-") + suffix));
            qt.Image().save(QDir(images).filePath(QStringLiteral("qtcharts-") + suffix));
        }
    }
    return 0;
}
