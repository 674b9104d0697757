/*
 * Builds the main window's controls and lays them out, storing each pointer in a field of
 * TFoGX514Widgets. The helpers in the unnamed namespace cover the repeated parts: spin edits that
 * use the program's decimal separator, label-and-field rows, a filter that swallows Space on the
 * range list, the pause panel's markup, and the chart with its series, overflow arrows and
 * trackers. SetupWidgets puts the read-out bar, status line, chart and debug memo in a left
 * column, and the buttons and groups in a fixed-width scrolling column on the right. Order
 * matters: the chart must exist before the pause panel, which is made as the chart's child.
 */
#include "tracer/forms/uFogx514Widgets.h"

#include "tracer/core/AxisScaling.h"
#include "tracer/core/ChartSeries.h"
#include "tracer/core/ColorValue.h"
#include "tracer/core/KeyMap.h"
#include "tracer/core/MainSettings.h"

#include "platform/widgets/Chart.h"
#include "platform/widgets/SpinEdit.h"
#include "platform/widgets/SwatchDelegate.h"
#include "platform/widgets/VrArrow.h"
#include "platform/widgets/VrCheckLed.h"
#include "platform/widgets/VrTrackBar.h"

#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace gx514 {

namespace {

// Passed to setMaximumBlockCount, so the memo drops its oldest lines and keeps only the last 1000.
constexpr int DebugMemoLines = 1000;

// The operator reads and types numbers with the program's separator, whatever the system's locale.
QDoubleSpinBox* SpinEdit(const char* name, QWidget* parent)
{
    // The separator is fixed when the edit is made, so a later change of the program's separator
    // does not reach edits that already exist.
    auto* e = new platform::TSpinEdit(zv::DecimalSeparator(), parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Label and field in one row of a group.
void AddRow(QVBoxLayout* layout, const QString& caption, QWidget* field)
{
    // The row layout gets no parent here; addLayout at the end hands it to the group's layout,
    // which then owns it.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption));
    // Stretch 1 goes to the field, so extra width widens the field and the label stays at its
    // natural size.
    row->addWidget(field, 1);
    layout->addLayout(row);
}

// The key code of Space turned into nothing before the range pick list sees
// it: Space starts and stops measurements and must never change the range.
class TSpaceFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Both press and release are swallowed, so the combo box never sees any part of a Space
    // stroke.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the event type and key code are checked. Space with Shift or Ctrl held is still
        // dropped.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
            return true;
        // Every other event goes to the base filter, which returns false, so the combo box gets
        // the event as usual.
        return QObject::eventFilter(watched, event);
    }
};

// The pause panel: a caption bar in white on red over the text.
QString PausePanelHtml()
{
    // The caption sits in a full-width red table cell with 4 pixels of padding. The body text
    // follows below the table in the label's normal colours.
    return QStringLiteral(
               "<table width=\"100%\" cellpadding=\"4\"><tr><td bgcolor=\"#ff0000\"><font color=\"#ffffff\">") +
           QString::fromUtf16(kPausePanelCaption) + QStringLiteral("</font></td></tr></table>") +
           QString::fromUtf16(kPausePanelText);
}

// The chart with its designed series, the overflow arrows and the trackers over it.
void SetupChart(TFoGX514Widgets& w, QWidget* window)
{
    // Made as a child of the window and written straight into w, so the caller and the rest of
    // this function share the same chart pointer.
    w.XYChart = new platform::TChart(window);
    platform::TChart* chart = w.XYChart;
    chart->setObjectName(QStringLiteral("XYChart"));
    chart->setCursor(Qt::CrossCursor);
    chart->setMinimumSize(400, 300);
    // With CustomContextMenu the chart shows no built-in menu on right-click. It only emits
    // customContextMenuRequested for whoever is connected to it.
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    // Series are added in the order of DesignedSeries, so chart series i is designed series i for
    // all ChartSeriesCount entries.
    const auto series = DesignedSeries();
    for (int i = 0; i < ChartSeriesCount; ++i) {
        platform::TSeriesStyle s;
        s.Title = series[i].Title;
        s.Color = ColorOfValue(series[i].Color);
        // Only the working series gets circle pointers. All the others keep the default pointer
        // style.
        if (i == WorkingSeries)
            s.Pointer = {platform::TPointerStyle::TShape::Circle, 3, 3, {}};
        chart->AddSeries(s);
    }
    // The axis settings come back as a copy, so the rotated labels only take effect once SetAxis
    // writes them back.
    platform::TAxisSettings bottom = chart->Axis(platform::BottomAxis);
    bottom.LabelAngle = 90;
    chart->SetAxis(platform::BottomAxis, bottom);

    // Both arrows are children of the chart at fixed pixel positions in chart coordinates. They do
    // not follow a resize of the chart.
    w.OverA = new platform::TVrArrow(platform::TArrowDirection::Up, chart);
    w.OverA->setGeometry(560, 10, 41, 35);
    w.OverV = new platform::TVrArrow(platform::TArrowDirection::Right, chart);
    w.OverV->setGeometry(1150, 395, 36, 45);
    // Both arrows get the same pair of colours and start hidden, so they appear only when some
    // other code shows them.
    for (platform::TVrArrow* a : {w.OverA, w.OverV}) {
        a->SetColors(ColorOfValue(8421631), QColor(255, 0, 0));
        a->hide();
    }
    // ITracker gets a fixed position and size in the chart's top-left corner. UTracker is only
    // sized here, so it stays at (0, 0) until something moves it.
    w.ITracker = new platform::TVrTrackBar(Qt::Vertical, chart);
    w.ITracker->setGeometry(0, 0, 31, 80);
    w.UTracker = new platform::TVrTrackBar(Qt::Horizontal, chart);
    w.UTracker->resize(77, 31);
    // Positions run from 0 to ScaleRowCount - 1, one per scale row counted from zero.
    for (platform::TVrTrackBar* t : {w.ITracker, w.UTracker})
        t->SetRange(0, ScaleRowCount - 1);
    w.ITracker->SetGutterColor(Qt::red);
    w.UTracker->SetGutterColor(Qt::blue);
}

}  // namespace

