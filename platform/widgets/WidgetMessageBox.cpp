#include "platform/widgets/WidgetMessageBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

QMessageBox::Icon IconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Confirmation: return QMessageBox::Question;
    case MsgKind::Information: return QMessageBox::Information;
    case MsgKind::Plain:
    case MsgKind::NoIcon: break;
    }
    return QMessageBox::NoIcon;
}

QString CaptionOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Confirmation: return QStringLiteral("Bestätigung");
    case MsgKind::Information: return QStringLiteral("Information");
    case MsgKind::Plain:
    case MsgKind::NoIcon: break;
    }
    return QCoreApplication::applicationName();
}

// Closing the box (window close or Escape) is no answer of its own: Qt would
// report it as a click on the box's escape button (Abort), but callers must be
// able to tell it from a deliberate Abort.
class CloseWatcher : public QObject {
public:
    bool closed = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A close event also follows a button click; only one that comes
        // before any click is the operator closing the window.
        if (event->type() == QEvent::Close && !static_cast<QMessageBox*>(watched)->clickedButton()) {
            closed = true;
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            closed = true;
            static_cast<QWidget*>(watched)->close();
            return true;
        }
        return false;
    }
};

}  // namespace

MsgAnswer ShowWidgetMessageBox(MsgKind kind, const QString& text, MsgButtons buttons)
{
    QMessageBox box;
    box.setIcon(IconOf(kind));
    box.setWindowTitle(CaptionOf(kind));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (buttons == MsgButtons::AbortIgnore) {
        box.setStandardButtons(QMessageBox::Abort | QMessageBox::Ignore);
        box.setDefaultButton(QMessageBox::Abort);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    CloseWatcher watcher;
    box.installEventFilter(&watcher);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    if (watcher.closed || !clicked)
        return MsgAnswer::Closed;
    switch (box.standardButton(const_cast<QAbstractButton*>(clicked))) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Abort: return MsgAnswer::Abort;
    case QMessageBox::Ignore: return MsgAnswer::Ignore;
    default: return MsgAnswer::Closed;
    }
}

void UseWidgetMessageBoxes()
{
    SetMessageBoxWindow(ShowWidgetMessageBox);
}

}  // namespace platform
