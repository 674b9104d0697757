/*
 * Builds and drives the raw-waveform window: a chart with three channel series (voltage on the
 * left axis, current on the right, gate on an extra left axis) and three one-point marker series,
 * six check boxes below it and a popup menu. The constructor sets up axes, series, boxes and menu,
 * then FormCreate overlays the stored margins and gate-axis position. ShowShot recolours
 * everything from a TRawViewLook, clears the series, plots the marker and hands the shot's own
 * arrays to the channels, then rescales the gate and time axes and puts the window on top. An
 * event filter on the window and its children swallows keys, except those that close it or open
 * the menu.
 */
#include "tracer/forms/uFoOriginal.h"

#include "applib/ZVLIB_STR.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace gx514 {

namespace {

// The window's size when it first opens: room for the three channels' axes
// and a readable time axis.
constexpr QSize DesignSize(800, 600);

// Vertical axes use 5 % to 95 % of the height, the time axis the same of the width.
constexpr double AxisStart = 5;
constexpr double AxisEnd = 95;

// Every channel axis gets the same dotted black grid and the 5 % to 95 % span; range and increment
// are left to the caller or to ShowShot.
platform::TAxisSettings ChannelAxis(platform::TAxisSide side, const QString& title, const QString& format)
{
    platform::TAxisSettings a;
    a.Side = side;
    a.Title = title;
    a.LabelFormat = format;
    a.GridColor = Qt::black;
    a.GridStyle = Qt::DotLine;
    a.StartPercent = AxisStart;
    a.EndPercent = AxisEnd;
    return a;
}

// A points-only series holding at most one point per shot, the measuring point, on the same
// vertical axis as its channel so the square sits on the curve; the gate marker's pointer colour
// stays an empty QColor until the first ShowShot sets it.
platform::TSeriesStyle MarkerStyle(const QString& title, const QColor& pointer, platform::TAxisId axis)
{
    platform::TSeriesStyle s;
    s.Title = title;
    s.Color = Qt::yellow;
    s.Line = false;
    s.Pointer.Shape = platform::TPointerStyle::TShape::Rectangle;
    s.Pointer.Width = 2;
    s.Pointer.Height = 2;
    s.Pointer.Color = pointer;
    s.MarkCallout = 8;
    s.VerticalAxis = axis;
    return s;
}

// Sets the WindowText role of the palette; the boxes start red and take their channel's colour
// with each shot.
void SetCaptionColor(QCheckBox* box, const QColor& color)
{
    QPalette p = box->palette();
    p.setColor(QPalette::WindowText, color);
    box->setPalette(p);
}

// The series take the shot's array without a copy; the shot lives as long as they show it.
std::shared_ptr<const std::vector<double>> Shared(const std::shared_ptr<const TSchuss>& shot,
                                                  const std::vector<double>& values)
{
    // Aliasing constructor: the pointer refers to the member vector but shares the shot's
    // ownership, so any series holding it keeps the whole shot alive.
    return {shot, &values};
}

}  // namespace

