#pragma once
// Periodic timer whose period runs from the end of one handler call to the next
// call, so a slow handler never piles up ticks. The handler runs on the
// object's thread. It is created disabled with an interval of 1000 ms.
//
// With the system clock it is a single-shot QTimer re-armed after the handler
// returns; when CurrentClock() is a VirtualClock at the moment it is armed, it
// registers with that clock instead and fires when the clock is advanced.
//
// An exception escaping the handler is caught and passed to the process-wide
// error sink; the timer goes on. Disabling inside the handler stops it;
// enabling an enabled timer changes nothing. Changing the interval of an armed
// timer re-arms it with the new interval from now. An interval of 0 or less
// never fires.

#include "platform/Clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace platform {

// Where exceptions from timer handlers go; an empty function restores the
// default (qWarning).
void SetTimerErrorSink(std::function<void(const QString&)> sink);

class TThreadedTimer : public QObject {
    Q_OBJECT
public:
    explicit TThreadedTimer(QObject* parent = nullptr);
    ~TThreadedTimer() override;

    void SetInterval(int ms);
    int Interval() const;
    void SetEnabled(bool enabled);
    bool Enabled() const;

    std::function<void()> OnTimer;

private:
    void Arm();
    void Disarm();
    void Fire();

    int interval_ = 1000;
    bool enabled_ = false;
    bool inHandler_ = false;
    QTimer* qtimer_ = nullptr;  // child object, owned by Qt's parent tree
    VirtualClock::Registration virtualTick_;
    std::shared_ptr<bool> alive_;
};

}  // namespace platform
