#pragma once
// The status at the top of the main window: the status LED (the device's
// state; a click starts and stops, as Space does) with the read-out bar
// beside it, the path the curves are saved under in the middle of that bar,
// and under them the status line that says why the start-up waits for the
// device, hidden while nothing is waited for.

#include <QWidget>

class QLabel;

namespace platform {
class TVrCheckLed;
}  // namespace platform

namespace gx514 {

class TReadoutBar;
struct TFoGX514TestAccess;

class TStatusPanel : public QWidget {
    Q_OBJECT
public:
    // Lays out `readouts` beside the LED.
    explicit TStatusPanel(TReadoutBar& readouts, QWidget* parent = nullptr);

    // One of the instrument states StateNoInstrument .. StateDataReady; another leaves the LED as it is.
    void ShowDeviceStatus(int state);
    void ShowPath(const QString& path);
    // Why the start-up waits for the device; empty: nothing is waited for.
    void ShowWaitingReason(const QString& reason);
    // The focus away from the operator panel, where Space would reach a control.
    void FocusLed();

signals:
    // The operator's click on the LED.
    void StartStopClicked();

private:
    friend struct TFoGX514TestAccess;
    platform::TVrCheckLed* StatusLed = nullptr;
    QLabel* Pfadanzeige = nullptr;
    QLabel* Statuszeile = nullptr;
};

}  // namespace gx514
