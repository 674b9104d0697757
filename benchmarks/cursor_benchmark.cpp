// The cursor over the characteristic chart of the main window: one mouse
// move over the plot with the cursor read-out on, as the operator feels it:
// the move event, the read-out handler and the repaint of the chart,
// processed to the end. With a shot of 131072 points shown (a noisy
// voltage-current loop, and one shaped as a recorded shot), and with the
// shot cleared for comparison.
//
// The window runs on a settings file of its own in a temporary folder, with
// its start-up timer stopped: no device, no instrument.

#include "tracer/core/ChartSeries.h"
#include "tracer/forms/uFogx514.h"
#include "tracer/tests/support/FoGX514TestAccess.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/LibraryWindows.h"
#include "applib/forms/ZvTranslatorForm.h"
#include "applib/forms/uFoMsg.h"
#include "platform/MessageBox.h"
#include "platform/widgets/Chart.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using Access = gx514::TFoGX514TestAccess;

constexpr int Points = 131072;
constexpr QSize WindowSize(1600, 1000);

// A shot as a characteristic: the current rises with the voltage to 10 V and
// 100 A and falls back along a lower branch, noise on both.
gx514::TSchuss MakeShot()
{
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    gx514::TSchuss s;
    s.Points = Points;
    for (int i = 0; i < Points; ++i) {
        const double t = double(i) / Points;
        const double v = 10.0 * (t < 0.5 ? 2 * t : 2 - 2 * t);
        const double a = t < 0.5 ? v * v : 5 * v;
        s.VoltageData.push_back(v + 0.01 * noise(rng));
        s.CurrentData.push_back(a + 0.3 * noise(rng));
    }
    s.TimeData.assign(s.VoltageData.size(), 0.0);
    s.GateData.assign(s.VoltageData.size(), 0.0);
    s.MeasureIndex = Points / 2;
    return s;
}

// A shot as the oscilloscope records one: the device at rest before and
// after the pulse, the operating point held through it, the values in the
// converter's steps with a step of noise. Most samples pile up on two
// points, where the mouse is most often brought.
gx514::TSchuss MakeRealShot()
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> step(-1, 1);
    constexpr double VoltStep = 0.02, AmpereStep = 0.5;
    gx514::TSchuss s;
    s.Points = Points;
    for (int i = 0; i < Points; ++i) {
        const double t = double(i) / Points;
        // rest, rise, operating point, fall, rest
        const double on = t < 0.2 ? 0 : t < 0.22 ? (t - 0.2) / 0.02 : t < 0.72 ? 1 : t < 0.74 ? (0.74 - t) / 0.02 : 0;
        const double v = std::round(2.5 * on / VoltStep + step(rng)) * VoltStep;
        const double a = std::round(150.0 * on * on / AmpereStep + step(rng)) * AmpereStep;
        s.VoltageData.push_back(v);
        s.CurrentData.push_back(a);
    }
    s.TimeData.assign(s.VoltageData.size(), 0.0);
    s.GateData.assign(s.VoltageData.size(), 0.0);
    s.MeasureIndex = Points / 2;
    return s;
}

class TCursorFixture {
public:
    TCursorFixture()
    {
        const QString app = dir_.path() + QStringLiteral("/Tools/GX");
        QDir().mkpath(app + QStringLiteral("/Config"));
        QDir().mkpath(dir_.path() + QStringLiteral("/bin"));
        QFile ini(app + QStringLiteral("/Config/MOLVANER.INI"));
        if (ini.open(QIODevice::WriteOnly)) {
            ini.write("[BETRIEBSART]\r\nBetriebsart=1\r\n[ADC_A]\r\nScale_02=0\r\n"
                      "[CHARTEINSTELLUNGEN]\r\nSchussanzeige_oc=ja\r\n");
            ini.close();
        }
        platform::SetMessageBoxHandler(
            [](platform::MsgKind, const QString&, platform::MsgButtons) { return platform::MsgAnswer::Ignore; });
        zv::StartUpOptions o;
        o.executable = dir_.path() + QStringLiteral("/bin/gxcursorbench");
        o.currentFolder = app;
        o.productName = QStringLiteral("GX 514");
        Started = zv::StartUp(o).proceed;
        if (!Started)
            return;
        Window.Make();
        Access::Startuptimer(*Window).SetEnabled(false);
        Window->resize(WindowSize);
        Window->show();
        Access::UpdateAxes(*Window);
        // Looked up once: the lookup walks the window's children, and inside
        // the measured loop it would cost as much as the move itself.
        const gx514::TFoGX514Components ui = Access::Ui(*Window);
        Chart = ui.XYChart;
        ui.usecursor->setChecked(true);
        QApplication::processEvents();
    }

    ~TCursorFixture()
    {
        Window.reset();
        zv::FinalizeMsgUnit();
        zv::DestroyZvTranslator();
        zv::FinalizeStartUp();
        platform::SetMessageBoxHandler({});
    }

    // Mouse positions spread over the plot, visited in turn.
    std::vector<QPoint> Positions() const
    {
        const QRect plot = Chart->PlotRect();
        std::vector<QPoint> at;
        for (int i = 0; i < 64; ++i)
            at.emplace_back(plot.left() + (i * 37) % plot.width(), plot.top() + (i * 53) % plot.height());
        return at;
    }

    void Move(QPoint at)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), Chart->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Chart, &event);
        QApplication::processEvents();
    }

    bool Started = false;
    gx514::TWindowOnCore Window;
    platform::TChart* Chart = nullptr;  // the window's XYChart

private:
    QTemporaryDir dir_;
};

enum class TShot { Noisy, Real, None };

// Where the operator looks: over the plot, and on the real shot's two
// piles of samples as well.
std::vector<QPoint> PositionsFor(TCursorFixture& f, TShot shot)
{
    std::vector<QPoint> at = f.Positions();
    if (shot == TShot::Real) {
        for (int k = 0; k < 16; ++k) {
            const QPointF rest = f.Chart->ToPixel(gx514::ShotSeries, 0.0, 0.0);
            const QPointF operating = f.Chart->ToPixel(gx514::ShotSeries, 2.5, 150.0);
            at.push_back((k % 2 ? rest : operating).toPoint() + QPoint(k % 5 - 2, k % 3 - 1));
        }
    }
    return at;
}

void Run(benchmark::State& state, TShot shot)
{
    TCursorFixture f;
    if (!f.Started) {
        state.SkipWithError("the program did not start");
        return;
    }
    if (shot == TShot::None)
        Access::ClearShot(*f.Window);
    else
        Access::DrawShot(*f.Window,
                         std::make_shared<gx514::TSchuss>(shot == TShot::Real ? MakeRealShot() : MakeShot()));
    const std::vector<QPoint> at = PositionsFor(f, shot);
    f.Move(at.back());  // the chart's image drawn once
    std::size_t k = 0;
    for (auto _ : state)
        f.Move(at[k++ % at.size()]);
}

void BM_CursorMoveWithShot(benchmark::State& state)
{
    Run(state, TShot::Noisy);
}
BENCHMARK(BM_CursorMoveWithShot)->Unit(benchmark::kMicrosecond);

void BM_CursorMoveWithRealShot(benchmark::State& state)
{
    Run(state, TShot::Real);
}
BENCHMARK(BM_CursorMoveWithRealShot)->Unit(benchmark::kMicrosecond);

void BM_CursorMoveWithoutShot(benchmark::State& state)
{
    Run(state, TShot::None);
}
BENCHMARK(BM_CursorMoveWithoutShot)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zv::UseLibraryWindows();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
