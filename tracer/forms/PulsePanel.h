#pragma once
// The operating mode and the pulse parameters of the main window's operator
// panel: the mode pick list and pulse shape ("Betriebsart"), the pulse's
// spin edits, the voltage range and the clear-at-start switch
// ("Betriebsparameter").

#include "tracer/core/DeviceProtocol.h"
#include "tracer/forms/PanelRows.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

namespace gx514 {

struct TMainSettings;
struct TModeControls;
struct TParameterUpdate;

class TPulsePanel : public QWidget {
    Q_OBJECT
public:
    explicit TPulsePanel(QWidget* parent = nullptr);

    // Mode, voltage range, clear-at-start switch (without its signal) and the
    // edits' ranges and values as the settings hold them.
    void ApplySettings(const TMainSettings& s);
    // Mode and voltage range into the settings.
    void TakeInto(TMainSettings& s) const;

    TOperatingMode Mode() const;
    int PulseShape() const;  // PulseShapeTrapez or PulseShapeSinus
    int VoltageRange() const;
    bool ClearAtStart() const;
    // The pulse edits' values; the start values are the series panel's.
    TPulseEdits PulseValues() const;
    // The gate voltage as the edit shows it.
    QString GateVoltageText() const;

    // The values the device reports, and the switch to manual mode it asks for.
    void TakeDeviceValues(const TParameterUpdate& update);
    // Enabled edits, steps and the forced voltage range of the operating mode.
    void ShowMode(const TModeControls& c);

signals:
    // A pulse edit changed, by the operator or by the program.
    void PulseEdited();
    void ModeChanged();
    void VoltageRangeChanged();
    // The operator switched clearing at start on or off.
    void ClearAtStartToggled(bool on);

private:
    TSpinEditRows rows_;
    QComboBox* EditBetriebsart = nullptr;
    QRadioButton *ImpulsTrapez = nullptr, *ImpulsSinus = nullptr;  // the radio group EditImpulsform
    QDoubleSpinBox *EditGateStrom = nullptr, *EditGateSpannung = nullptr, *editlaststrom = nullptr,
                   *editLastdauer = nullptr, *EditMessrate = nullptr;
    QComboBox* MessbereichV = nullptr;  // Space never reaches it
    QCheckBox* loeschenbeimstart = nullptr;
};

}  // namespace gx514
