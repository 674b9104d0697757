#pragma once
// The axis dialog: the operator's limits of the current and the voltage axis,
// each field with the decimals its limit is stored with. OK is refused, with
// a message, while the limits as stored could not scale an axis.

#include "AxisScaling.h"

#include <QDialog>

class QDoubleSpinBox;

namespace gx514 {

class TFoAxisSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFoAxisSetup(QWidget* parent = nullptr);

    void SetLimits(const TUserLimits& limits);
    TUserLimits Limits() const;

    QDoubleSpinBox *EditUMax, *EditUmin, *EditUTicks, *editimax, *EditImin, *editIticks;

    void accept() override;
};

}  // namespace gx514
