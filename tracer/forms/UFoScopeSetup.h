#pragma once
// The setup dialog "GX514 Setup": chart colours, shot display flags and the
// acquisition timing. It has no Cancel button; closing the window cancels.

#include "tracer/core/ColorValue.h"
#include "tracer/core/ScopeSetup.h"

#include <QComboBox>
#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;

namespace gx514 {

// A colour pick box: the standard, extended and system colours by name; a
// value outside the list gets an entry of its own.
class TColorPickBox : public QComboBox {
    Q_OBJECT
public:
    explicit TColorPickBox(QWidget* parent = nullptr);
    void SetColorValue(TColorValue value);
    TColorValue ColorValue() const;
};

class TFoScopeSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFoScopeSetup(QWidget* parent = nullptr);

    void SetValues(const TAcquisitionSettings& acquisition, const TChartColors& colors);
    // The fields' contents taken back (what OK does); what the dialog does
    // not edit stays as it is.
    void TakeValues(TAcquisitionSettings& acquisition, TChartColors& colors) const;

private:
    TColorPickBox* EDITFarbeansteigend;
    TColorPickBox* EditFarbeabfallend;
    TColorPickBox* EditFarbeScope;
    TColorPickBox* EditFarbecursor;
    TColorPickBox* EditFarbeSkalav;
    TColorPickBox* EditfarbeSkalaa;
    TColorPickBox* EditFarbeSkalavg;
    TColorPickBox* EditFarbeSkalat;
    TColorPickBox* editFarbepanel;
    QCheckBox* checkM;
    QCheckBox* checkA;
    QCheckBox* checkT;
    QDoubleSpinBox* EditTBase;
    QDoubleSpinBox* EditSampleRate;
    QDoubleSpinBox* EditTriggeroffset;
    QSpinBox* EditOversample;
};

// Fills the dialog, shows it modally and, on OK, takes every field back into
// the settings; any other result leaves them unchanged. True on OK.
bool RunScopeSetupDialog(TFoScopeSetup& dialog, TAcquisitionSettings& acquisition, TChartColors& colors);

}  // namespace gx514