// The window is built hidden; every series and axis id must exist before FormCreate runs at the
// end.
TFoOriginal::TFoOriginal(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("XY-Zeit"));
    chart_ = new platform::TChart(this);
    chart_->setCursor(Qt::CrossCursor);

    platform::TChartLook look = chart_->Look();
    // These margins are only what FormCreate offers ReadRawViewSettings as present values.
    look.Margins = QMargins(65, 10, 10, 10);
    look.Legend = false;
    chart_->SetLook(look);

    auto bottom = ChannelAxis(platform::TAxisSide::Bottom, QStringLiteral("ms"), QStringLiteral("#,##0.000"));
    bottom.LabelAngle = 90;
    bottom.MinorTicks = 4;
    chart_->SetAxis(platform::BottomAxis, bottom);
    chart_->SetAxis(platform::LeftAxis,
                    ChannelAxis(platform::TAxisSide::Left, QStringLiteral("V"), QStringLiteral("#0.00")));
    auto right = ChannelAxis(platform::TAxisSide::Right, QStringLiteral("A"), QStringLiteral("#0.0"));
    right.MinLabelSpacing = 20;
    chart_->SetAxis(platform::RightAxis, right);
    // Only Visible changes; the rest of the top axis stays as the chart made it.
    auto top = chart_->Axis(platform::TopAxis);
    top.Visible = false;
    chart_->SetAxis(platform::TopAxis, top);
    // The gate axis is an extra left axis; Maximum 20 holds until the first shot, and Position -60
    // is the default FormCreate offers for the stored PosGateachse.
    auto gate = ChannelAxis(platform::TAxisSide::Left, QStringLiteral("mV"), QStringLiteral("#,##0.00"));
    gate.Maximum = 20;
    gate.Position = -60;
    gate.Grid = false;
    GateAxis = chart_->AddAxis(gate);

    platform::TSeriesStyle v;
    v.Title = QStringLiteral("ChannelV");
    v.Color = Qt::red;
    v.MarkFormat = QStringLiteral("#,##0.000");
    // Series ids are the values AddSeries returns; the fields stay -1 until this point.
    ChannelV = chart_->AddSeries(v);
    platform::TSeriesStyle a;
    a.Title = QStringLiteral("ChannelA");
    a.Color = QColor(128, 255, 255);
    a.MarkFormat = QStringLiteral("#,##0");
    a.VerticalAxis = platform::RightAxis;
    ChannelA = chart_->AddSeries(a);
    platform::TSeriesStyle g;
    g.Title = QStringLiteral("ChannelGate");
    g.Color = QColor(255, 128, 64);
    g.VerticalAxis = GateAxis;
    ChannelVg = chart_->AddSeries(g);
    MPa = chart_->AddSeries(MarkerStyle(QStringLiteral("MP A"), Qt::red, platform::RightAxis));
    MPv = chart_->AddSeries(MarkerStyle(QStringLiteral("MP V"), Qt::cyan, platform::LeftAxis));
    MPVg = chart_->AddSeries(MarkerStyle(QStringLiteral("MP Gate"), QColor(), GateAxis));

    const auto box = [this](const char* name, const QString& caption) {
        auto* b = new QCheckBox(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        SetCaptionColor(b, Qt::red);
        return b;
    };
    Invert_Vg = box("Invert_Vg", QStringLiteral("Inv"));
    Marks_Vg = box("Marks_Vg", QStringLiteral("Mark"));
    Invert_V = box("Invert_V", QStringLiteral("Inv."));
    Marks_V = box("Marks_V", QStringLiteral("Mark"));
    marks_A = box("marks_A", QStringLiteral("Mark"));
    Invert_A = box("Invert_A", QStringLiteral("Inv."));
    // Gate and voltage boxes sit at the left and the current boxes at the right, on the same sides
    // as their axes.
    auto* boxes = new QHBoxLayout;
    for (QCheckBox* b : {Invert_Vg, Marks_Vg, Invert_V, Marks_V})
        boxes->addWidget(b);
    boxes->addStretch();
    boxes->addWidget(marks_A);
    boxes->addWidget(Invert_A);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(chart_, 1);
    layout->addLayout(boxes);
    // Each handler applies both boxes of its channel.
    for (QCheckBox* b : {Invert_V, Marks_V})
        connect(b, &QCheckBox::toggled, this, [this] { Invert_VChange(); });
    for (QCheckBox* b : {Invert_Vg, Marks_Vg})
        connect(b, &QCheckBox::toggled, this, [this] { Invert_VgChange(); });
    for (QCheckBox* b : {Invert_A, marks_A})
        connect(b, &QCheckBox::toggled, this, [this] { Invert_AChange(); });

    popup_ = new QMenu(this);
    Grafiksetup1 = popup_->addAction(QStringLiteral("Grafik setup"));
    popup_->addSeparator();
    // Alone in an exclusive QActionGroup, "100 %" stays checked once chosen; triggering it again
    // does not uncheck it.
    N1001 = popup_->addAction(QStringLiteral("100 %"));
    N1001->setCheckable(true);
    (new QActionGroup(popup_))->addAction(N1001);
    popup_->addSeparator();
    ZeigStrom = popup_->addAction(QStringLiteral("Strom"));
    ZeigStrom->setCheckable(true);
    ZeigStrom->setChecked(true);
    ZeigSpannung = popup_->addAction(QStringLiteral("Spannung"));
    ZeigSpannung->setCheckable(true);
    ZeigSpannung->setChecked(true);
    Grafiksetup1->setObjectName(QStringLiteral("Grafiksetup1"));
    N1001->setObjectName(QStringLiteral("N1001"));
    ZeigStrom->setObjectName(QStringLiteral("ZeigStrom"));
    ZeigSpannung->setObjectName(QStringLiteral("ZeigSpannung"));
    connect(Grafiksetup1, &QAction::triggered, this, [this] { Grafiksetup1Click(); });
    connect(N1001, &QAction::triggered, this, [this] { N1001Click(); });
    // The current entry switches the channel and its marker together; the voltage entry below does
    // the same for its pair.
    connect(ZeigStrom, &QAction::triggered, this, [this](bool on) {
        SetActive(ChannelA, on);
        SetActive(MPa, on);
    });
    connect(ZeigSpannung, &QAction::triggered, this, [this](bool on) {
        SetActive(ChannelV, on);
        SetActive(MPv, on);
    });
    // With CustomContextMenu the chart reports a right click in its own coordinates, mapped here
    // to the screen.
    chart_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chart_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popup_->popup(chart_->mapToGlobal(p)); });
    connect(chart_, &platform::TChart::DoubleClicked, this, [this] { Grafiksetup1Click(); });

    // Keys reach the window before its controls, and it swallows them all;
    // the popup menu is a window of its own and keeps its keys.
    installEventFilter(this);
    // Only children that exist at this point get the filter; a widget added later would keep its
    // keys.
    for (QWidget* child : findChildren<QWidget*>())
        if (child != popup_ && !popup_->isAncestorOf(child))
            child->installEventFilter(this);
    resize(DesignSize);

    // Last, because it reads the margins and gate position the code above has set.
    FormCreate();
}

