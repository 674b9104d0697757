#pragma once
// The read-out bar above the characteristic chart: the cursor switch and
// the current and voltage under the cursor, then, after a field the window
// places in the middle, the operating point of the last shot (current,
// voltage, gate voltage). Each field is as wide as the widest value its
// scale rows can show, so the bar does not shift while values change.

#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLineEdit;

namespace gx514 {

struct TAxesLayout;
struct TReadoutFormat;
struct TScaleTables;
struct TShotResult;

class TReadoutBar : public QWidget {
    Q_OBJECT
public:
    explicit TReadoutBar(QWidget* parent = nullptr);

    // `middle` between the cursor and the operating point, taking the room left.
    void PlaceInMiddle(QWidget* middle);
    // The fields as wide as the widest value of the tables' rows.
    void FitTo(const TScaleTables& tables);

    bool CursorOn() const;
    void SetCursorOn(bool on);
    // The shot's point under the cursor, in the axes' formats.
    void ShowCursor(const TAxesLayout& axes, double current, double voltage);
    void ShowOperatingPoint(const TAxesLayout& axes, const TShotResult& shot);

signals:
    void CursorToggled(bool on);

private:
    void SetReadout(QLineEdit* field, const TReadoutFormat& format, double value) const;

    QHBoxLayout* layout_ = nullptr;
    int middleAt_ = 0;  // the layout's place for the middle field
    QCheckBox* usecursor = nullptr;
    QLineEdit *Stromcursor = nullptr, *Spannungcursor = nullptr, *StromKPunkt = nullptr, *SpannungKPunkt = nullptr,
              *GatespannungKpunkt = nullptr;
};

}  // namespace gx514
