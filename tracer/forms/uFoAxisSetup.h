#pragma once
// The axis dialog "Achsenskalen einstellen": the operator's limits of the
// current and the voltage axis, each field with the decimals its limit is
// stored with. OK is refused, with a message, while the limits as stored
// could not scale an axis.

#include "platform/widgets/SpinEdit.h"
#include "tracer/core/AxisScaling.h"

#include <QDialog>

#include <optional>

namespace gx514 {

class TFoAxisSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFoAxisSetup(QWidget* parent = nullptr);

    // Opens the dialog modally on `limits` for the axis the operator clicked,
    // 'I' the current axis, 'U' the voltage axis, with that axis' maximum to
    // type into, beside `mouse` (screen pixels) and on the screen. The
    // limits on OK; nothing when cancelled.
    std::optional<TUserLimits> RunAt(char axis, QPoint mouse, const TUserLimits& limits);

    void SetLimits(const TUserLimits& limits);
    TUserLimits Limits() const;

    void accept() override;

private:
    // The dialog's outer size with its frame, also before its first show
    // (it is placed by it).
    QSize PlacedSize();

    platform::TSpinEdit *EditUMax, *EditUmin, *EditUTicks, *editimax, *EditImin, *editIticks;
};

}  // namespace gx514