TFoOriginal::~TFoOriginal() = default;

void TFoOriginal::FormCreate()
{
    // The current margins and gate position go in as defaults; QMargins takes left, top, right,
    // bottom, so the constructor's 65,10,10,10 gives RandLinks 65 and the other three 10.
    TRawViewSettings present;
    const QMargins m = chart_->Look().Margins;
    present.RandUnten = m.bottom();
    present.RandLinks = m.left();
    present.RandRechts = m.right();
    present.RandOben = m.top();
    present.PosGateachse = chart_->Axis(GateAxis).Position;
    const TRawViewSettings s = ReadRawViewSettings(present);
    platform::TChartLook look = chart_->Look();
    look.Margins = QMargins(s.RandLinks, s.RandOben, s.RandRechts, s.RandUnten);
    look.NumberFormat.DecimalSeparator = zv::DecimalSeparator();
    chart_->SetLook(look);
    auto gate = chart_->Axis(GateAxis);
    gate.Position = s.PosGateachse;
    chart_->SetAxis(GateAxis, gate);
    // All six series start empty; the first ShowShot fills them.
    for (int series : {ChannelA, ChannelV, ChannelVg, MPa, MPv, MPVg})
        chart_->Clear(series);
    chart_->setEnabled(true);
}

bool TFoOriginal::StaysOnTop() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// SetSeriesStyle replaces the whole style, so each setter reads it, changes one field and writes
// it back.
void TFoOriginal::SetActive(int series, bool active)
{
    auto s = chart_->SeriesStyle(series);
    s.Active = active;
    chart_->SetSeriesStyle(series, s);
}

void TFoOriginal::SetMarks(int series, bool marks)
{
    auto s = chart_->SeriesStyle(series);
    s.Marks = marks;
    chart_->SetSeriesStyle(series, s);
}

void TFoOriginal::SetAxisInverted(platform::TAxisId axis, bool inverted)
{
    auto a = chart_->Axis(axis);
    a.Inverted = inverted;
    chart_->SetAxis(axis, a);
}

