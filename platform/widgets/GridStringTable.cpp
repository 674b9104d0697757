/*
 * Wraps QTableWidget as a read-only string grid that selects one whole row at a time and has no
 * row header. Cells are addressed column first and row second. An item is created only when a cell
 * is first written, and reading a cell without one gives an empty string.
 */
#include "platform/widgets/GridStringTable.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace platform {

TAdvStringGrid::TAdvStringGrid(QWidget* parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
}

QStringList TAdvStringGrid::ColumnHeaders() const
{
    QStringList headers;
    for (int c = 0; c < columnCount(); ++c) {
        const QTableWidgetItem* item = horizontalHeaderItem(c);
        // A column with no header item still adds an empty string, so the list always has one
        // entry per column.
        headers << (item ? item->text() : QString());
    }
    return headers;
}

void TAdvStringGrid::SetColumnHeaders(const QStringList& headers)
{
    // Each column gets a new header item. Columns beyond the list get empty text, and extra
    // headers are ignored.
    for (int c = 0; c < columnCount(); ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem(headers.value(c)));
}

QString TAdvStringGrid::Cell(int column, int row) const
{
    // QTableWidget takes the row first, hence the swapped order.
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

void TAdvStringGrid::SetCell(int column, int row, const QString& text)
{
    // Writes outside the grid are ignored rather than growing it.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    if (QTableWidgetItem* it = item(row, column))
        it->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

void TAdvStringGrid::SetColumnWidths(const QList<int>& widths)
{
    for (int c = 0; c < widths.size() && c < columnCount(); ++c)
        setColumnWidth(c, widths[c]);
}

void TAdvStringGrid::SetRowHeight(int height)
{
    // Lowering the minimum to 1 lets small heights take effect instead of being held at the
    // header's minimum section size.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
}

void TAdvStringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // DblClick follows the base handling on every double click, whether or not a cell was hit.
    QTableWidget::mouseDoubleClickEvent(event);
    emit DblClick();
}

}  // namespace platform
