/*
 * Builds two group boxes of spin edits, which rows_ creates and lays out, plus the output group's
 * increment check box. ApplySettings loads the check box and lets rows_ load ranges and values
 * from the input ranges. TakeInto writes the edits back to the stored series, and TakeEdits copies
 * them for the measurement cycle. ShowMode enables edits, picks the visible group and sets the
 * steps for the operating mode. Only the two start values are wired to a signal.
 */
#include "tracer/forms/SeriesPanel.h"

#include "tracer/core/CurveFamily.h"
#include "tracer/core/MainSettings.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace gx514 {

TSeriesPanel::TSeriesPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SeriesPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Each group is a titled box stacked in the panel's column, returned with its own vertical
    // layout for the rows.
    const auto group = [this, layout](QGroupBox*& box, const char* name, const QString& title) {
        box = new QGroupBox(title, this);
        box->setObjectName(QString::fromLatin1(name));
        layout->addWidget(box);
        return new QVBoxLayout(box);
    };
    auto* outLayout = group(outputbox, "outputbox", QStringLiteral("output characteristics"));
    EditStartwert_A = rows_.Add("EditStartwert_A", outputbox);
    EditIncwert_A = rows_.Add("EditIncwert_A", outputbox);
    EditMaxStrom_A = rows_.Add("EditMaxStrom_A", outputbox);
    // The check box sits between the step and maximum rows of the output group.
    Autoinc_A = new QCheckBox(QStringLiteral("Inkrement"), outputbox);
    Autoinc_A->setObjectName(QStringLiteral("Autoinc_A"));
    rows_.AddRow(outLayout, EditStartwert_A);
    rows_.AddRow(outLayout, EditIncwert_A);
    outLayout->addWidget(Autoinc_A);
    rows_.AddRow(outLayout, EditMaxStrom_A);

    auto* trLayout = group(transferbox, "transferbox", QStringLiteral("transfer characteristics"));
    EditStartwert_T = rows_.Add("EditStartwert_T", transferbox);
    EditIncwert_T = rows_.Add("EditIncwert_T", transferbox);
    EditMaxStrom_T = rows_.Add("EditMaxStrom_T", transferbox);
    EditSpannung_T = rows_.Add("EditSpannung_T", transferbox);
    for (QDoubleSpinBox* e : {EditStartwert_T, EditIncwert_T, EditMaxStrom_T, EditSpannung_T})
        rows_.AddRow(trLayout, e);

    // The step, maximum and target-voltage edits raise no signal; their values are read only when
    // TakeEdits or TakeInto is called.
    for (QDoubleSpinBox* e : {EditStartwert_A, EditStartwert_T})
        connect(e, &QDoubleSpinBox::valueChanged, this, &TSeriesPanel::StartValueChanged);
}

void TSeriesPanel::ApplySettings(const TMainSettings& s)
{
    Autoinc_A->setChecked(s.Series.Automatik_autoinc);
    // Only the increment switch comes from s.Series here; the edit values come through rows_ from
    // InputRanges.
    rows_.Apply(s.InputRanges);
}

void TSeriesPanel::TakeInto(TMainSettings& s) const
{
    TStoredSeriesEdits& e = s.Series;
    e.Automatik_autoinc = Autoinc_A->isChecked();
    e.Automatik_IncWert = EditIncwert_A->value();
    e.Automatik_StartWert = EditStartwert_A->value();
    e.Automatik_MaxStrom = EditMaxStrom_A->value();
    e.Transfer_IncWert = EditIncwert_T->value();
    e.Transfer_StartWert = EditStartwert_T->value();
    e.Transfer_MaxStrom = EditMaxStrom_T->value();
    e.Transfer_Spannung = EditSpannung_T->value();
}

void TSeriesPanel::TakeEdits(TSeriesEdits& e) const
{
    e.Pulse.StartwertA = EditStartwert_A->value();
    e.Pulse.StartwertT = EditStartwert_T->value();
    e.AutoincA = Autoinc_A->isChecked();
    e.IncwertA = EditIncwert_A->value();
    e.MaxStromA = EditMaxStrom_A->value();
    // cleanText is the shown number without prefix or suffix, kept beside the value.
    e.MaxStromAText = EditMaxStrom_A->cleanText();
    e.IncwertT = EditIncwert_T->value();
    e.MaxStromT = EditMaxStrom_T->value();
    e.MaxStromTText = EditMaxStrom_T->cleanText();
    e.TargetVoltage = EditSpannung_T->value();
}

QString TSeriesPanel::TargetVoltageText() const
{
    // text() keeps any prefix or suffix, unlike the cleanText taken in TakeEdits.
    return EditSpannung_T->text();
}

void TSeriesPanel::ShowMode(const TModeControls& c)
{
    EditStartwert_A->setEnabled(c.EditStartwert_A);
    EditIncwert_A->setEnabled(c.EditIncwert_A);
    Autoinc_A->setEnabled(c.Autoinc_A);
    EditMaxStrom_A->setEnabled(c.EditMaxStrom_A);
    EditStartwert_T->setEnabled(c.EditStartwert_T);
    EditIncwert_T->setEnabled(c.EditIncwert_T);
    EditMaxStrom_T->setEnabled(c.EditMaxStrom_T);
    EditSpannung_T->setEnabled(c.EditSpannung_T);
    outputbox->setVisible(c.outputbox);
    transferbox->setVisible(c.transferbox);
    // Hidden as a whole, it leaves no gap between its neighbours.
    setVisible(c.outputbox || c.transferbox);
    // Only the maximum and start steps depend on the mode; the increment and target-voltage edits
    // keep their step.
    EditMaxStrom_A->setSingleStep(c.StepMaxStrom_A);
    EditStartwert_A->setSingleStep(c.StepStartwert_A);
    EditMaxStrom_T->setSingleStep(c.StepMaxStrom_T);
    EditStartwert_T->setSingleStep(c.StepStartwert_T);
}

}  // namespace gx514
