#pragma once
// The axis dialog "Achsenskalen einstellen": the operator's limits of the
// current and the voltage axis, each field with the decimals its limit is
// stored with. OK is refused, with a message, while the limits as stored
// could not scale an axis.

#include "platform/widgets/SpinEdit.h"
#include "tracer/core/AxisScaling.h"

#include <QDialog>

namespace gx514 {

class TFoAxisSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFoAxisSetup(QWidget* parent = nullptr);

    void SetLimits(const TUserLimits& limits);
    TUserLimits Limits() const;
    // The dialog's outer size with its frame, also before its first show
    // (the caller places it by it).
    QSize PlacedSize();

    platform::TSpinEdit *EditUMax, *EditUmin, *EditUTicks, *editimax, *EditImin, *editIticks;

    void accept() override;
};

}  // namespace gx514
