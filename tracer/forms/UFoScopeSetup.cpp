/*
 * A setup dialog with three groups: colour pick lists, shot-display switches and the ADC edits.
 * SetValues fills them from the acquisition settings, through ShownFields, and from the chart
 * colours. TakeValues writes them back, the ADC fields through TakeFields. RunScopeSetupDialog
 * runs fill, exec and take in that order, so the settings change only when the dialog is accepted.
 * TColorPickBox is a combo box whose items carry a colour value as data: the named colours first,
 * then any other value added when it is set.
 */
#include "tracer/forms/UFoScopeSetup.h"

#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"
#include "applib/forms/ZvTranslatorForm.h"
#include "platform/widgets/SpinEdit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>

namespace gx514 {

namespace {

// A pick-list entry: the shown name and the value stored as the item's data.
struct TNamedColor {
    const char* Name;
    TColorValue Value;
};

// Standard and extended colours, then the system colours the program's
// charts can take.
constexpr std::array<TNamedColor, 26> kNamedColors{{
    {"Black", 0x000000},         {"Maroon", 0x000080},        {"Green", 0x008000},       {"Olive", 0x008080},
    {"Navy", 0x800000},          {"Purple", 0x800080},        {"Teal", 0x808000},        {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},        {"Red", 0x0000FF},           {"Lime", 0x00FF00},        {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},          {"Fuchsia", 0xFF00FF},       {"Aqua", 0xFFFF00},        {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0},   {"Sky Blue", 0xF0CAA6},      {"Cream", 0xF0FBFF},       {"Medium Gray", 0xA4A0A0},
    {"Window", 0xFF000005},      {"Window Text", 0xFF000008}, {"Highlight", 0xFF00000D}, {"Highlight Text", 0xFF00000E},
    {"Button Face", 0xFF00000F}, {"Button Text", 0xFF000012},
}};

// A 16 by 12 pixmap is filled with the colour and outlined with the painter's default one-pixel
// black pen. The temporary painter ends at the end of the statement, before the pixmap becomes an
// icon.
QIcon Swatch(TColorValue value)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(ColorOfValue(value));
    QPainter(&pixmap).drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

QDoubleSpinBox* DecimalEdit(const char* name, TFieldRange range, int decimals, double step)
{
    // The edit is created without a parent; the form layout's addRow later puts it under the ADC
    // group.
    auto* e = new platform::TSpinEdit(zv::DecimalSeparator());
    e->setObjectName(QString::fromLatin1(name));
    e->setRange(range.Minimum, range.Maximum);
    e->setDecimals(decimals);
    e->setSingleStep(step);
    return e;
}

}  // namespace

TColorPickBox::TColorPickBox(QWidget* parent) : QComboBox(parent)
{
    // Items follow the table order; the value is stored as uint so that SetColorValue's findData
    // and ColorValue use the same type.
    for (const TNamedColor& c : kNamedColors)
        addItem(Swatch(c.Value), QString::fromLatin1(c.Name), QVariant::fromValue<uint>(c.Value));
}

void TColorPickBox::SetColorValue(TColorValue value)
{
    int index = findData(QVariant::fromValue<uint>(value));
    // A value not in the list is appended once, named by its eight hex digits (0x123456 shows as
    // "$00123456"); a later call with the same value finds that item.
    if (index < 0) {
        addItem(Swatch(value), QStringLiteral("$%1").arg(value, 8, 16, QChar(u'0')).toUpper(),
                QVariant::fromValue<uint>(value));
        index = count() - 1;
    }
    setCurrentIndex(index);
}

TColorValue TColorPickBox::ColorValue() const
{
    // Before any SetColorValue the first item is current, so its value is returned.
    return currentData().value<uint>();
}

TFoScopeSetup::TFoScopeSetup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FoScopeSetup"));
    setWindowTitle(QStringLiteral("GX514 Setup"));
    setMinimumSize(640, 240);
    setSizeGripEnabled(true);

    auto* colours = new QGroupBox(QStringLiteral("Darstellung"));
    auto* colourForm = new QFormLayout(colours);
    // Each pick list is made without a parent and joins the colour group through addRow.
    const auto pick = [&](const char* name, const char* label) {
        auto* box = new TColorPickBox;
        box->setObjectName(QString::fromLatin1(name));
        colourForm->addRow(QString::fromUtf8(label), box);
        return box;
    };
    EDITFarbeansteigend = pick("EDITFarbeansteigend", "Linie ansteigend");
    EditFarbeabfallend = pick("EditFarbeabfallend", "Linie abfallend");
    EditFarbeScope = pick("EditFarbeScope", "Scope");
    EditFarbecursor = pick("EditFarbecursor", "Cursor");
    EditFarbeSkalav = pick("EditFarbeSkalav", "Spannung");
    EditfarbeSkalaa = pick("EditfarbeSkalaa", "Strom");
    EditFarbeSkalavg = pick("EditFarbeSkalavg", "Gatespannung");
    EditFarbeSkalat = pick("EditFarbeSkalat", "Zeit");
    editFarbepanel = pick("editFarbepanel", "Scoperahmen");

