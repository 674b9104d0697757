#pragma once
// The curve family's bookkeeping without widgets: which of the 16 curve
// slots hold a stored characteristic, the number stored last, the decisions
// of the store, delete and new-series commands, and the operator panel's
// state for an operating mode. The main window applies the answers to its
// controls and chart series.

#include "tracer/core/ChartSeries.h"
#include "tracer/core/DeviceProtocol.h"

#include <QString>

#include <functional>

namespace gx514 {

// "trace01" .. "trace16".
QString DefaultCurveTitle(int curve);

struct TCurveFamily {
    TCurveSet StoredCurves;
    int CurrentCurveNo = 0;  // the number stored last; 0: none

    // Datenloeschen is enabled exactly when the shown number holds a curve.
    bool DeleteEnabled(int shownNumber) const { return StoredCurves.Contains(shownNumber); }
};

// What the delete command did; the main window clears and hides the curve,
// and disables the buttons named.
struct TDeleteOutcome {
    bool Deleted = false;  // curve `Number` removed: clear its series, make it inactive, disable Datenloeschen
    int Number = 0;
    bool DisableNewSeries = false;  // the family became (or was) empty
    bool operator==(const TDeleteOutcome&) const = default;
};

// DatenloeschenClick for KennlinienNr = number; nothing without the curve family.
TDeleteOutcome DeleteCurve(TCurveFamily& family, bool curveFamilyOn, int number);

struct TNewSeriesInputs {
    bool ShotShown = false;
    bool EndeOhneSpeichern = false;  // Programm/EndeOhneSpeichern
    bool Saved = false;
    bool WorkingHoldsPoints = false;  // the working characteristic has a point
};

// Whether ending the program or starting a new series would discard data
// not saved since the last shot: a shot shown, a point of the working
// characteristic or a stored curve. The shot display flags decide only what
// is drawn, so a series measured with them off counts as well.
bool DataWouldBeLost(const TCurveFamily& family, const TNewSeriesInputs& inputs);

// NeueMessreiheClick: asks "Alle Daten löschen ?" (translated) when data
// would be lost; on Yes, or without question, empties the family and answers
// true, and the main window clears the shot, the 16 curve series, the test
// name, sets KennlinienNr to 0 and disables both buttons (titles stay).
bool NewSeries(TCurveFamily& family, const TNewSeriesInputs& inputs,
               const std::function<bool(const QString&)>& askYesNo);

// A curve number (1..16) and title, as the store dialog offers and returns
// them (StoreCurve steps 1 and 2).
struct TStoreRequest {
    int Number = 1;
    QString Title;
};

struct TStoreTitleInputs {
    TOperatingMode Mode = TOperatingMode::Manual;
    QString SpannungTText;                   // text of EditSpannung_T
    QString GateSpannungText;                // text of EditGateSpannung
    std::function<QString(int)> CurveTitle;  // present title of curve k
};

// The number after the one stored last (the field holds at most 16); the
// title of that curve when it holds one, else the voltage the series ran at.
// The family is not changed until the dialog is confirmed.
TStoreRequest ProposeStore(const TCurveFamily& family, const TStoreTitleInputs& inputs);
// The dialog was confirmed with `number`: it becomes the number stored last.
// Answers the number taken (limited to 1..16).
int ConfirmStore(TCurveFamily& family, int number);

// The operator panel for an operating mode (UpdateModeControls).
struct TModeControlValues {  // present values of the current spin edits
    double LastStrom = 100, MaxStromA = 10, StartwertA = 10, MaxStromT = 400, StartwertT = 100;
};

struct TModeControls {
    // Enabled.
    bool EditStartwert_A = false, EditIncwert_A = false, Autoinc_A = false, EditMaxStrom_A = false;
    bool EditStartwert_T = false, EditIncwert_T = false, EditMaxStrom_T = false, EditSpannung_T = false;
    bool loeschenbeimstart = false, editlaststrom = false, EditGateSpannung = false;
    bool MessbereichV = false;
    // Visible.
    bool outputbox = false, transferbox = false;
    // Transfer mode sets the range to this item (20 V) first, as a range change.
    int ForcedVoltageRange = -1;  // -1: left as it is
    // Steps of the spin edits.
    double StepLaststrom = 0.1, StepMaxStrom_A = 0.1, StepStartwert_A = 0.1, StepMaxStrom_T = 0.1,
           StepStartwert_T = 0.1;
    bool operator==(const TModeControls&) const = default;
};

// 10 from 800 on, 1 from 200 on, else 0.1.
double SpinStep(double value);

TModeControls ModeControls(TOperatingMode mode, const TModeControlValues& values);

}  // namespace gx514
