/*
 * Builds a modal dialog that edits a chart's series styles and the ranges of its visible axes. The
 * constructor reads the current values from the chart into one row of widgets per series and per
 * visible axis. Colour buttons store the picked colour in their row, and axis spin boxes flag
 * their row as edited. On OK, the edited axes are validated first, then every series style goes
 * through the apply callback and the edited axes are written back with SetAxis.
 */
#include "tracer/forms/uChartEditor.h"

#include "applib/ZVLIB_Msg.h"
#include "tracer/core/AxisScaling.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace gx514 {

namespace {

void ShowColor(QPushButton* button, const QColor& color)
{
    // QColor::name() gives "#rrggbb", so the button's background shows the colour itself.
    button->setStyleSheet(QStringLiteral("background-color: %1").arg(color.name()));
}

QString AxisName(const platform::TAxisSettings& a)
{
    QString side;
    switch (a.Side) {
    case platform::TAxisSide::Left: side = QStringLiteral("Links"); break;
    case platform::TAxisSide::Right: side = QStringLiteral("Rechts"); break;
    case platform::TAxisSide::Bottom: side = QStringLiteral("Unten"); break;
    case platform::TAxisSide::Top: side = QStringLiteral("Oben"); break;
    }
    // For example, a left axis titled "Strom" is labelled "Links (Strom)", and an untitled one
    // just "Links".
    return a.Title.isEmpty() ? side : side + QStringLiteral(" (") + a.Title + QLatin1Char(')');
}

QDoubleSpinBox* AxisEdit(double value, QWidget* parent)
{
    auto* e = new QDoubleSpinBox(parent);
    // Wide enough for the time axis in milliseconds and the current axis in amperes.
    e->setDecimals(6);
    // setValue clamps to the range, so the range is set before the value.
    e->setRange(-1e12, 1e12);
    e->setValue(value);
    return e;
}

}  // namespace

TChartEditor::TChartEditor(platform::TChart& chart, QWidget* parent, TApplySeriesStyle apply)
    : QDialog(parent), chart_(chart), apply_(std::move(apply))
{
    // With no callback given, styles are written straight to the chart. The lambda captures this,
    // so it is only valid while the dialog exists.
    if (!apply_)
        apply_ = [this](int series, const platform::TSeriesStyle& style) { chart_.SetSeriesStyle(series, style); };
    setObjectName(QStringLiteral("ChartEditor"));
    setWindowTitle(QStringLiteral("Grafik Setup"));
    auto* main = new QVBoxLayout(this);

    auto* seriesBox = new QGroupBox(QStringLiteral("Serien"), this);
    auto* seriesScroll = new QScrollArea(seriesBox);
    seriesScroll->setWidgetResizable(true);
    auto* seriesPane = new QWidget(seriesScroll);
    auto* seriesGrid = new QGridLayout(seriesPane);
    SeriesRows.reserve(std::size_t(chart.SeriesCount()));
    for (int i = 0; i < chart.SeriesCount(); ++i) {
        const platform::TSeriesStyle& s = chart.SeriesStyle(i);
        TSeriesRow row{new QCheckBox(seriesPane), new QLineEdit(s.Title, seriesPane), new QPushButton(seriesPane),
                       s.Color};
        row.Visible->setChecked(s.Active);
        ShowColor(row.Color, s.Color);
        row.Color->setFixedWidth(40);
        seriesGrid->addWidget(row.Visible, i, 0);
        seriesGrid->addWidget(row.Title, i, 1);
        seriesGrid->addWidget(row.Color, i, 2);
        // The row's index is captured, not a reference to the row, because the row is copied into
        // SeriesRows and the vector may reallocate.
        const std::size_t index = SeriesRows.size();
        connect(row.Color, &QPushButton::clicked, this, [this, index] { PickColor(index); });
        SeriesRows.push_back(row);
    }
    seriesScroll->setWidget(seriesPane);
    (new QVBoxLayout(seriesBox))->addWidget(seriesScroll);
    main->addWidget(seriesBox, 1);

    auto* axisBox = new QGroupBox(QStringLiteral("Achsen"), this);
    auto* axisGrid = new QGridLayout(axisBox);
    axisGrid->addWidget(new QLabel(QStringLiteral("Minimum"), axisBox), 0, 1);
    axisGrid->addWidget(new QLabel(QStringLiteral("Maximum"), axisBox), 0, 2);
    axisGrid->addWidget(new QLabel(QStringLiteral("Teilung"), axisBox), 0, 3);
    for (platform::TAxisId a = 0; a < chart.AxisCount(); ++a) {
        const platform::TAxisSettings& s = chart.Axis(a);
        // Hidden axes get no row, so row positions differ from axis ids and each row keeps its own
        // Axis id.
        if (!s.Visible)
            continue;
        TAxisRow row{a, AxisEdit(s.Minimum, axisBox), AxisEdit(s.Maximum, axisBox), AxisEdit(s.Increment, axisBox)};
        const int line = int(AxisRows.size()) + 1;
        axisGrid->addWidget(new QLabel(AxisName(s), axisBox), line, 0);
        axisGrid->addWidget(row.Minimum, line, 1);
        axisGrid->addWidget(row.Maximum, line, 2);
        axisGrid->addWidget(row.Increment, line, 3);
        const std::size_t index = AxisRows.size();
        // These connections are made after setValue, so filling in the initial values does not
        // mark the row as edited.
        for (QDoubleSpinBox* e : {row.Minimum, row.Maximum, row.Increment})
            connect(e, &QDoubleSpinBox::valueChanged, this, [this, index] { AxisRows[index].Edited = true; });
        AxisRows.push_back(row);
    }
    main->addWidget(axisBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TChartEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TChartEditor::reject);
}

