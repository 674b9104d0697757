#pragma once
// The main window's own components and its panels, named as the language
// files, the key map and the operator know them. SetupWidgets makes them and
// lays the window out: the status with the read-out bar above the chart on
// the left, the buttons and the operator panel's panels on the right. What
// they do is the window's (uFogx514.cpp), which holds them privately.

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace platform {
class TChart;
class TVrArrow;
class TVrTrackBar;
}  // namespace platform

namespace gx514 {

class TCurveFamily;
class TCurveListPanel;
class TPulsePanel;
class TReadoutBar;
class TSeriesPanel;
class TStatusPanel;

struct TFoGX514Widgets {
    // Makes every component as a child of `window` and lays the window out;
    // the curve list shows `family`.
    void SetupWidgets(QWidget* window, TCurveFamily& family);

    QPushButton *ExitBtn = nullptr, *SaveallBtn = nullptr, *OriginalBtn = nullptr, *SetupBtn = nullptr,
                *printallBtn = nullptr;
    TReadoutBar* Readouts = nullptr;
    TStatusPanel* Status = nullptr;
    TPulsePanel* Pulse = nullptr;
    TSeriesPanel* Series = nullptr;
    TCurveListPanel* Curves = nullptr;
    platform::TChart* XYChart = nullptr;
    platform::TVrArrow *OverA = nullptr, *OverV = nullptr;
    platform::TVrTrackBar *ITracker = nullptr, *UTracker = nullptr;
    QPlainTextEdit* Debugmemo = nullptr;
    QLabel* Pausenpanel = nullptr;  // over the chart, shown while paused
    // Its first entry is "Kennlinie speichern".
    QMenu* Chartpopup = nullptr;
};

}  // namespace gx514
