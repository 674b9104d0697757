/*
 * Provides one modal dialog for three uses: a text prompt, a yes/no question and a notice, each
 * built fresh by its helper function, which shows only the parts it needs before exec. On first
 * show, FormActivate sizes the window around the label and any visible input and places the
 * buttons. A queued FormPaint then opens the on-screen keyboard and the barcode reader port; a
 * code received on that port fills the text field and clicks OK. Every way out runs through done,
 * which runs once and, through FormClose, hides the keyboard, closes the port and clears
 * ActiveInputDialog. Without a widget application, prompts and questions return false, and notices
 * go to the log and a message box.
 */
#include "applib/forms/uFoEingabe.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/forms/ZVLIB_MsgTranslate.h"
#include "applib/forms/uFoKb.h"
#include "applib/zvlib_Logging.h"
#include "platform/MessageBox.h"
#include "platform/SerialPort.h"
#include "platform/TextFile.h"
#include "platform/widgets/HtmlLabel.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <exception>
#include <memory>

namespace zv {

QPointer<TFoEingabe> ActiveInputDialog;

namespace {

// The dialog's design: client area and the smallest window the layout may
// make (476 x 120 with the frame of a tool window, 2 px at the sides and a
// 22 px caption).
constexpr int kClientWidth = 472;
constexpr int kClientHeight = 154;
// The frame is taken off the window size: 476 minus 2 px on each side gives 472, and 120 minus the
// 22 px caption and 2 px at the bottom gives 96.
constexpr int kMinClientWidth = 476 - 4;
constexpr int kMinClientHeight = 120 - 24;
// Distance kept between the prompt or the input and the buttons.
constexpr int kButtonGap = 10;

// A pixel size rather than a point size, so the text matches the dialog's pixel geometry.
QFont ArialPx(int px)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    return f;
}

// A 16 x 16 glyph: a green check mark for OK, a red cross otherwise.
QIcon Glyph(bool ok)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (ok) {
        p.setPen(QPen(QColor(0, 140, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
    } else {
        p.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return QIcon(pm);
}

// A 48 x 64 warning triangle, the same size as Warnschild's geometry.
QPixmap WarningSign()
{
    QPixmap pm(48, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(24, 12);
    triangle.lineTo(46, 52);
    triangle.lineTo(2, 52);
    triangle.closeSubpath();
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(255, 210, 0));
    p.drawPath(triangle);
    QFont f = ArialPx(28);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(2, 20, 44, 32), Qt::AlignCenter, QStringLiteral("!"));
    return pm;
}

// Every button starts at y 113 and is 119 x 35; FormActivate later moves both buttons vertically.
QPushButton* MakeButton(QWidget* parent, const char* name, int left, const QString& caption, const QString& hint,
                        bool ok)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(left, 113, 119, 35);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(hint);
    b->setIcon(Glyph(ok));
    b->setLayoutDirection(Qt::RightToLeft);  // glyph right of the caption
    b->setAutoDefault(true);
    return b;
}

// Blanks and control characters off both ends.
QString TrimControls(const QString& text)
{
    // Every code up to 32 counts, so space, tab, CR and LF are trimmed: "\r\n Hi \t" gives "Hi".
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString CrLfToBr(const QString& text)
{
    QString out = text;
    // Only CR LF pairs become <BR>; a lone LF stays as it is.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("<BR>"));
    return out;
}

bool HaveWidgets()
{
    // Widgets need a QApplication; under a plain QCoreApplication this is false.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

int RunModal(TFoEingabe& dialog, const QString& text)
{
    // The log gets the window title and the raw text, before the dialog runs.
    WriteLog(QStringLiteral("DLG"), dialog.windowTitle() + QLatin1Char(' ') + text);
    return dialog.exec();
}

}  // namespace

TFoEingabe::TFoEingabe(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FoEingabe"));
    setModal(true);
    setFont(ArialPx(16));
    resize(kClientWidth, kClientHeight);

    Label1 = new platform::THTMLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(ArialPx(16));
    Label1->move(11, 10);

    StrEdit = new QLineEdit(this);
    StrEdit->setObjectName(QStringLiteral("StrEdit"));
    StrEdit->setGeometry(6, 51, 454, 26);
    StrEdit->setFont(ArialPx(16));

    ValEdit = new QDoubleSpinBox(this);
    ValEdit->setObjectName(QStringLiteral("ValEdit"));
    ValEdit->setGeometry(5, 50, 455, 26);
    ValEdit->setAlignment(Qt::AlignRight);
    ValEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    ValEdit->setDecimals(3);
    // There are two sections separated by ";", the second for negative values; ApplyNumberFormat
    // rebuilds both from Decimals and UnitText.
    valDisplayFormat_ = QStringLiteral(",0.000 mm;-,0.000 mm");
    // Each value change applies the current decimals, unit and range again.
    connect(ValEdit, &QDoubleSpinBox::valueChanged, this, [this] { ValEditChange(); });

    Auswahlliste = new QListWidget(this);
    Auswahlliste->setObjectName(QStringLiteral("Auswahlliste"));
    Auswahlliste->setGeometry(5, 50, 456, 51);
    connect(Auswahlliste, &QListWidget::itemDoubleClicked, this, [this] { AuswahllisteDblClick(); });

    Warnschild = new QLabel(this);
    Warnschild->setObjectName(QStringLiteral("Warnschild"));
    Warnschild->setGeometry(15, 10, 48, 64);
    Warnschild->setPixmap(WarningSign());
    Warnschild->hide();

    // ESC sits at x 213 and OK at x 340, both 119 wide, so OK ends at x 459.
    ESCBtn = MakeButton(this, "ESCBtn", 213, QStringLiteral("Abbruch"), QStringLiteral("abbrechen"), false);
    OKBtn = MakeButton(this, "OKBtn", 340, QStringLiteral("OK"), QStringLiteral("Daten übernehmen"), true);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(ESCBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });

    // COM1 is only the starting setting; OpenReader switches to ScannerPort before opening.
    BCReader = new platform::TComPort(this);
    BCReader->setObjectName(QStringLiteral("BCReader"));
    BCReader->SetPort(QStringLiteral("COM1"));
    BCReader->SetBaudRate(9600);
    BCReader->SetDataBits(QSerialPort::Data8);
    BCReader->SetParity(QSerialPort::NoParity);
    BCReader->SetStopBits(QSerialPort::OneStop);
    BCReader->SetFlowControl(QSerialPort::NoFlowControl);
    BCReader->SetDtr(false);
    BCReader->SetRts(false);

    msg::AttachFormTranslator(this);
    FormCreate();
}

// The callback is dropped before closing, so the reader no longer calls BCReaderRxChar on a dialog
// that is being destroyed.
TFoEingabe::~TFoEingabe()
{
    BCReader->OnRxChar = nullptr;
    BCReader->Close();
}

// All three inputs start hidden; a caller shows the one it needs before exec, and FormActivate and
// FormPaint decide what to do from their visibility.
void TFoEingabe::FormCreate()
{
    StrEdit->hide();
    Auswahlliste->hide();
    ValEdit->hide();
    SecondKeyboard = false;
    FirstActivation = true;
}

void TFoEingabe::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the dialog again does not repeat the layout.
    if (!FirstActivation)
        return;
    FormActivate();
    // Opening the reader may report an error, which must not happen inside the showing itself.
    QMetaObject::invokeMethod(this, &TFoEingabe::FormPaint, Qt::QueuedConnection);
}

void TFoEingabe::FormActivate()
{
    if (!FirstActivation)
        return;
    FirstActivation = false;
    ActiveInputDialog = this;
    Label1->adjustSize();
    const QRect label = Label1->geometry();

    QWidget* input = nullptr;
    // isVisibleTo asks whether the child is shown relative to the dialog, regardless of the
    // dialog's own visibility.
    if (StrEdit->isVisibleTo(this))
        input = StrEdit;
    else if (ValEdit->isVisibleTo(this))
        input = ValEdit;

    int clientWidth = width();
    int clientHeight = height();
    int contentBottom = label.y() + label.height();
    // With an input, the width becomes the wider of the label and the input plus 22, the input
    // goes 16 px below the label, and 100 px are left below the input. Example: label at y 10, 20
    // high, gives an input at y 46 ending at 72, and a height of 172.
    if (input) {
        clientWidth = std::max(label.width(), input->width()) + 22;
        input->move(input->x(), label.y() + label.height() + 16);
        clientHeight = input->y() + input->height() + 100;
        contentBottom = input->y() + input->height();
    } else if (label.width() + 10 <= clientWidth) {
        clientWidth = label.width() + 10;
        clientHeight = label.y() + label.height() + 60;
    } else {
        // A question or notice wider than the dialog widens it, as a prompt
        // does, up to the screen's width: cut, it would hide the end of a
        // file's path, the part that says which file is asked about.
        clientWidth = label.width() + 22;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            clientWidth = std::min(clientWidth, screen->geometry().width());
        clientHeight = label.y() + label.height() + 60;
    }
    // With the buttons where MakeButton put them, this is 213 + 119 + 119 + 30 = 481, which beats
    // kMinClientWidth (472).
    const int buttonsWidth = ESCBtn->x() + ESCBtn->width() + OKBtn->width() + 30;
    clientWidth = std::max({clientWidth, buttonsWidth, kMinClientWidth});
    clientHeight = std::max(clientHeight, kMinClientHeight);

    // The text input keeps its distance to the right edge.
    StrEdit->resize(StrEdit->width() + clientWidth - width(), StrEdit->height());
    // Example: growing from 472 to 481 widens StrEdit from 454 to 463.
    setFixedSize(clientWidth, clientHeight);

    int buttonTop = OKBtn->y();
    // Example, a notice with the label ending at 30: the height is max(90, 96) = 96, OK ending at
    // 148 does not fit, so buttonTop = 96 − 10 − 35 = 51; the content floor of 40 leaves it at 51.
    if (clientHeight < OKBtn->y() + OKBtn->height() + 10)
        buttonTop = clientHeight - 10 - OKBtn->height();
    // A long prompt must not disappear behind the buttons, nor the input.
    buttonTop = std::max(buttonTop, contentBottom + kButtonGap);
    OKBtn->move(OKBtn->x(), buttonTop);
    ESCBtn->move(ESCBtn->x(), buttonTop);

    // The caller's position is used when either coordinate is positive; 0, 0 centres the frame on
    // the primary screen.
    if (DialogLeft > 0 || DialogTop > 0) {
        move(DialogLeft, DialogTop);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        const QSize size = frameGeometry().size();
        move(s.width() / 2 - size.width() / 2, s.height() / 2 - size.height() / 2);
    }
    KeepOnScreen();
    update();
    raise();
    activateWindow();
}

// Clamps the frame to the primary screen. Left and top are first raised to at least 0, then right
// and bottom win: a 1300-wide frame on a 1280-wide screen ends at left −20.
void TFoEingabe::KeepOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    const QRect f = frameGeometry();
    int left = std::max(0, f.x());
    int top = std::max(0, f.y());
    // Right and bottom edges win: a dialog larger than the screen shows its buttons.
    if (left + f.width() > s.width())
        left = s.width() - f.width();
    if (top + f.height() > s.height())
        top = s.height() - f.height();
    move(left, top);
}

