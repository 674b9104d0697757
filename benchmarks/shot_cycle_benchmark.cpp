// One shot through the program, without the device's delays: a finished
// record of three channels of 131072 raw words is converted, evaluated by the
// measurement cycle, and the shot and its operating point are drawn into the
// characteristic chart (1600 x 900). The goal is under 10 ms per shot.
//
// The converted shot goes to the chart shared, not copied; two records take
// turns, so the one converted is never the one the chart still shows.

#include "tracer/core/MeasurementCycle.h"
#include "tracer/core/Schuss.h"
#include "tracer/tests/support/CycleLinkStub.h"

#include "platform/widgets/Chart.h"
#include "platform/widgets/LineReduction.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t Samples = 131072;
constexpr std::uint32_t SampleHz = 50'000'000;
constexpr std::int64_t PreTrigger = 13107;
constexpr QSize FrameSize(1600, 900);

// A pulse as the oscilloscope records it: voltage and current rise, hold and
// fall, with a little noise on every channel.
struct TRecord {
    std::vector<std::uint16_t> Voltage, Current, Gate;
};

TRecord MakeRecord()
{
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 20.0);
    TRecord r;
    r.Voltage.resize(Samples);
    r.Current.resize(Samples);
    r.Gate.resize(Samples);
    const auto word = [&](double share) {
        return std::uint16_t(std::clamp(32768.0 + share * 32000 + noise(rng), 0.0, 65535.0));
    };
    for (std::size_t i = 0; i < Samples; ++i) {
        const double x = double(i) / Samples;
        const double on = x < 0.1 ? 0 : x < 0.2 ? (x - 0.1) * 10 : x < 0.9 ? 1 : 0;
        r.Voltage[i] = word(0.1 + 0.05 * on);
        r.Current[i] = word(0.5 * on);
        r.Gate[i] = word(x > 0.09 && x < 0.91 ? 0.75 : 0);
    }
    return r;
}

gx514::TConversion Conversion()
{
    gx514::TConversion c;
    c.Calibration.VoltageFullRange = 20;
    c.Calibration.CurrentFullRange = 400;
    c.Calibration.GateFullRange = 20;
    c.PreTrigger = PreTrigger;
    c.SampleHz = SampleHz;
    // 10 us near the end of the pulse.
    c.WindowStartMs = 2.0;
    c.WindowEndMs = 2.01;
    return c;
}

// The characteristic chart as the main window sets it up: the shot series
// (voltage over current, two colours split at the measuring point) and the
// working characteristic with its pointers.
struct TCharacteristicChart {
    platform::TChart Chart;
    int Shot = -1, Working = -1;
    QImage Frame{FrameSize, QImage::Format_RGB32};

    TCharacteristicChart()
    {
        Chart.resize(FrameSize);
        auto bottom = Chart.Axis(platform::BottomAxis);
        bottom.Minimum = -2.2;
        bottom.Maximum = 22.2;
        bottom.Increment = 2;
        Chart.SetAxis(platform::BottomAxis, bottom);
        auto left = Chart.Axis(platform::LeftAxis);
        left.Minimum = -44;
        left.Maximum = 444;
        left.Increment = 40;
        Chart.SetAxis(platform::LeftAxis, left);
        platform::TSeriesStyle shot;
        shot.Title = QStringLiteral("Schussbild");
        Shot = Chart.AddSeries(shot);
        platform::TSeriesStyle working;
        working.Title = QStringLiteral("Kennwerte");
        working.Color = Qt::yellow;
        working.Pointer.Shape = platform::TPointerStyle::TShape::Circle;
        Working = Chart.AddSeries(working);
    }

    void DrawShot(const std::shared_ptr<const gx514::TSchuss>& shot)
    {
        Chart.SetValues(Shot, {shot, &shot->VoltageData}, {shot, &shot->CurrentData}, std::size_t(shot->Points));
        Chart.SetColorRuns(Shot, {{0, Qt::green}, {std::size_t(std::max(shot->MeasureIndex, 0)), Qt::red}});
    }

    void Render()
    {
        QPainter painter(&Frame);
        Chart.Render(painter, Frame.rect());
    }
};

