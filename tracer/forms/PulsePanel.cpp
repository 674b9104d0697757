#include "tracer/forms/PulsePanel.h"

#include "tracer/core/CurveFamily.h"
#include "tracer/core/DeviceLink.h"
#include "tracer/core/MainSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace gx514 {

namespace {

// The key code of Space turned into nothing before the range pick list sees
// it: Space starts and stops measurements and must never change the range.
class TSpaceFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

TPulsePanel::TPulsePanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PulsePanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* modeBox = new QGroupBox(QStringLiteral("Betriebsart"), this);
    auto* modeLayout = new QVBoxLayout(modeBox);
    EditBetriebsart = new QComboBox(modeBox);
    EditBetriebsart->setObjectName(QStringLiteral("EditBetriebsart"));
    EditBetriebsart->addItems({QStringLiteral("manueller Betrieb"), QStringLiteral("output characteristics"),
                               QStringLiteral("transfer characteristics")});
    ImpulsTrapez = new QRadioButton(QStringLiteral("Trapez"), modeBox);
    ImpulsSinus = new QRadioButton(QStringLiteral("Sinus"), modeBox);
    ImpulsTrapez->setChecked(true);
    modeLayout->addWidget(EditBetriebsart);
    modeLayout->addWidget(ImpulsTrapez);
    modeLayout->addWidget(ImpulsSinus);
    layout->addWidget(modeBox);

    auto* paramBox = new QGroupBox(QStringLiteral("Betriebsparameter"), this);
    auto* paramLayout = new QVBoxLayout(paramBox);
    EditGateStrom = rows_.Add("EditGateStrom", paramBox);
    EditGateSpannung = rows_.Add("EditGateSpannung", paramBox);
    editlaststrom = rows_.Add("editlaststrom", paramBox);
    editLastdauer = rows_.Add("editLastdauer", paramBox);
    EditMessrate = rows_.Add("EditMessrate", paramBox);
    for (QDoubleSpinBox* e : {EditGateStrom, EditGateSpannung, editlaststrom, editLastdauer, EditMessrate})
        rows_.AddRow(paramLayout, e);
    MessbereichV = new QComboBox(paramBox);
    MessbereichV->setObjectName(QStringLiteral("MessbereichV"));
    MessbereichV->addItems(
        {QStringLiteral("2 V"), QStringLiteral("4 V"), QStringLiteral("10 V"), QStringLiteral("20 V")});
    MessbereichV->installEventFilter(new TSpaceFilter(MessbereichV));
    gx514::AddRow(paramLayout, QStringLiteral("Messbereich"), MessbereichV);
    loeschenbeimstart = new QCheckBox(QStringLiteral("Löschen beim Start"), paramBox);
    loeschenbeimstart->setObjectName(QStringLiteral("loeschenbeimstart"));
    paramLayout->addWidget(loeschenbeimstart);
    layout->addWidget(paramBox);

    for (QDoubleSpinBox* e : {EditGateStrom, EditGateSpannung, editlaststrom, editLastdauer, EditMessrate})
        connect(e, &QDoubleSpinBox::valueChanged, this, &TPulsePanel::PulseEdited);
    connect(EditBetriebsart, &QComboBox::currentIndexChanged, this, &TPulsePanel::ModeChanged);
    connect(MessbereichV, &QComboBox::currentIndexChanged, this, &TPulsePanel::VoltageRangeChanged);
    connect(loeschenbeimstart, &QCheckBox::toggled, this, &TPulsePanel::ClearAtStartToggled);
}

void TPulsePanel::ApplySettings(const TMainSettings& s)
{
    {
        const QSignalBlocker blockClear(loeschenbeimstart);
        loeschenbeimstart->setChecked(s.Autoloeschen);
    }
    EditBetriebsart->setCurrentIndex(std::clamp(s.Betriebsart, 0, 2));
    MessbereichV->setCurrentIndex(s.MessbereichV);
    rows_.Apply(s.InputRanges);
}

void TPulsePanel::TakeInto(TMainSettings& s) const
{
    s.Betriebsart = EditBetriebsart->currentIndex();
    s.MessbereichV = MessbereichV->currentIndex();
}

TOperatingMode TPulsePanel::Mode() const
{
    return TOperatingMode(std::clamp(EditBetriebsart->currentIndex(), 0, 2));
}

int TPulsePanel::PulseShape() const
{
    return ImpulsTrapez->isChecked() ? PulseShapeTrapez : PulseShapeSinus;
}

int TPulsePanel::VoltageRange() const
{
    return MessbereichV->currentIndex();
}

bool TPulsePanel::ClearAtStart() const
{
    return loeschenbeimstart->isChecked();
}

TPulseEdits TPulsePanel::PulseValues() const
{
    TPulseEdits e;
    e.LastStrom = editlaststrom->value();
    e.Lastdauer = editLastdauer->value();
    e.GateStrom = EditGateStrom->value();
    e.GateSpannung = EditGateSpannung->value();
    e.Messrate = EditMessrate->value();
    return e;
}

QString TPulsePanel::GateVoltageText() const
{
    return EditGateSpannung->text();
}

void TPulsePanel::TakeDeviceValues(const TParameterUpdate& u)
{
    if (u.SwitchToManual)
        EditBetriebsart->setCurrentIndex(int(TOperatingMode::Manual));
    editlaststrom->setValue(u.LastStrom);
    editLastdauer->setValue(u.Lastdauer);
    EditGateStrom->setValue(u.GateStrom);
    EditGateSpannung->setValue(u.GateSpannung);
}

void TPulsePanel::ShowMode(const TModeControls& c)
{
    loeschenbeimstart->setEnabled(c.loeschenbeimstart);
    editlaststrom->setEnabled(c.editlaststrom);
    EditGateSpannung->setEnabled(c.EditGateSpannung);
    // Setting the item acts as a range change.
    if (c.ForcedVoltageRange >= 0)
        MessbereichV->setCurrentIndex(c.ForcedVoltageRange);
    MessbereichV->setEnabled(c.MessbereichV);
    editlaststrom->setSingleStep(c.StepLaststrom);
}

}  // namespace gx514