void TFoEingabe::FormPaint()
{
    // Runs only once, and not at all when the dialog was closed before this queued call arrived.
    if (inputPrepared_ || closed_)
        return;
    inputPrepared_ = true;
    QWidget* input = StrEdit->isVisibleTo(this)   ? static_cast<QWidget*>(StrEdit)
                     : ValEdit->isVisibleTo(this) ? static_cast<QWidget*>(ValEdit)
                                                  : nullptr;
    if (input) {
        // The keyboard's layout file may be missing; the dialog still takes typed input.
        const QRect f = frameGeometry();
        try {
            // The keyboard opens at the frame's left edge, just below its bottom.
            if (SecondKeyboard)
                ShowKeyboard2(input, f.x(), f.y() + f.height());
            else
                ShowKeyboard(input, f.x(), f.y() + f.height());
        } catch (const std::exception& e) {
            // A keyboard failure is reported, and the dialog carries on without the keyboard.
            ShowError(QString::fromUtf8(e.what()));
        }
    }
    if (StrEdit->isVisibleTo(this)) {
        StrEdit->setFocus();
        StrEdit->selectAll();
    } else if (ValEdit->isVisibleTo(this)) {
        ValEdit->setFocus();
    }
    // Stale bytes from an earlier open never join the next code.
    ScanBuffer.clear();
    OpenReader();
}

