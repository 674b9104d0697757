#include "applib/forms/uFoMsg.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_FIL.h"
#include "applib/ZVLIB_INI.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLIB_STR.h"
#include "applib/forms/ZVLIB_MsgTranslate.h"
#include "applib/forms/uFoEingabe.h"
#include "applib/zvlib_Logging.h"
#include "platform/ThreadedTimer.h"
#include "platform/widgets/GradientHeader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>

namespace zv {

QPointer<TFoMsg> FoMsg;

namespace {

// State of the message unit: read once per run, kept until FinalizeMsgUnit.
struct MsgUnit {
    bool loaded = false;
    int displayTime = 2000;
    int x = 0, y = 0, x1 = 0, x2 = 0;
    QString pendingNotice;
};

MsgUnit& Unit()
{
    static MsgUnit unit;
    return unit;
}

void LoadSettings()
{
    MsgUnit& u = Unit();
    if (u.loaded)
        return;
    u.loaded = true;
    const QString section = QStringLiteral("PROGRAMM");
    u.displayTime = ReadSettingInt(section, QStringLiteral("Fehlermeldezeit"), 2000);
    u.x = ReadSettingInt(section, QStringLiteral("FehlerAnzeige_X"), 0);
    u.y = ReadSettingInt(section, QStringLiteral("FehlerAnzeige_Y"), 0);
    u.x1 = ReadSettingInt(section, QStringLiteral("FehlerAnzeige_X1"), 0);
    u.x2 = ReadSettingInt(section, QStringLiteral("FehlerAnzeige_X2"), 0);
}

const QColor kCream(255, 251, 240);

QFont ArialPx(int px)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    return f;
}

QPixmap DrawSign(QColor disc, const QString& sign)
{
    QPixmap pm(48, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(disc.darker(140), 2));
    p.setBrush(disc);
    p.drawEllipse(QRectF(2, 10, 44, 44));
    QFont f = ArialPx(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 10, 44, 44), Qt::AlignCenter, sign);
    return pm;
}

enum class Kind { Error, Info, SystemNotice };

struct KindLook {
    int image;
    QColor gradientStart;
    QColor gradientEnd;
    const char* caption;
    QColor text;
    const char* category;
};

KindLook LookOf(Kind kind)
{
    switch (kind) {
    case Kind::Error:
        return {0, QColor(255, 128, 128), QColor(255, 0, 0), " F e h l e r ", QColor(255, 0, 0), "ErrInfo"};
    case Kind::Info: return {1, QColor(0, 255, 128), QColor(0, 255, 0), " H i n w e i s ", QColor(0, 0, 0), "Info"};
    case Kind::SystemNotice: break;
    }
    return {1, QColor(255, 255, 255), QColor(0, 255, 255), " S Y S T E M - H i n w e i s ", QColor(0, 0, 0), "SysInfo"};
}

