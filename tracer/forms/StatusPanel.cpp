/*
 * Builds a column. Its top row holds the status LED and the read-out bar, with the path label
 * placed in the bar's middle; below it is a hidden red plain-text status line. ShowDeviceStatus
 * maps an instrument state to the LED's caption, colours and last flag, and ShowPath and
 * ShowWaitingReason fill the labels. The LED's click is forwarded as StartStopClicked.
 */
#include "tracer/forms/StatusPanel.h"

#include "tracer/core/uQV7DLL.h"
#include "tracer/forms/ReadoutBar.h"

#include "platform/widgets/VrCheckLed.h"

#include "applib/ZVLib_Translator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace gx514 {

TStatusPanel::TStatusPanel(TReadoutBar& readouts, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    StatusLed = new platform::TVrCheckLed(this);
    StatusLed->setObjectName(QStringLiteral("StatusLed"));
    StatusLed->setToolTip(QStringLiteral("Start/Stop mit Leertaste"));
    StatusLed->SetState({QStringLiteral("Start"), QColor(0, 255, 0), QColor(255, 0, 0), false});
    // As wide as its widest caption, so the bar does not shift when the state changes.
    int ledWidth = 0;
    // The captions are measured as translated, spaces included, so the width fits the current
    // language.
    for (const char* caption : {"Start", "  Offline ", "  Online ", "  Aktiv ", "  Daten "})
        ledWidth = std::max(ledWidth, StatusLed->WidthFor(zv::Translate(QString::fromLatin1(caption))));
    StatusLed->setMinimumWidth(ledWidth);
    Pfadanzeige = new QLabel(this);
    // The path may be long; it gives way to the LED and the read-outs.
    Pfadanzeige->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The bar inserts the label into its own layout; the panel keeps the pointer for ShowPath.
    readouts.PlaceInMiddle(Pfadanzeige);
    row->addWidget(StatusLed);
    row->addWidget(&readouts, 1);
    layout->addLayout(row);
    Statuszeile = new QLabel(this);
    Statuszeile->setObjectName(QStringLiteral("Statuszeile"));
    Statuszeile->setTextFormat(Qt::PlainText);
    Statuszeile->setStyleSheet(QStringLiteral("color: red"));
    Statuszeile->hide();
    layout->addWidget(Statuszeile);
    connect(StatusLed, &platform::TVrCheckLed::Clicked, this, &TStatusPanel::StartStopClicked);
}

void TStatusPanel::ShowDeviceStatus(int state)
{
    platform::TLedState led = StatusLed->State();
    // High is set to green first so each case below can copy it; an unknown state returns before
    // SetState and leaves the LED untouched.
    led.High = QColor(0, 255, 0);
    switch (state) {
    case StateNoInstrument:
        led = {zv::Translate(QStringLiteral("  Offline ")), led.High, QColor(255, 0, 0), false};
        break;
    case StateIdle: led = {zv::Translate(QStringLiteral("  Online ")), led.High, QColor(0, 128, 0), false}; break;
    case StateMeasuring: led = {zv::Translate(QStringLiteral("  Aktiv ")), led.High, QColor(0, 128, 0), true}; break;
    case StateDataReady: led = {zv::Translate(QStringLiteral("  Daten ")), led.High, QColor(255, 255, 0), true}; break;
    default: return;
    }
    StatusLed->SetState(led);
}

void TStatusPanel::ShowPath(const QString& path)
{
    Pfadanzeige->setText(path);
}

void TStatusPanel::ShowWaitingReason(const QString& reason)
{
    // The label shows plain text, so <BR> tags in any letter case become line breaks: "a<br>b"
    // shows on two lines.
    Statuszeile->setText(QString(reason).replace(QStringLiteral("<BR>"), QStringLiteral("\n"), Qt::CaseInsensitive));
    Statuszeile->setVisible(!reason.isEmpty());
}

void TStatusPanel::FocusLed()
{
    StatusLed->setFocus();
}

}  // namespace gx514
