#pragma once
// A decimal spin edit that shows and reads its numbers with a decimal
// separator the owner chooses, never with the system's locale: the program
// has one separator for everything the operator reads and types (curve
// files, read-outs, axis labels), and its edits follow it.
//
// Shown: the value fixed to decimals() places, no grouping. Read: digits
// with at most one separator; the system's "." is taken as the separator as
// well, so a key pad's point types a decimal too. A sign only in front.

#include <QDoubleSpinBox>

namespace platform {

class TSpinEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QChar decimalSeparator, QWidget* parent = nullptr);

    QChar DecimalSeparator() const { return separator_; }
    // Shows the present value with the new separator at once.
    void SetDecimalSeparator(QChar separator);

    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;

private:
    // The number without prefix and suffix, "." for its separator; empty
    // when the text is no number of this edit's form.
    QString Normalised(const QString& text, bool& intermediate) const;

    QChar separator_;
};

}  // namespace platform