// Every control gets the window as parent, either directly or through a group box, so all of them
// are destroyed with the window.
void TFoGX514Widgets::SetupWidgets(QWidget* window)
{
    // Passing the window makes this the window's top-level layout. It holds the left column with
    // stretch 1 and the right scroll area.
    auto* main = new QHBoxLayout(window);

    // Left: read-out bar, chart, debug memo, pause panel.
    auto* left = new QVBoxLayout;
    auto* bar = new QHBoxLayout;
    StatusLed = new platform::TVrCheckLed(window);
    StatusLed->setObjectName(QStringLiteral("StatusLed"));
    StatusLed->setToolTip(QStringLiteral("Start/Stop mit Leertaste"));
    // Set before the width loop below, which measures captions without changing the displayed
    // state.
    StatusLed->SetState({QStringLiteral("Start"), QColor(0, 255, 0), QColor(255, 0, 0), false});
    // As wide as its widest caption, so the bar does not shift when the state changes.
    int ledWidth = 0;
    // Each caption is translated before it is measured, so the width fits the language in use,
    // padding spaces included.
    for (const char* caption : {"Start", "  Offline ", "  Online ", "  Aktiv ", "  Daten "})
        ledWidth = std::max(ledWidth, StatusLed->WidthFor(zv::Translate(QString::fromLatin1(caption))));
    // The widest of the five translated captions becomes the minimum width. For example, if "
    // Offline " measures widest, every other state keeps that same width.
    StatusLed->setMinimumWidth(ledWidth);
    usecursor = new QCheckBox(QStringLiteral("&Cursor"), window);
    usecursor->setObjectName(QStringLiteral("usecursor"));
    // Read-out fields are read-only, so the operator cannot edit values that the program writes
    // there.
    const auto readout = [window](const char* name) {
        auto* e = new QLineEdit(window);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        return e;
    };
    Stromcursor = readout("Stromcursor");
    Spannungcursor = readout("Spannungcursor");
    Pfadanzeige = new QLabel(window);
    // The path may be long; it gives way to the LED and the read-outs.
    Pfadanzeige->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StromKPunkt = readout("StromKPunkt");
    SpannungKPunkt = readout("SpannungKPunkt");
    GatespannungKpunkt = readout("GatespannungKpunkt");
    Schussbild = new QCheckBox(QStringLiteral("Schussbild"), window);
    Schussbild->setObjectName(QStringLiteral("Schussbild"));
    Schussbild->setToolTip(QStringLiteral("Anzeige des akt. Schussbildes aktivieren/deaktivieren"));
    Schussbild->setChecked(true);
    bar->addWidget(StatusLed);
    bar->addWidget(usecursor);
    bar->addWidget(new QLabel(QStringLiteral("I")));
    bar->addWidget(Stromcursor);
    bar->addWidget(new QLabel(QStringLiteral("V")));
    bar->addWidget(Spannungcursor);
    bar->addWidget(Pfadanzeige, 1);
    // QLabel detects the markup on its own, so the sub tag renders as a subscript.
    bar->addWidget(new QLabel(QStringLiteral("I<sub>F</sub>")));
    bar->addWidget(StromKPunkt);
    bar->addWidget(new QLabel(QStringLiteral("V<sub>F</sub>")));
    bar->addWidget(SpannungKPunkt);
    bar->addWidget(new QLabel(QStringLiteral("V<sub>g</sub>")));
    bar->addWidget(GatespannungKpunkt);
    left->addLayout(bar);
    Statuszeile = new QLabel(window);
    Statuszeile->setObjectName(QStringLiteral("Statuszeile"));
    // Plain text keeps messages containing markup characters from being read as HTML.
    Statuszeile->setTextFormat(Qt::PlainText);
    Statuszeile->setStyleSheet(QStringLiteral("color: red"));
    Statuszeile->hide();
    left->addWidget(Statuszeile);
    // Must come before the pause panel is made, because that panel's parent is XYChart.
    SetupChart(*this, window);
    left->addWidget(XYChart, 1);
    Debugmemo = new QPlainTextEdit(window);
    Debugmemo->setObjectName(QStringLiteral("Debugmemo"));
    Debugmemo->setReadOnly(true);
    // Caps the memo at DebugMemoLines, and its height is capped at 150 pixels so the chart keeps
    // most of the column.
    Debugmemo->setMaximumBlockCount(DebugMemoLines);
    Debugmemo->setMaximumHeight(150);
    Debugmemo->hide();
    left->addWidget(Debugmemo);
    // A child of the chart and in no layout, it floats over the plot at the fixed geometry set
    // below. autoFillBackground keeps the chart from showing through it.
    Pausenpanel = new QLabel(PausePanelHtml(), XYChart);
    Pausenpanel->setObjectName(QStringLiteral("Pausenpanel"));
    Pausenpanel->setTextFormat(Qt::RichText);
    Pausenpanel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    Pausenpanel->setWordWrap(true);
    Pausenpanel->setAutoFillBackground(true);
    Pausenpanel->setFrameShape(QFrame::Box);
    Pausenpanel->setGeometry(310, 285, 541, 196);
    Pausenpanel->hide();
    // Stretch 1 sends all extra window width to the left column. The right scroll area is fixed in
    // width.
    main->addLayout(left, 1);

    // Right: buttons and groups, scrolled when the screen is too low for all of them.
    auto* rightPanel = new QWidget;
    auto* right = new QVBoxLayout(rightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    // Buttons never take focus, so clicking one leaves keyboard focus where it was. addWidget
    // moves each button from the window into rightPanel.
    const auto button = [window, right](QPushButton*& b, const char* name, const QString& text, const QString& hint) {
        b = new QPushButton(text, window);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus);
        right->addWidget(b);
    };
    button(ExitBtn, "ExitBtn", QStringLiteral("Ende"), QStringLiteral("(End) Programm beenden"));
    button(SaveallBtn, "SaveallBtn", QStringLiteral("Speichern"), QStringLiteral("(F3) Messreihe speichern"));
    button(OriginalBtn, "OriginalBtn", QStringLiteral("x-t"), QStringLiteral("(F2) x-t-Darstellung"));
    button(SetupBtn, "SetupBtn", QStringLiteral("Setup"), QStringLiteral("(F5) Setup"));
    button(printallBtn, "printallBtn", QStringLiteral("Drucken"), QStringLiteral("(F4) Kennlinien drucken"));

    auto* modeBox = new QGroupBox(QStringLiteral("Betriebsart"), window);
    auto* modeLayout = new QVBoxLayout(modeBox);
    EditBetriebsart = new QComboBox(modeBox);
    EditBetriebsart->setObjectName(QStringLiteral("EditBetriebsart"));
    // Added in this order, so index 0 is manual operation, 1 output and 2 transfer
    // characteristics.
    EditBetriebsart->addItems({QStringLiteral("manueller Betrieb"), QStringLiteral("output characteristics"),
                               QStringLiteral("transfer characteristics")});
    ImpulsTrapez = new QRadioButton(QStringLiteral("Trapez"), modeBox);
    ImpulsSinus = new QRadioButton(QStringLiteral("Sinus"), modeBox);
    // The two radio buttons share the group box as parent, which makes them mutually exclusive.
    // Trapez is the starting choice.
    ImpulsTrapez->setChecked(true);
    modeLayout->addWidget(EditBetriebsart);
    modeLayout->addWidget(ImpulsTrapez);
    modeLayout->addWidget(ImpulsSinus);
    right->addWidget(modeBox);

    auto* paramBox = new QGroupBox(QStringLiteral("Betriebsparameter"), window);
    auto* paramLayout = new QVBoxLayout(paramBox);
    EditGateStrom = SpinEdit("EditGateStrom", paramBox);
    EditGateSpannung = SpinEdit("EditGateSpannung", paramBox);
    editlaststrom = SpinEdit("editlaststrom", paramBox);
    editLastdauer = SpinEdit("editLastdauer", paramBox);
    EditMessrate = SpinEdit("EditMessrate", paramBox);
    AddRow(paramLayout, QStringLiteral("Gatestrom [mA]"), EditGateStrom);
    AddRow(paramLayout, QStringLiteral("Gatespannung [V]"), EditGateSpannung);
    AddRow(paramLayout, QStringLiteral("Laststrom [A]"), editlaststrom);
    AddRow(paramLayout, QStringLiteral("Lastdauer [µs]"), editLastdauer);
    AddRow(paramLayout, QStringLiteral("Messrate [ms]"), EditMessrate);
    MessbereichV = new QComboBox(paramBox);
    MessbereichV->setObjectName(QStringLiteral("MessbereichV"));
    MessbereichV->addItems(
        {QStringLiteral("2 V"), QStringLiteral("4 V"), QStringLiteral("10 V"), QStringLiteral("20 V")});
    // The filter's parent is the combo box, so the filter is destroyed together with it.
    MessbereichV->installEventFilter(new TSpaceFilter(MessbereichV));
    AddRow(paramLayout, QStringLiteral("Messbereich"), MessbereichV);
    loeschenbeimstart = new QCheckBox(QStringLiteral("Löschen beim Start"), paramBox);
    loeschenbeimstart->setObjectName(QStringLiteral("loeschenbeimstart"));
    paramLayout->addWidget(loeschenbeimstart);
    right->addWidget(paramBox);

    outputbox = new QGroupBox(QStringLiteral("output characteristics"), window);
    outputbox->setObjectName(QStringLiteral("outputbox"));
    auto* outLayout = new QVBoxLayout(outputbox);
    EditStartwert_A = SpinEdit("EditStartwert_A", outputbox);
    EditIncwert_A = SpinEdit("EditIncwert_A", outputbox);
    EditMaxStrom_A = SpinEdit("EditMaxStrom_A", outputbox);
    Autoinc_A = new QCheckBox(QStringLiteral("Inkrement"), outputbox);
    Autoinc_A->setObjectName(QStringLiteral("Autoinc_A"));
    AddRow(outLayout, QStringLiteral("Startwert [A]"), EditStartwert_A);
    AddRow(outLayout, QStringLiteral("Inkrement [A]"), EditIncwert_A);
    outLayout->addWidget(Autoinc_A);
    AddRow(outLayout, QStringLiteral("Maximalstrom [A]"), EditMaxStrom_A);
    right->addWidget(outputbox);

    transferbox = new QGroupBox(QStringLiteral("transfer characteristics"), window);
    transferbox->setObjectName(QStringLiteral("transferbox"));
    auto* trLayout = new QVBoxLayout(transferbox);
    EditStartwert_T = SpinEdit("EditStartwert_T", transferbox);
    EditIncwert_T = SpinEdit("EditIncwert_T", transferbox);
    EditMaxStrom_T = SpinEdit("EditMaxStrom_T", transferbox);
    EditSpannung_T = SpinEdit("EditSpannung_T", transferbox);
    AddRow(trLayout, QStringLiteral("Startwert [A]"), EditStartwert_T);
    AddRow(trLayout, QStringLiteral("Inkrement [A]"), EditIncwert_T);
    AddRow(trLayout, QStringLiteral("Maximalstrom [A]"), EditMaxStrom_T);
    AddRow(trLayout, QStringLiteral("Spannung [V]"), EditSpannung_T);
    right->addWidget(transferbox);

    Tracebox = new QGroupBox(QStringLiteral("Messreihe"), window);
    Tracebox->setObjectName(QStringLiteral("Tracebox"));
    auto* traceLayout = new QVBoxLayout(Tracebox);
    testpfad = new QLineEdit(Tracebox);
    testpfad->setObjectName(QStringLiteral("testpfad"));
    testpfad->setReadOnly(true);
    // addAction shows the icon inside the read-only field. Clicking it is the only way the
    // operator can start changing the path from here.
    testpfadButton =
        testpfad->addAction(window->style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    testpfadButton->setObjectName(QStringLiteral("testpfadButton"));
    editTestname = new QLineEdit(Tracebox);
    editTestname->setObjectName(QStringLiteral("editTestname"));
    editTestname->setToolTip(QStringLiteral("Bezeichnung der Messreihe"));
    EditKennlinientitle = new QLineEdit(Tracebox);
    EditKennlinientitle->setObjectName(QStringLiteral("EditKennlinientitle"));
    EditKennlinientitle->setToolTip(QStringLiteral("Bezeichnung der Kennlinie"));
    KLSchar = new QCheckBox(QStringLiteral("Kennlinienschar"), Tracebox);
    KLSchar->setObjectName(QStringLiteral("KLSchar"));
    KLSchar->setToolTip(QStringLiteral("Kennlinienschar aktivieren"));
    KennlinienNr = new QSpinBox(Tracebox);
    KennlinienNr->setObjectName(QStringLiteral("KennlinienNr"));
    KennlinienNr->setToolTip(QStringLiteral("Index der Kennlinie"));
    // The range starts at 0 here, while the store dialog's number starts at 1.
    KennlinienNr->setRange(0, CurveCount);
    // These buttons start disabled, and like the top buttons they never take focus.
    const auto speedButton = [this](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, Tracebox);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus);
        b->setEnabled(false);
        return b;
    };
    Datenloeschen = speedButton("Datenloeschen", QStringLiteral("Daten"), QStringLiteral("Aktuelle Kennlinie löschen"));
    NeueMessreihe = speedButton("NeueMessreihe", QStringLiteral("neu"),
                                QStringLiteral("Neue Messreihe beginnen (löscht alle Daten)"));
    ChartListBox1 = new QListView(Tracebox);
    ChartListBox1->setObjectName(QStringLiteral("ChartListBox1"));
    ChartListBox1->setToolTip(QStringLiteral("Übersicht über die gespeicherten Kennlinien"));
    // One curve at a time can be selected, drag and drop is off, and the swatch delegate draws
    // each row.
    ChartListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ChartListBox1->setDragDropMode(QAbstractItemView::NoDragDrop);
    ChartListBox1->setItemDelegate(new platform::TSwatchDelegate(ChartListBox1));
    AddRow(traceLayout, QStringLiteral("Pfad"), testpfad);
    AddRow(traceLayout, QStringLiteral("Test"), editTestname);
    AddRow(traceLayout, QStringLiteral("Kennlinie"), EditKennlinientitle);
    auto* familyRow = new QHBoxLayout;
    familyRow->addWidget(KLSchar);
    familyRow->addWidget(KennlinienNr);
    familyRow->addWidget(Datenloeschen);
    familyRow->addWidget(NeueMessreihe);
    traceLayout->addLayout(familyRow);
    traceLayout->addWidget(Schussbild);
    traceLayout->addWidget(ChartListBox1, 1);
    // Stretch 1 gives the series group, and with it the curve list, all of the panel's spare
    // height.
    right->addWidget(Tracebox, 1);
    auto* rightScroll = new QScrollArea(window);
    rightScroll->setObjectName(QStringLiteral("RightPanel"));
    rightScroll->setFrameShape(QFrame::NoFrame);
    rightScroll->setFocusPolicy(Qt::NoFocus);
    rightScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rightScroll->setWidgetResizable(true);
    rightScroll->setWidget(rightPanel);
    // The minimum width covers the panel's width plus a vertical scroll bar. For example, a
    // 260-pixel hint and a 16-pixel bar give 276, so the bar never covers the controls.
    rightScroll->setMinimumWidth(rightPanel->sizeHint().width() +
                                 rightScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // A Fixed width keeps the column from growing with the window. Expanding lets it take the full
    // height.
    rightScroll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    main->addWidget(rightScroll);

    // Made empty here. ConnectCommands reads its first action, so that action must exist before
    // ConnectCommands runs.
    Chartpopup = new QMenu(window);
}

}  // namespace gx514
