#pragma once
// The input dialog: a modal, stay-on-top dialog made anew for every text
// input, question or notice, with an optional bar-code reader on a serial
// port that fills the text input.

#include <QDialog>
#include <QPointer>
#include <QString>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace platform {
class THTMLabel;
class TComPort;
}  // namespace platform

namespace zv {

class TFoEingabe : public QDialog {
    Q_OBJECT
public:
    // Modal results.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit TFoEingabe(QWidget* parent = nullptr);
    ~TFoEingabe() override;

    // Components, owned by the widget tree. The on-screen keyboard finds the
    // two buttons by their names "OKBtn" and "ESCBtn".
    platform::THTMLabel* Label1;
    QLineEdit* StrEdit;
    QDoubleSpinBox* ValEdit;
    QListWidget* Auswahlliste;
    QLabel* Warnschild;
    QPushButton* ESCBtn;
    QPushButton* OKBtn;
    platform::TComPort* BCReader;

    bool FirstActivation = true;
    bool SecondKeyboard = false;
    double MinValue = 0;
    double MaxValue = 0;
    int Decimals = 0;
    int DialogLeft = 0;  // requested screen position; both <= 0: centred
    int DialogTop = 0;
    QString UnitText;
    QString ScannerPort;  // empty: no bar-code reader
    QString ScanBuffer;   // received from the reader and not yet used

    // The number edit's display format as made by ApplyNumberFormat.
    QString ValEditDisplayFormat() const { return valDisplayFormat_; }
    void ApplyNumberFormat();

    // True once the work of the first showing (focus, selection, reader) is done.
    bool InputPrepared() const { return inputPrepared_; }

    void FormCreate();
    // Lays the dialog out; only the first call does anything.
    void FormActivate();
    // Keyboard, focus, selection and bar-code reader: done once, right after the
    // dialog is first shown, never again while it repaints.
    void FormPaint();
    void FormClose();
    void ValEditChange();
    void AuswahllisteDblClick();
    void BCReaderRxChar(int count);

    void done(int result) override;
    void reject() override;
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OpenReader();
    void KeepOnScreen();

    QString valDisplayFormat_;
    bool inputPrepared_ = false;
    bool closed_ = false;
};

// The input dialog that is open now (from its first activation until it
// closes), or null.
extern QPointer<TFoEingabe> ActiveInputDialog;

// The dialogs of InputString, AskYesNo and ShowNotice (applib/ZVLIB_Msg.h,
// handed in by applib/forms/LibraryWindows.h).
bool InputStringDialog(const QString& prompt, QString& value, int left, int top, const QString& scannerPort);
bool AskYesNoDialog(const QString& question);
void ShowNoticeDialog(const QString& text);

}  // namespace zv
