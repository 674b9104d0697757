#pragma once
// A string grid with one fixed header row and no fixed column, as the
// program's table dialogs use it: cells addressed by (column, row) with row 0
// the first row under the header, whole-row selection, no editing, and a
// double-click signal wherever the grid is double-clicked.

#include <QStringList>
#include <QTableWidget>

namespace platform {

class TAdvStringGrid : public QTableWidget {
    Q_OBJECT
    // The header texts, one per column; language files set them through
    // "<name>.ColumnHeaders.Strings".
    Q_PROPERTY(QStringList ColumnHeaders READ ColumnHeaders WRITE SetColumnHeaders)

public:
    explicit TAdvStringGrid(QWidget* parent = nullptr);

    QStringList ColumnHeaders() const;
    // Texts beyond the column count are dropped; missing ones leave the header empty.
    void SetColumnHeaders(const QStringList& headers);

    // Empty for a cell outside the grid or never written.
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);

    void SetColumnWidths(const QList<int>& widths);
    void SetRowHeight(int height);

signals:
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace platform
