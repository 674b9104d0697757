#include "tracer/forms/uFogx514Widgets.h"

#include "tracer/core/AxisScaling.h"
#include "tracer/core/ChartSeries.h"
#include "tracer/core/ColorValue.h"
#include "tracer/core/KeyMap.h"
#include "tracer/core/MainSettings.h"
#include "tracer/forms/CurveListPanel.h"
#include "tracer/forms/PulsePanel.h"
#include "tracer/forms/ReadoutBar.h"
#include "tracer/forms/SeriesPanel.h"
#include "tracer/forms/StatusPanel.h"

#include "platform/widgets/Chart.h"
#include "platform/widgets/VrArrow.h"
#include "platform/widgets/VrTrackBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace gx514 {

namespace {

constexpr int DebugMemoLines = 1000;

// The pause panel: a caption bar in white on red over the text.
QString PausePanelHtml()
{
    return QStringLiteral(
               "<table width=\"100%\" cellpadding=\"4\"><tr><td bgcolor=\"#ff0000\"><font color=\"#ffffff\">") +
           QString::fromUtf16(kPausePanelCaption) + QStringLiteral("</font></td></tr></table>") +
           QString::fromUtf16(kPausePanelText);
}

// The chart with its designed series, the overflow arrows and the trackers over it.
void SetupChart(TFoGX514Widgets& w, QWidget* window)
{
    w.XYChart = new platform::TChart(window);
    platform::TChart* chart = w.XYChart;
    chart->setObjectName(QStringLiteral("XYChart"));
    chart->setCursor(Qt::CrossCursor);
    chart->setMinimumSize(400, 300);
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    const auto series = DesignedSeries();
    for (int i = 0; i < ChartSeriesCount; ++i) {
        platform::TSeriesStyle s;
        s.Title = series[i].Title;
        s.Color = ColorOfValue(series[i].Color);
        if (i == WorkingSeries)
            s.Pointer = {platform::TPointerStyle::TShape::Circle, 3, 3, {}};
        chart->AddSeries(s);
    }
    platform::TAxisSettings bottom = chart->Axis(platform::BottomAxis);
    bottom.LabelAngle = 90;
    chart->SetAxis(platform::BottomAxis, bottom);

    w.OverA = new platform::TVrArrow(platform::TArrowDirection::Up, chart);
    w.OverA->setGeometry(560, 10, 41, 35);
    w.OverV = new platform::TVrArrow(platform::TArrowDirection::Right, chart);
    w.OverV->setGeometry(1150, 395, 36, 45);
    for (platform::TVrArrow* a : {w.OverA, w.OverV}) {
        a->SetColors(ColorOfValue(8421631), QColor(255, 0, 0));
        a->hide();
    }
    w.ITracker = new platform::TVrTrackBar(Qt::Vertical, chart);
    w.ITracker->setGeometry(0, 0, 31, 80);
    w.UTracker = new platform::TVrTrackBar(Qt::Horizontal, chart);
    w.UTracker->resize(77, 31);
    for (platform::TVrTrackBar* t : {w.ITracker, w.UTracker})
        t->SetRange(0, ScaleRowCount - 1);
    w.ITracker->SetGutterColor(Qt::red);
    w.UTracker->SetGutterColor(Qt::blue);
}

}  // namespace

void TFoGX514Widgets::SetupWidgets(QWidget* window, TCurveFamily& family)
{
    auto* main = new QHBoxLayout(window);

    // Left: status and read-out bar, chart, debug memo, pause panel.
    auto* left = new QVBoxLayout;
    Readouts = new TReadoutBar(window);
    Status = new TStatusPanel(*Readouts, window);
    left->addWidget(Status);
    SetupChart(*this, window);
    left->addWidget(XYChart, 1);
    Debugmemo = new QPlainTextEdit(window);
    Debugmemo->setObjectName(QStringLiteral("Debugmemo"));
    Debugmemo->setReadOnly(true);
    Debugmemo->setMaximumBlockCount(DebugMemoLines);
    Debugmemo->setMaximumHeight(150);
    Debugmemo->hide();
    left->addWidget(Debugmemo);
    Pausenpanel = new QLabel(PausePanelHtml(), XYChart);
    Pausenpanel->setObjectName(QStringLiteral("Pausenpanel"));
    Pausenpanel->setTextFormat(Qt::RichText);
    Pausenpanel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    Pausenpanel->setWordWrap(true);
    Pausenpanel->setAutoFillBackground(true);
    Pausenpanel->setFrameShape(QFrame::Box);
    Pausenpanel->setGeometry(310, 285, 541, 196);
    Pausenpanel->hide();
    main->addLayout(left, 1);

    // Right: buttons and panels, scrolled when the screen is too low for all of them.
    auto* rightPanel = new QWidget;
    auto* right = new QVBoxLayout(rightPanel);
    right->setContentsMargins(0, 0, 0, 0);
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
    Pulse = new TPulsePanel(window);
    right->addWidget(Pulse);
    Series = new TSeriesPanel(window);
    right->addWidget(Series);
    Curves = new TCurveListPanel(family, window);
    right->addWidget(Curves, 1);
    auto* rightScroll = new QScrollArea(window);
    rightScroll->setObjectName(QStringLiteral("RightPanel"));
    rightScroll->setFrameShape(QFrame::NoFrame);
    rightScroll->setFocusPolicy(Qt::NoFocus);
    rightScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rightScroll->setWidgetResizable(true);
    rightScroll->setWidget(rightPanel);
    rightScroll->setMinimumWidth(rightPanel->sizeHint().width() +
                                 rightScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    rightScroll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    main->addWidget(rightScroll);

    Chartpopup = new QMenu(window);
}

}  // namespace gx514