    auto* display = new QGroupBox(QStringLiteral("Schussanzeige"));
    auto* displayLayout = new QVBoxLayout(display);
    const auto check = [&](const char* name, const char* text) {
        auto* box = new QCheckBox(QString::fromLatin1(text));
        box->setObjectName(QString::fromLatin1(name));
        displayLayout->addWidget(box);
        return box;
    };
    checkM = check("checkM", "Manueller Betrieb");
    checkA = check("checkA", "output characteristics");
    checkT = check("checkT", "transfer characteristics");
    displayLayout->addStretch();

    auto* adc = new QGroupBox(QStringLiteral("ADC"));
    auto* adcForm = new QFormLayout(adc);
    // TBase and sample rate take three decimals and step by 1; the pretrigger takes one decimal
    // and steps by 5.
    EditTBase = DecimalEdit("EditTBase", kTBaseRange, 3, 1);
    EditSampleRate = DecimalEdit("EditSampleRate", kSampleRateRange, 3, 1);
    EditTriggeroffset = DecimalEdit("EditTriggeroffset", kPretriggerRange, 1, 5);
    EditOversample = new QSpinBox;
    EditOversample->setObjectName(QStringLiteral("EditOversample"));
    // The oversampling range is truncated to int for the integer spin box.
    EditOversample->setRange(int(kOversampleRange.Minimum), int(kOversampleRange.Maximum));
    adcForm->addRow(QStringLiteral("TBase (ms)"), EditTBase);
    adcForm->addRow(QStringLiteral("Samplerate (MHz)"), EditSampleRate);
    adcForm->addRow(QStringLiteral("Pretrigger (%)"), EditTriggeroffset);
    adcForm->addRow(QStringLiteral("&Oversampling"), EditOversample);

    auto* groups = new QHBoxLayout;
    groups->addWidget(colours);
    groups->addWidget(display);
    groups->addWidget(adc);

    // Only OK is offered; closing the window or pressing Escape rejects the dialog, which
    // RunScopeSetupDialog reports as false.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    auto* language = buttons->addButton(QString::fromUtf8("Sprache auswählen"), QDialogButtonBox::ActionRole);
    language->setObjectName(QStringLiteral("BitBtn1"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // The language dialog opens over this one and does not close it.
    connect(language, &QPushButton::clicked, this, [] { zv::ShowLanguageDialog(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(buttons);
}

void TFoScopeSetup::SetValues(const TAcquisitionSettings& a, const TChartColors& c)
{
    // ShownFields converts the acquisition settings to the values the ADC edits show; TakeValues
    // maps them back through TakeFields.
    const TScopeSetupFields f = ShownFields(a);
    EditTBase->setValue(f.TBase_ms);
    EditSampleRate->setValue(f.SampleRate_MHz);
    EditTriggeroffset->setValue(f.Pretrigger);
    EditOversample->setValue(f.Oversample);
    EDITFarbeansteigend->SetColorValue(c.Farbeansteigend);
    EditFarbeabfallend->SetColorValue(c.Farbeabfallend);
    EditFarbeSkalav->SetColorValue(c.FarbeVSkala);
    EditFarbeSkalavg->SetColorValue(c.FarbeVgSkala);
    EditfarbeSkalaa->SetColorValue(c.FarbeASkala);
    EditFarbeSkalat->SetColorValue(c.FarbeTSkala);
    editFarbepanel->SetColorValue(c.FarbeWall);
    EditFarbeScope->SetColorValue(c.Farbescope);
    EditFarbecursor->SetColorValue(c.FarbeCursor);
    // The three switches mirror the chart colours' shot-display flags for the manual, output and
    // transfer displays.
    checkM->setChecked(c.Schussanzeige_manuell);
    checkA->setChecked(c.Schussanzeige_oc);
    checkT->setChecked(c.Schussanzeige_tc);
}

void TFoScopeSetup::TakeValues(TAcquisitionSettings& a, TChartColors& c) const
{
    // The braced list fills TScopeSetupFields member by member, so its order must stay TBase,
    // sample rate, pretrigger, oversampling.
    TakeFields({EditTBase->value(), EditSampleRate->value(), EditTriggeroffset->value(), EditOversample->value()}, a);
    c.Farbeansteigend = EDITFarbeansteigend->ColorValue();
    c.Farbeabfallend = EditFarbeabfallend->ColorValue();
    c.FarbeVSkala = EditFarbeSkalav->ColorValue();
    c.FarbeVgSkala = EditFarbeSkalavg->ColorValue();
    c.FarbeASkala = EditfarbeSkalaa->ColorValue();
    c.FarbeTSkala = EditFarbeSkalat->ColorValue();
    c.FarbeWall = editFarbepanel->ColorValue();
    c.Farbescope = EditFarbeScope->ColorValue();
    c.FarbeCursor = EditFarbecursor->ColorValue();
    c.Schussanzeige_manuell = checkM->isChecked();
    c.Schussanzeige_oc = checkA->isChecked();
    c.Schussanzeige_tc = checkT->isChecked();
}

bool RunScopeSetupDialog(TFoScopeSetup& dialog, TAcquisitionSettings& acquisition, TChartColors& colors)
{
    dialog.SetValues(acquisition, colors);
    // On rejection the settings stay as they were; the values left in the edits are replaced by
    // the next SetValues.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.TakeValues(acquisition, colors);
    return true;
}

}  // namespace gx514