void TFoOriginal::ShowShot(const std::shared_ptr<const TSchuss>& shot, const TRawViewLook& look)
{
    // A hidden window or a null shot leaves the chart as it is.
    if (!isVisible() || !shot)
        return;
    // Colours of the three channels, their axes, boxes and markers.
    const auto colour = [this](int series, const QColor& c) {
        auto s = chart_->SeriesStyle(series);
        s.Color = c;
        chart_->SetSeriesStyle(series, s);
    };
    const auto pointer = [this](int series, const QColor& c) {
        auto s = chart_->SeriesStyle(series);
        s.Pointer.Color = c;
        chart_->SetSeriesStyle(series, s);
    };
    const auto axisColour = [this](platform::TAxisId axis, const QColor& c) {
        auto a = chart_->Axis(axis);
        a.Color = c;
        chart_->SetAxis(axis, a);
    };
    colour(ChannelA, look.FarbeASkala);
    axisColour(platform::RightAxis, look.FarbeASkala);
    SetCaptionColor(marks_A, look.FarbeASkala);
    SetCaptionColor(Invert_A, look.FarbeASkala);
    pointer(MPa, look.FarbeASkala);
    colour(ChannelV, look.FarbeVSkala);
    axisColour(platform::LeftAxis, look.FarbeVSkala);
    SetCaptionColor(Marks_V, look.FarbeVSkala);
    SetCaptionColor(Invert_V, look.FarbeVSkala);
    pointer(MPv, look.FarbeVSkala);
    colour(ChannelVg, look.FarbeVgSkala);
    axisColour(GateAxis, look.FarbeVgSkala);
    SetCaptionColor(Marks_Vg, look.FarbeVgSkala);
    SetCaptionColor(Invert_Vg, look.FarbeVgSkala);
    pointer(MPVg, look.FarbeVgSkala);
    axisColour(platform::BottomAxis, look.FarbeTSkala);
    platform::TChartLook chartLook = chart_->Look();
    chartLook.PanelColor = look.FarbeWall;
    chartLook.BackWallColor = look.Farbescope;
    chartLook.BackWall = true;
    // Labels and marks as every number of the program.
    chartLook.NumberFormat.DecimalSeparator = zv::DecimalSeparator();
    chart_->SetLook(chartLook);

    // Channel marks are always switched off; only the markers' marks follow the boxes.
    for (int series : {ChannelA, ChannelV, ChannelVg})
        SetMarks(series, false);
    // Clearing first leaves each marker series with only this shot's point.
    for (int series : {ChannelA, ChannelV, ChannelVg, MPa, MPv, MPVg})
        chart_->Clear(series);

    const auto markFormat = [this](int series, const QString& format) {
        auto s = chart_->SeriesStyle(series);
        s.MarkFormat = format;
        chart_->SetSeriesStyle(series, s);
    };
    markFormat(MPVg, look.GateFormat);
    markFormat(MPv, look.VoltageFormat);
    markFormat(MPa, look.CurrentFormat);

    const TSchuss& s = *shot;
    if (HasMeasureMarker(s)) {
        const auto i = std::size_t(s.MeasureIndex);
        chart_->AddXY(MPVg, s.TimeData[i], s.GateData[i]);
        chart_->AddXY(MPv, s.TimeData[i], s.VoltageData[i]);
        chart_->AddXY(MPa, s.TimeData[i], s.CurrentData[i]);
    }
    // A negative point count is treated as none: Points = -1 draws 0 points.
    const std::size_t points = std::size_t(std::max(s.Points, 0));
    // One time pointer serves all three channels; the three series share the same shot.
    const auto time = Shared(shot, s.TimeData);
    chart_->SetValues(ChannelA, time, Shared(shot, s.CurrentData), points);
    chart_->SetValues(ChannelV, time, Shared(shot, s.VoltageData), points);
    chart_->SetValues(ChannelVg, time, Shared(shot, s.GateData), points);

    TakeMainAxes(look.VoltageAxis, look.CurrentAxis);
    auto gate = chart_->Axis(GateAxis);
    gate.Title = look.GateEinheit;
    // The gate axis runs from 1.1 increments below zero to 1.1 increments above the maximum:
    // GateTicks 2 and GateSkalaMax 20 give -2.2 to 22.2 in steps of 2.
    gate.Minimum = -1.1 * look.GateTicks;
    gate.Maximum = look.GateSkalaMax + 1.1 * look.GateTicks;
    gate.Increment = look.GateTicks;
    gate.LabelFormat = look.GateFormat;
    chart_->SetAxis(GateAxis, gate);
    const TTimeAxis t = TimeAxisFor(s.LastTime);
    auto bottom = chart_->Axis(platform::BottomAxis);
    bottom.Minimum = t.Minimum;
    bottom.Maximum = t.Maximum;
    bottom.Increment = t.Increment;
    chart_->SetAxis(platform::BottomAxis, bottom);

    // The channels come back whatever the menu shows; the markers follow the menu.
    for (int series : {ChannelA, ChannelV, ChannelVg})
        SetActive(series, true);
    // The flag is set only once per opening; closeEvent clears it, so the next shot after
    // reopening sets it again.
    if (!StaysOnTop()) {
        // Changing the flags hides a window; it is shown again at once.
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        show();
    }
}

