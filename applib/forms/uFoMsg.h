#pragma once
// The message window: one borderless, non-modal window for errors,
// information and system notices, hidden again by its auto-hide timer.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>

class QGroupBox;
class QLabel;

namespace platform {
class TGradientHeaderPanel;
class TThreadedTimer;
}  // namespace platform

namespace zv {

class TFoMsg : public QWidget {
    Q_OBJECT
public:
    explicit TFoMsg(QWidget* parent = nullptr);
    ~TFoMsg() override;

    // Components, owned by the widget tree.
    QGroupBox* GB;
    platform::TGradientHeaderPanel* Cappanel;
    QLabel* Bild;
    QLabel* MsgLabel;
    platform::TThreadedTimer* Timer1;

    // Index 0: error; index 1: information and system notices.
    std::array<QPixmap, 2> ImageList;
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);

    // Places the window for a position kind (0, 1 or 2; others change nothing).
    void SetMessagePosition(int positionKind);
    void StartAutoHide();
    void StopAutoHide();
    bool AutoHideRunning() const;

    void FormCreate();
    void FormClick();
    void FormClose();
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int imageIndex_ = 0;
};

// The message window, or null before it is made.
extern QPointer<TFoMsg> FoMsg;

// Reads the message settings (display time, positions) once and routes the
// file helpers' notices to ShowNotice. The program calls it after StartUp;
// the first message does it otherwise.
void InitMsgUnit();
// The message window, made now when it does not exist yet.
TFoMsg* CreateMessageWindow();
// End of the program: frees the message window, forgets the pending system
// notice and the settings read (InitMsgUnit reads them again).
void FinalizeMsgUnit();

// The message window's side of ShowError, ShowInfo and ShowSystemNotice
// (applib/ZVLIB_Msg.h, handed in by applib/forms/LibraryWindows.h).
void ShowErrorWindow(const QString& text, int positionKind, bool keep);
void ShowInfoWindow(const QString& text, bool stayOnTop, int positionKind);
void ShowSystemNoticeWindow(const QString& text);

}  // namespace zv