bool HaveWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Puts the message window in the top layer; true when it was not there yet.
bool JoinTopLayer(TFoMsg& w)
{
    if (w.windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return false;
    // Changing the flags takes the window down; it comes back in place.
    const QPoint at = w.pos();
    w.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    w.move(at);
    return true;
}

// Under a window manager a message in the ordinary layer opened behind a
// window of the program that stays on top (the raw-waveform window while it
// shows a shot) and hid again unread. It joins the top layer while a window
// of the program is there, and stands by the window the operator works in:
// a window manager keeps a window above the one it is transient for. A
// modal question stays above it: the message never stands by a question.
void StandAboveProgramWindows(TFoMsg& w)
{
    bool onTop = false;
    for (const QWidget* t : QApplication::topLevelWidgets())
        onTop = onTop || (t != &w && t->isVisible() && t->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    if (onTop)
        JoinTopLayer(w);
    QWidget* active = QApplication::activeWindow();
    if (w.isVisible() || !active || active == &w || active == QApplication::activeModalWidget())
        return;
    w.createWinId();
    if (QWindow* handle = w.windowHandle())
        handle->setTransientParent(active->windowHandle());
}

// Look, text, showing and log of every message.
void Present(TFoMsg& w, Kind kind, const QString& text)
{
    const KindLook look = LookOf(kind);
    w.SetImageIndex(look.image);
    w.Cappanel->SetGradient(look.gradientStart, look.gradientEnd);
    w.Cappanel->SetCaption(msg::Tr(QString::fromLatin1(look.caption)));

    const QString shown = ReplaceAllText(text, QStringLiteral("<BR>"), QStringLiteral("\r\n"));
    QPalette pal = w.MsgLabel->palette();
    pal.setColor(QPalette::WindowText, look.text);
    w.MsgLabel->setPalette(pal);
    w.MsgLabel->setText(shown);
    w.MsgLabel->repaint();

    StandAboveProgramWindows(w);
    if (!w.isVisible())
        w.show();
    w.raise();
    if (kind == Kind::Error)
        QCoreApplication::processEvents();  // `w` is not used after this
    // A modal dialog must never end up behind a message.
    if (ActiveInputDialog)
        ActiveInputDialog->raise();
    WriteLog(QString::fromLatin1(look.category), shown);
    QCoreApplication::processEvents();
}

// Without a widget application (console tools) the text goes to the log and stderr.
bool ConsoleOnly(Kind kind, const QString& text)
{
    if (HaveWidgets())
        return false;
    const QString shown = ReplaceAllText(text, QStringLiteral("<BR>"), QStringLiteral("\r\n"));
    WriteLog(QString::fromLatin1(LookOf(kind).category), shown);
    std::fprintf(stderr, "%s\n", shown.toLocal8Bit().constData());
    return true;
}

}  // namespace

TFoMsg::TFoMsg(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FoMsg"));
    // The operator keeps typing where he was; the message only informs.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(731, 183);
    setFont(ArialPx(13));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kCream);
    setPalette(pal);

    GB = new QGroupBox(this);
    GB->setObjectName(QStringLiteral("GB"));
    GB->setFont(ArialPx(13));
    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(4, 4, 4, 4);  // the form's border width
    formLayout->addWidget(GB);

    Cappanel = new platform::TGradientHeaderPanel(GB);
    Cappanel->setObjectName(QStringLiteral("Cappanel"));
    Cappanel->setFixedHeight(33);
    Cappanel->SetGradientSteps(15);
    Cappanel->SetGradient(Qt::white, QColor(0, 255, 255));
    Cappanel->CaptionLabel()->setFont(ArialPx(19));
    Cappanel->SetCaption(QStringLiteral("F e h l e r"));

    Bild = new QLabel(GB);
    Bild->setObjectName(QStringLiteral("Bild"));
    Bild->setFixedSize(106, 130);
    Bild->setAlignment(Qt::AlignCenter);

    MsgLabel = new QLabel(GB);
    MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
    MsgLabel->setTextFormat(Qt::PlainText);
    MsgLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    MsgLabel->setAlignment(Qt::AlignCenter);
    MsgLabel->setWordWrap(true);
    MsgLabel->setFont(ArialPx(21));
    MsgLabel->setAutoFillBackground(true);
    QPalette labelPal = MsgLabel->palette();
    labelPal.setColor(QPalette::Window, kCream);
    MsgLabel->setPalette(labelPal);

    auto* gbLayout = new QVBoxLayout(GB);
    gbLayout->setContentsMargins(0, 0, 0, 0);
    gbLayout->setSpacing(0);
    gbLayout->addWidget(Cappanel);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Bild, 0, Qt::AlignTop);
    row->addWidget(MsgLabel, 1);
    gbLayout->addLayout(row, 1);

    ImageList[0] = DrawSign(QColor(220, 30, 30), QStringLiteral("!"));
    ImageList[1] = DrawSign(QColor(30, 90, 200), QStringLiteral("i"));
    SetImageIndex(0);

    Timer1 = new platform::TThreadedTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetEnabled(false);

    msg::AttachFormTranslator(this);
    FormCreate();
}

TFoMsg::~TFoMsg() = default;

void TFoMsg::SetImageIndex(int index)
{
    if (index < 0 || index >= int(ImageList.size()))
        return;
    imageIndex_ = index;
    Bild->setPixmap(ImageList[std::size_t(index)]);
}

