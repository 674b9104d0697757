#pragma once
// What the main window's panels share to build their groups: a caption and
// its field in one row, and spin edits made from their rows of SpinEdits.

#include "tracer/core/MainSettings.h"

#include <QString>

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

class QDoubleSpinBox;
class QVBoxLayout;
class QWidget;

namespace gx514 {

// Label and field in one row of a group.
void AddRow(QVBoxLayout* layout, const QString& caption, QWidget* field);

// The spin edits of one panel. The edits show and read the program's decimal
// separator, whatever the system's locale.
class TSpinEditRows {
public:
    // The edit of the row named `name`, a child of `parent`, named as the row.
    QDoubleSpinBox* Add(std::string_view name, QWidget* parent);
    // The edit with its row's caption in one row of `layout`.
    void AddRow(QVBoxLayout* layout, QDoubleSpinBox* edit) const;
    // Decimals, range, step and value of every edit of the panel.
    void Apply(const std::array<TSpinRange, SpinEdits.size()>& ranges) const;

private:
    std::vector<std::pair<std::size_t, QDoubleSpinBox*>> edits_;  // place in SpinEdits, edit
};

}  // namespace gx514