// Only title, range, increment and label format are copied; side, colour, grid and position stay
// this chart's. The main chart's voltage axis lands on the left, its current axis on the right.
void TFoOriginal::TakeMainAxes(const platform::TAxisSettings& voltageAxis, const platform::TAxisSettings& currentAxis)
{
    const auto take = [this](platform::TAxisId axis, const platform::TAxisSettings& from) {
        auto a = chart_->Axis(axis);
        a.Title = from.Title;
        a.Minimum = from.Minimum;
        a.Maximum = from.Maximum;
        a.Increment = from.Increment;
        a.LabelFormat = from.LabelFormat;
        chart_->SetAxis(axis, a);
    };
    take(platform::LeftAxis, voltageAxis);
    take(platform::RightAxis, currentAxis);
}

// Each handler reads both boxes of its channel, so toggling either one applies both.
void TFoOriginal::Invert_VChange()
{
    SetAxisInverted(platform::LeftAxis, Invert_V->isChecked());
    SetMarks(MPv, Marks_V->isChecked());
}

void TFoOriginal::Invert_VgChange()
{
    SetAxisInverted(GateAxis, Invert_Vg->isChecked());
    SetMarks(MPVg, Marks_Vg->isChecked());
}

void TFoOriginal::Invert_AChange()
{
    SetAxisInverted(platform::RightAxis, Invert_A->isChecked());
    SetMarks(MPa, marks_A->isChecked());
}

// trigger() flips the check and emits triggered, so the series follow through the constructor's
// lambda as for a menu click.
void TFoOriginal::ZeigStromClick()
{
    ZeigStrom->trigger();
}

void TFoOriginal::ZeigSpannungClick()
{
    ZeigSpannung->trigger();
}

// Switches off the voltage and current channel marks and shows the whole data range again.
void TFoOriginal::N1001Click()
{
    SetMarks(ChannelV, false);
    SetMarks(ChannelA, false);
    chart_->ResetZoom();
}

void TFoOriginal::Grafiksetup1Click()
{
    // Without a function from SetChartEditor the entry and the double click do nothing.
    if (ShowChartEditor)
        ShowChartEditor(*chart_);
}

void TFoOriginal::closeEvent(QCloseEvent* event)
{
    // Dropping the on-top flag lets ShowShot set it again and show the window after it is
    // reopened.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    event->accept();
}

void TFoOriginal::OpenPopupFromKeyboard()
{
    if (popup_->isVisible())
        return;
    // If no widget has focus, or the chart itself has it, the menu opens at the plot's centre.
    const QWidget* focus = focusWidget();
    const QPoint at = focus && focus != chart_ ? focus->mapToGlobal(focus->rect().center())
                                               : chart_->mapToGlobal(chart_->PlotRect().center());
    popup_->popup(at);
    // QList::value gives null for an empty menu, which leaves no entry active.
    popup_->setActiveAction(popup_->actions().value(0));
}

bool TFoOriginal::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Returning true also keeps the event from the watched widget.
    case QEvent::ShortcutOverride:
        // Accepted here, so that no shortcut of another window takes the key.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        // Every key is swallowed; only these two still act: the operator
        // must be able to reach the menu and close the window without a mouse.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only an unmodified Escape closes; Shift+Escape and the like are swallowed.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
            close();
        else if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier))
            OpenPopupFromKeyboard();
        return true;
    }
    // Releases are swallowed too, so no control reacts to half a keystroke.
    case QEvent::KeyRelease: return true;
    // The menu key also comes as a context-menu request of its own.
    case QEvent::ContextMenu:
        // A context menu from the mouse goes on to the chart's custom menu request.
        if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            OpenPopupFromKeyboard();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    default: return QWidget::eventFilter(watched, event);
    }
}

// Accepting keeps any key that reaches the window's own handler from going further.
void TFoOriginal::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void UpdateRawView(TFoOriginal& view, const std::shared_ptr<const TSchuss>& shot, const TRawViewLook& look)
{
    // ShowShot checks visibility as well; this check skips building nothing more than the call.
    if (view.isVisible())
        view.ShowShot(shot, look);
}

}  // namespace gx514
