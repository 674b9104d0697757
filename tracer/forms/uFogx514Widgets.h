#pragma once
// The components of the main window, named as the language files, the key
// map and the operator know them. SetupWidgets makes them, lays them out and
// gives them their designed texts, hints and looks; what they do is the
// window's (uFogx514.cpp), which holds them privately.

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace platform {
class TChart;
class TVrArrow;
class TVrCheckLed;
class TVrTrackBar;
}  // namespace platform

namespace gx514 {

struct TFoGX514Widgets {
    // Makes every component as a child of `window` and lays the window out.
    void SetupWidgets(QWidget* window);

    QPushButton *ExitBtn = nullptr, *SaveallBtn = nullptr, *OriginalBtn = nullptr, *SetupBtn = nullptr,
                *printallBtn = nullptr;
    QComboBox* EditBetriebsart = nullptr;
    QRadioButton *ImpulsTrapez = nullptr, *ImpulsSinus = nullptr;  // the radio group EditImpulsform
    QDoubleSpinBox *EditGateStrom = nullptr, *EditGateSpannung = nullptr, *editlaststrom = nullptr,
                   *editLastdauer = nullptr, *EditMessrate = nullptr;
    QDoubleSpinBox *EditIncwert_A = nullptr, *EditStartwert_A = nullptr, *EditMaxStrom_A = nullptr;
    QDoubleSpinBox *EditIncwert_T = nullptr, *EditStartwert_T = nullptr, *EditMaxStrom_T = nullptr,
                   *EditSpannung_T = nullptr;
    QComboBox* MessbereichV = nullptr;  // Space never reaches it
    QCheckBox *loeschenbeimstart = nullptr, *Autoinc_A = nullptr, *KLSchar = nullptr, *usecursor = nullptr,
              *Schussbild = nullptr;
    QPushButton *Datenloeschen = nullptr, *NeueMessreihe = nullptr;
    QGroupBox *outputbox = nullptr, *transferbox = nullptr, *Tracebox = nullptr;
    QLineEdit *testpfad = nullptr, *editTestname = nullptr, *EditKennlinientitle = nullptr;
    QAction* testpfadButton = nullptr;  // the folder field's button
    QSpinBox* KennlinienNr = nullptr;
    QListView* ChartListBox1 = nullptr;  // shows the curve family
    platform::TVrCheckLed* StatusLed = nullptr;
    QLineEdit *Stromcursor = nullptr, *Spannungcursor = nullptr, *StromKPunkt = nullptr, *SpannungKPunkt = nullptr,
              *GatespannungKpunkt = nullptr;
    QLabel* Pfadanzeige = nullptr;
    // Why the start-up waits for the device; hidden while nothing is waited for.
    QLabel* Statuszeile = nullptr;
    platform::TChart* XYChart = nullptr;
    platform::TVrArrow *OverA = nullptr, *OverV = nullptr;
    platform::TVrTrackBar *ITracker = nullptr, *UTracker = nullptr;
    QPlainTextEdit* Debugmemo = nullptr;
    QLabel* Pausenpanel = nullptr;  // over the chart, shown while paused
    // Its first entry is "Kennlinie speichern".
    QMenu* Chartpopup = nullptr;
};

}  // namespace gx514
