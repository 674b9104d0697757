#include "tracer/forms/PanelRows.h"

#include "platform/widgets/SpinEdit.h"

#include "applib/ZVLIB_STR.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace gx514 {

void AddRow(QVBoxLayout* layout, const QString& caption, QWidget* field)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption));
    row->addWidget(field, 1);
    layout->addLayout(row);
}

QDoubleSpinBox* TSpinEditRows::Add(std::string_view name, QWidget* parent)
{
    const std::size_t index = SpinEditIndex(name);
    auto* e = new platform::TSpinEdit(zv::DecimalSeparator(), parent);
    e->setObjectName(QString::fromLatin1(SpinEdits[index].Name));
    edits_.emplace_back(index, e);
    return e;
}

void TSpinEditRows::AddRow(QVBoxLayout* layout, QDoubleSpinBox* edit) const
{
    const auto row = std::find_if(edits_.begin(), edits_.end(), [edit](const auto& e) { return e.second == edit; });
    if (row == edits_.end())
        throw std::invalid_argument("the spin edit was not made from a row");
    gx514::AddRow(layout, QString::fromUtf8(SpinEdits[row->first].Label), edit);
}

void TSpinEditRows::Apply(const std::array<TSpinRange, SpinEdits.size()>& ranges) const
{
    for (const auto& [index, edit] : edits_) {
        const TSpinRange& r = ranges[index];
        edit->setDecimals(SpinEdits[index].Decimals);
        edit->setRange(r.Minimum, r.Maximum);
        edit->setSingleStep(r.Step);
        edit->setValue(r.Value);
    }
}

}  // namespace gx514