void TFoMsg::FormCreate()
{
    SetMessagePosition(0);
}

void TFoMsg::SetMessagePosition(int positionKind)
{
    LoadSettings();
    const MsgUnit& u = Unit();
    switch (positionKind) {
    case 0:
        if (u.x != 0 || u.y != 0) {
            move(u.x != 0 ? u.x : x(), u.y != 0 ? u.y : y());
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->geometry();
            const QSize size = frameGeometry().size();
            move(s.width() / 2 - size.width() / 2, s.height() / 2 - size.height() / 2);
        }
        break;
    case 1: move(u.x1, y()); break;
    case 2: move(u.x2, y()); break;
    default: break;
    }
}

void TFoMsg::StartAutoHide()
{
    LoadSettings();
    Timer1->SetEnabled(false);
    Timer1->OnTimer = [this] { Timer1Timer(); };
    // The timer does not run at an interval of 0; its shortest period hides at the next tick.
    Timer1->SetInterval(std::max(1, Unit().displayTime));
    Timer1->SetEnabled(true);
}

void TFoMsg::StopAutoHide()
{
    Timer1->OnTimer = nullptr;
    Timer1->SetEnabled(false);
}

bool TFoMsg::AutoHideRunning() const
{
    return Timer1->Enabled();
}

void TFoMsg::Timer1Timer()
{
    Timer1->SetEnabled(false);
    if (ProgramTerminating) {
        close();
        return;
    }
    if (isVisible())
        hide();
    const QString notice = Unit().pendingNotice;
    if (!notice.isEmpty())
        ShowSystemNotice(notice);
}

void TFoMsg::FormClick()
{
    hide();
}

void TFoMsg::FormClose()
{
    StopAutoHide();
}

void TFoMsg::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TFoMsg::mousePressEvent(QMouseEvent* event)
{
    // The header, picture and text pass their clicks on, so a click anywhere dismisses the message.
    if (event->button() == Qt::LeftButton) {
        FormClick();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

TFoMsg* CreateMessageWindow()
{
    LoadSettings();
    if (!FoMsg && HaveWidgets()) {
        FoMsg = new TFoMsg();
        // Freed with the application when the program runs its event loop to the end.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, FoMsg.data(), &QObject::deleteLater);
    }
    return FoMsg.data();
}

void ShowErrorWindow(const QString& text, int positionKind, bool keep)
{
    if (ProgramTerminating || ConsoleOnly(Kind::Error, text))
        return;
    TFoMsg* w = CreateMessageWindow();
    w->SetMessagePosition(positionKind);
    w->StopAutoHide();
    Present(*w, Kind::Error, text);
    if (!keep && FoMsg)
        FoMsg->StartAutoHide();
}

void ShowInfoWindow(const QString& text, bool stayOnTop, int positionKind)
{
    if (ProgramTerminating || ConsoleOnly(Kind::Info, text))
        return;
    TFoMsg* w = CreateMessageWindow();
    w->SetMessagePosition(positionKind);
    w->StopAutoHide();
    Present(*w, Kind::Info, text);
    if (!FoMsg)
        return;
    if (stayOnTop) {
        if (JoinTopLayer(*FoMsg))
            FoMsg->show();
    } else {
        FoMsg->StartAutoHide();
    }
}

void ShowSystemNoticeWindow(const QString& text)
{
    if (ProgramTerminating)
        return;
    Unit().pendingNotice = text;
    if (ConsoleOnly(Kind::SystemNotice, text))
        return;
    TFoMsg* w = CreateMessageWindow();
    w->StopAutoHide();
    Present(*w, Kind::SystemNotice, text);
}

void InitMsgUnit()
{
    LoadSettings();
    SetFileNoticeFunction([](const QString& text) { ShowNotice(text); });
}

void FinalizeMsgUnit()
{
    delete FoMsg.data();
    FoMsg = nullptr;
    Unit() = MsgUnit{};
    SetFileNoticeFunction({});
}

}  // namespace zv