void TFoEingabe::OpenReader()
{
    // Without a scanner port the reader stays closed and has no callback.
    if (ScannerPort.isEmpty()) {
        BCReader->OnRxChar = nullptr;
        BCReader->Close();
        return;
    }
    BCReader->SetPort(ScannerPort);
    if (BCReader->Open()) {
        // The callback is attached only after a successful open.
        BCReader->OnRxChar = [this](int count) { BCReaderRxChar(count); };
        return;
    }
    // The operator can still type the code.
    BCReader->OnRxChar = nullptr;
    ShowError(msg::Tr(QStringLiteral("Barcodeleser")) + QStringLiteral(" ") + ScannerPort + QStringLiteral(": ") +
              msg::Tr(QStringLiteral("Schnittstelle kann nicht geöffnet werden")) + QStringLiteral("<BR>") +
              msg::Tr(BCReader->ErrorText()));
}

void TFoEingabe::BCReaderRxChar(int count)
{
    // Chunks are joined until a CR LF arrives: "123\r" and then "\n45" gives the code "123", and
    // "45" is dropped.
    ScanBuffer += platform::DecodeCp1252(BCReader->Read(count));
    const qsizetype end = ScanBuffer.indexOf(QStringLiteral("\r\n"));
    if (end < 0) {
        // A reader that never ends its code (wrong speed, wrong device) must not grow the buffer for ever.
        constexpr qsizetype kMaxScan = 4096;
        // Only the newest 4096 characters are kept, so a CR LF that arrives later still ends the
        // latest code.
        if (ScanBuffer.size() > kMaxScan)
            ScanBuffer = ScanBuffer.right(kMaxScan);
        return;
    }
    // The code is what came before its CR LF; anything after it belongs to no input.
    const QString code = ScanBuffer.left(end);
    ScanBuffer.clear();
    StrEdit->setText(code);
    // The scanned code stays visible for half a second before OK is clicked; closed_ is checked
    // again after the wait.
    WaitMs(500);
    if (!closed_)
        OKBtn->click();
}

