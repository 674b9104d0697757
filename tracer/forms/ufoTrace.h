#pragma once
// The store dialog: number and title of the curve the working characteristic
// is stored as.

#include "tracer/forms/CurveCommands.h"

#include <QDialog>
#include <QPoint>

#include <optional>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace gx514 {

class TFoTrace : public QDialog {
    Q_OBJECT
public:
    explicit TFoTrace(QWidget* parent = nullptr);

    // Offers `proposal` with its top-left corner 20 pixels left of and above
    // `mouse`, modally. The number and title on OK; nothing otherwise.
    std::optional<TStoreRequest> Ask(const TStoreRequest& proposal, const TCurveSet& storedCurves, QPoint mouse);

    void SetRequest(const TStoreRequest& request, const TCurveSet& storedCurves);
    TStoreRequest Request() const;

private:
    void edittracenrChange();

    QSpinBox* edittracenr;
    QLineEdit* edittracename;
    QLabel* Label1;
    TCurveSet stored_;
};

}  // namespace gx514