void TChartEditor::PickColor(std::size_t row)
{
    TSeriesRow& r = SeriesRows.at(row);
    // getColor returns an invalid colour when cancelled, and the previous choice is then kept.
    const QColor c = QColorDialog::getColor(r.Chosen, this, QStringLiteral("Farbe"));
    if (!c.isValid())
        return;
    r.Chosen = c;
    ShowColor(r.Color, c);
}

void TChartEditor::accept()
{
    // The spin boxes round to their decimals: an axis left alone keeps the
    // chart's exact values, and only what was edited must be able to scale.
    for (const TAxisRow& r : AxisRows) {
        if (!r.Edited)
            continue;
        // Every edited row is checked before anything is applied, so one refused range leaves the
        // chart untouched and the dialog open.
        const QString refused = CheckAxisRange(r.Minimum->value(), r.Maximum->value(), r.Increment->value());
        if (!refused.isEmpty()) {
            zv::ShowError(refused);
            return;
        }
    }
    for (std::size_t i = 0; i < SeriesRows.size(); ++i) {
        const TSeriesRow& r = SeriesRows[i];
        // Starting from the chart's current style keeps any fields this dialog does not show.
        platform::TSeriesStyle s = chart_.SeriesStyle(int(i));
        s.Active = r.Visible->isChecked();
        s.Title = r.Title->text();
        s.Color = r.Chosen;
        // Every series is applied, including ones the user did not change.
        apply_(int(i), s);
    }
    for (const TAxisRow& r : AxisRows) {
        if (!r.Edited)
            continue;
        platform::TAxisSettings a = chart_.Axis(r.Axis);
        a.Minimum = r.Minimum->value();
        a.Maximum = r.Maximum->value();
        a.Increment = r.Increment->value();
        chart_.SetAxis(r.Axis, a);
    }
    // The dialog closes as accepted only after all changes are applied.
    QDialog::accept();
}

void ShowChartEditor(platform::TChart& chart, QWidget* parent, TApplySeriesStyle apply)
{
    // exec blocks until the dialog closes. Its result is unused because accept has already applied
    // the changes.
    TChartEditor editor(chart, parent, std::move(apply));
    editor.exec();
}

}  // namespace gx514