void TFoEingabe::keyPressEvent(QKeyEvent* event)
{
    // Only an unmodified Escape is taken here; QDialog's own handling would call reject and so
    // close a notice.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Without a visible cancel button (a notice) Escape does nothing.
        if (ESCBtn->isVisibleTo(this) && ESCBtn->isEnabled())
            ESCBtn->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFoEingabe::done(int result)
{
    // Every way out arrives here: the buttons, accept, reject, the window's close button and a
    // double-click. closed_ lets FormClose run only once, and before QDialog::done.
    if (closed_)
        return;
    closed_ = true;
    FormClose();
    QDialog::done(result);
}

void TFoEingabe::reject()
{
    // Routed through done so that FormClose always runs.
    done(mrCancel);
}

void TFoEingabe::accept()
{
    done(mrOk);
}

void TFoEingabe::FormClose()
{
    HideKeyboard();
    BCReader->OnRxChar = nullptr;
    BCReader->Close();
    // Cleared only if it still points here, since another dialog may have become the active one
    // meanwhile.
    if (ActiveInputDialog == this)
        ActiveInputDialog = nullptr;
}

void TFoEingabe::ValEditChange()
{
    ApplyNumberFormat();
}

void TFoEingabe::ApplyNumberFormat()
{
    // With UnitText "mm": Decimals 0 gives ",0 mm;-,0 mm" and 2 gives ",0.00 mm;-,0.00 mm".
    // Outside 0 to 6 the format is cleared, while the spin box clamps, for example 8 to 6
    // decimals.
    const int d = Decimals;
    const QString u = UnitText;
    if (d == 0) {
        valDisplayFormat_ = QStringLiteral(",0 ") + u + QStringLiteral(";-,0 ") + u;
    } else if (d >= 1 && d <= 6) {
        const QString zeros(d, QLatin1Char('0'));
        valDisplayFormat_ = QStringLiteral(",0.") + zeros + QLatin1Char(' ') + u + QStringLiteral(";-,0.") + zeros +
                            QLatin1Char(' ') + u;
    } else {
        valDisplayFormat_.clear();
    }
    const QSignalBlocker quiet(ValEdit);  // the range may move the value; no second round
    ValEdit->setDecimals(std::clamp(d, 0, 6));
    ValEdit->setSuffix(u.isEmpty() ? QString() : QLatin1Char(' ') + u);
    ValEdit->setMaximum(MaxValue);
    ValEdit->setMinimum(MinValue);
}

void TFoEingabe::AuswahllisteDblClick()
{
    done(mrOk);
}

// True only when OK ends the dialog, and only then is value overwritten; without widgets it
// returns false and value is untouched.
bool InputStringDialog(const QString& prompt, QString& value, int left, int top, const QString& scannerPort)
{
    if (!HaveWidgets())
        return false;
    QCoreApplication::processEvents();
    struct KeyboardOff {
        ~KeyboardOff() { HideKeyboard(); }
    } keyboardOff;  // declared before the dialog: hidden after it is freed, also on an exception
    const auto dialog = std::make_unique<TFoEingabe>();
    dialog->DialogLeft = left;
    dialog->DialogTop = top;
    dialog->ScannerPort = scannerPort;
    dialog->setWindowTitle(msg::Tr(QStringLiteral("Eingabe")));
    dialog->OKBtn->setDefault(true);
    dialog->ESCBtn->setDefault(false);
    dialog->OKBtn->setText(msg::Tr(QStringLiteral("OK")));
    dialog->ESCBtn->setText(msg::Tr(QStringLiteral("ESC")));
    dialog->StrEdit->show();
    // CR LF becomes <BR> before trimming, so a trailing CR LF survives as <BR>.
    dialog->Label1->SetHTMLText(TrimControls(CrLfToBr(prompt)));
    dialog->StrEdit->setText(value);
    dialog->StrEdit->setFocus();
    const int result = RunModal(*dialog, prompt);
    if (result == TFoEingabe::mrOk)
        value = dialog->StrEdit->text();
    QCoreApplication::processEvents();
    return result == TFoEingabe::mrOk;
}

// Ja is mrOk and returns true; Nein, Escape or closing the window returns false. No input is
// shown, so the layout fits the label alone.
bool AskYesNoDialog(const QString& question)
{
    if (!HaveWidgets())
        return false;
    QCoreApplication::processEvents();
    const auto dialog = std::make_unique<TFoEingabe>();
    dialog->setWindowTitle(msg::Tr(QStringLiteral("Frage")));
    dialog->OKBtn->setDefault(true);
    dialog->ESCBtn->setDefault(false);
    dialog->OKBtn->setText(msg::Tr(QStringLiteral("&Ja")));
    dialog->ESCBtn->setText(msg::Tr(QStringLiteral("&Nein")));
    dialog->Label1->SetHTMLText(CrLfToBr(question));
    dialog->OKBtn->setFocus();
    const int result = RunModal(*dialog, question);
    QCoreApplication::processEvents();
    return result == TFoEingabe::mrOk;
}

void ShowNoticeDialog(const QString& text)
{
    if (!HaveWidgets()) {
        QString plain = text;
        // <BR> is turned into line breaks, in any case, only for the message box; the log keeps
        // the text as given.
        plain.replace(QStringLiteral("<BR>"), QStringLiteral("\n"), Qt::CaseInsensitive);
        WriteLog(QStringLiteral("DLG"), msg::Tr(QStringLiteral("Hinweis")) + QLatin1Char(' ') + text);
        platform::ShowMessageBox(platform::MsgKind::Information, plain);
        return;
    }
    const auto dialog = std::make_unique<TFoEingabe>();
    dialog->setWindowTitle(msg::Tr(QStringLiteral("Hinweis")));
    // With the cancel button hidden, Escape does nothing, but the window's close button still ends
    // the dialog through reject.
    dialog->ESCBtn->hide();
    dialog->OKBtn->setDefault(true);
    dialog->OKBtn->setText(msg::Tr(QStringLiteral("&Weiter")));
    dialog->Label1->SetHTMLText(CrLfToBr(text));
    dialog->OKBtn->setFocus();
    RunModal(*dialog, text);
    QCoreApplication::processEvents();
}

}  // namespace zv
