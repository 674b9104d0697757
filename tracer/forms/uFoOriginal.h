#pragma once
// The raw-waveform window "XY-Zeit": collector voltage, current and gate
// voltage of the last shot over the time after the trigger, each on its own
// axis, with a marker at the measuring point. While it is open every shot
// read refreshes it; it then stays on top, and keys typed into it do nothing,
// but for Escape, which closes it, and the menu key (Shift+F10), which opens
// its popup menu; the menu itself is driven and closed by its keys.
//
// The window takes what it shows from the main window as plain values
// (TRawViewLook); the shot is shared, not copied: the series keep the shot's
// arrays alive until the next shot replaces them, so the main window converts
// each shot into a record no view still shows.

#include "tracer/core/RawView.h"
#include "tracer/core/Schuss.h"

#include "platform/widgets/Chart.h"

#include <QCheckBox>
#include <QColor>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QAction;

namespace gx514 {

// What the window reads from the main window for a shot.
struct TRawViewLook {
    QColor FarbeVSkala = Qt::black, FarbeASkala = Qt::black, FarbeVgSkala = Qt::black, FarbeTSkala = Qt::black;
    QColor Farbescope = Qt::black;  // back wall
    QColor FarbeWall = Qt::lightGray;
    // The gate-voltage axis: row Scale_Vg.
    QString GateEinheit = QStringLiteral("V");
    double GateSkalaMax = 20;
    double GateTicks = 2;
    QString GateFormat = QStringLiteral("#0.00");
    // Marker formats: Scale_V row VoltageScaleRow, Scale_A row CurrentScaleRow.
    QString VoltageFormat = QStringLiteral("#0.00");
    QString CurrentFormat = QStringLiteral("#0.0");
    // The axes of the characteristic chart: bottom (voltage) and left (current).
    platform::TAxisSettings VoltageAxis, CurrentAxis;
};

class TFoOriginal : public QWidget {
public:
    // Builds the window hidden and applies section Urwertchart (FormCreate).
    explicit TFoOriginal(QWidget* parent = nullptr);
    ~TFoOriginal() override;

    // Draws the shot when the window is visible; nothing while it is hidden.
    void ShowShot(const std::shared_ptr<const TSchuss>& shot, const TRawViewLook& look);
    // The main window's UpdateAxes: voltage and current axes follow its chart.
    void TakeMainAxes(const platform::TAxisSettings& voltageAxis, const platform::TAxisSettings& currentAxis);

    // The chart editor the main window offers ("Grafik setup", double click).
    void SetChartEditor(std::function<void(platform::TChart&)> showChartEditor)
    {
        ShowChartEditor = std::move(showChartEditor);
    }

    platform::TChart& UrwertChart() { return *chart_; }
    QMenu& Chartpopup() { return *popup_; }
    bool StaysOnTop() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Handlers of the check boxes and the menu.
    void Invert_VChange();
    void Invert_VgChange();
    void Invert_AChange();
    void ZeigStromClick();
    void ZeigSpannungClick();
    void N1001Click();
    void Grafiksetup1Click();

    std::function<void(platform::TChart&)> ShowChartEditor;

    // Series and axes of UrwertChart.
    int ChannelV = -1, ChannelA = -1, ChannelVg = -1, MPa = -1, MPv = -1, MPVg = -1;
    platform::TAxisId GateAxis = -1;

    // Children, found by the tests under these names.
    QCheckBox* Invert_Vg = nullptr;
    QCheckBox* Marks_Vg = nullptr;
    QCheckBox* Invert_V = nullptr;
    QCheckBox* Marks_V = nullptr;
    QCheckBox* marks_A = nullptr;
    QCheckBox* Invert_A = nullptr;
    QAction* N1001 = nullptr;
    QAction* ZeigStrom = nullptr;
    QAction* ZeigSpannung = nullptr;
    QAction* Grafiksetup1 = nullptr;

    void FormCreate();
    void SetActive(int series, bool active);
    void SetMarks(int series, bool marks);
    void SetAxisInverted(platform::TAxisId axis, bool inverted);
    // The popup menu at the focused control (or the plot's middle), its first entry active.
    void OpenPopupFromKeyboard();

    platform::TChart* chart_ = nullptr;  // child widget
    QMenu* popup_ = nullptr;             // child
};

// The main window's UpdateRawView: the shot goes to the window when it is visible.
void UpdateRawView(TFoOriginal& view, const std::shared_ptr<const TSchuss>& shot, const TRawViewLook& look);

}  // namespace gx514