void BM_ShotCycle(benchmark::State& state)
{
    const TRecord record = MakeRecord();
    const gx514::TConversion conversion = Conversion();
    TCharacteristicChart chart;
    std::shared_ptr<gx514::TSchuss> shots[2] = {std::make_shared<gx514::TSchuss>(), std::make_shared<gx514::TSchuss>()};
    std::shared_ptr<gx514::TSchuss> current;

    gx514test::TCycleLinkStub link;
    link.calibrationReceived = true;
    gx514::TCycleHooks hooks;
    hooks.OperatingMode = [] { return gx514::TOperatingMode::Manual; };
    hooks.Edits = [] { return gx514::TSeriesEdits{}; };
    hooks.SendDeviceCommand = [](const QString&) { return true; };
    hooks.ApplyRangesAndArm = [] { return true; };
    hooks.DrawShot = [&] { chart.DrawShot(current); };
    hooks.AppendPoint = [&](double x, double y) { chart.Chart.AddXY(chart.Working, x, y); };
    gx514::TMeasurementCycle cycle(link, hooks);

    std::size_t turn = 0;
    for (auto _ : state) {
        current = shots[turn++ % 2];
        const bool read = gx514::ConvertShot(record.Voltage, record.Current, record.Gate, conversion, *current);
        cycle.RecordRead(gx514::ShotResultOf(*current, read));
        chart.Render();
        benchmark::DoNotOptimize(chart.Frame.constBits());
        // The working characteristic stays short, as a series of shots leaves it.
        if (chart.Chart.XValues(chart.Working).size() > 50)
            chart.Chart.Clear(chart.Working);
    }
    state.counters["points"] = double(current ? current->Points : 0);
}
BENCHMARK(BM_ShotCycle)->Unit(benchmark::kMillisecond);

void BM_ConvertShot(benchmark::State& state)
{
    const TRecord record = MakeRecord();
    const gx514::TConversion conversion = Conversion();
    gx514::TSchuss shot;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gx514::ConvertShot(record.Voltage, record.Current, record.Gate, conversion, shot));
        benchmark::DoNotOptimize(shot.VoltageData.data());
    }
}
BENCHMARK(BM_ConvertShot)->Unit(benchmark::kMillisecond);

// The drawing on its own: the same shot drawn again.
void BM_DrawShot(benchmark::State& state)
{
    const TRecord record = MakeRecord();
    auto shot = std::make_shared<gx514::TSchuss>();
    gx514::ConvertShot(record.Voltage, record.Current, record.Gate, Conversion(), *shot);
    TCharacteristicChart chart;
    for (auto _ : state) {
        chart.DrawShot(shot);
        chart.Render();
        benchmark::DoNotOptimize(chart.Frame.constBits());
    }
}
BENCHMARK(BM_DrawShot)->Unit(benchmark::kMillisecond);

// The lines of one trace of the shot alone, as the chart reduces them for
// its plot: the part of the drawing that grows with the points. The
// voltage-current trace (argument 0) beside the current over time
// (argument 1), whose x ascends: the two should cost about the same per point.
void BM_ReduceShotLines(benchmark::State& state)
{
    const TRecord record = MakeRecord();
    gx514::TSchuss shot;
    gx514::ConvertShot(record.Voltage, record.Current, record.Gate, Conversion(), shot);
    TCharacteristicChart chart;
    const QRect plot = chart.Chart.PlotRect();
    const bool overTime = state.range(0) == 1;
    const auto [xMin, xMax] = overTime ? std::pair(shot.TimeData.front(), shot.TimeData.back())
                                       : chart.Chart.VisibleRange(platform::BottomAxis);
    const auto [yMin, yMax] = chart.Chart.VisibleRange(platform::LeftAxis);
    const platform::TAxisScale sx(xMin, xMax, plot.left(), plot.right());
    const platform::TAxisScale sy(yMin, yMax, plot.bottom(), plot.top());
    const QRectF window = QRectF(plot).adjusted(-2, -2, 2, 2);
    const std::vector<double>& x = overTime ? shot.TimeData : shot.VoltageData;
    const std::size_t points = std::size_t(shot.Points);
    std::vector<QLine> lines;
    platform::TLineReducer reducer;  // kept from frame to frame, as the chart keeps it
    for (auto _ : state) {
        lines.clear();
        reducer.Append(x, shot.CurrentData, 0, points, sx, sy, window, lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetLabel(overTime ? "current over time" : "current over voltage");
    state.counters["lines"] = double(lines.size());
    state.counters["ns/point"] = benchmark::Counter(
        double(points) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReduceShotLines)->ArgName("trace")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
