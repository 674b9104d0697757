#include "platform/ThreadedTimer.h"

#include <QTimer>
#include <QtGlobal>

#include <exception>
#include <mutex>

namespace platform {

namespace {

std::mutex sinkMutex;
std::function<void(const QString&)> errorSink;

void ReportTimerError(const QString& message)
{
    std::function<void(const QString&)> sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = errorSink;
    }
    if (sink)
        sink(message);
    else
        qWarning("Exception in timer handler: %s", qUtf8Printable(message));
}

}  // namespace

void SetTimerErrorSink(std::function<void(const QString&)> sink)
{
    std::lock_guard lock(sinkMutex);
    errorSink = std::move(sink);
}

TThreadedTimer::TThreadedTimer(QObject* parent)
    : QObject(parent), qtimer_(new QTimer(this)), alive_(std::make_shared<bool>(true))
{
    qtimer_->setSingleShot(true);
    qtimer_->setTimerType(Qt::PreciseTimer);
    connect(qtimer_, &QTimer::timeout, this, &TThreadedTimer::Fire);
}

TThreadedTimer::~TThreadedTimer()
{
    *alive_ = false;
    virtualTick_.Cancel();
}

void TThreadedTimer::SetInterval(int ms)
{
    if (ms == interval_)
        return;
    interval_ = ms;
    if (enabled_ && !inHandler_) {
        Disarm();
        Arm();
    }
}

int TThreadedTimer::Interval() const
{
    return interval_;
}

void TThreadedTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (!enabled)
        Disarm();
    else if (!inHandler_)
        Arm();
    // Enabled inside the handler: armed when the handler returns.
}

bool TThreadedTimer::Enabled() const
{
    return enabled_;
}

void TThreadedTimer::Arm()
{
    if (interval_ <= 0)
        return;
    if (auto* virtualClock = dynamic_cast<VirtualClock*>(&CurrentClock())) {
        const std::int64_t due = virtualClock->NowMicroseconds() + std::int64_t(interval_) * 1000;
        std::weak_ptr<bool> alive = alive_;
        virtualTick_ = virtualClock->CallAt(due, [this, alive] {
            const auto token = alive.lock();
            if (token && *token)
                Fire();
        });
    } else {
        qtimer_->start(interval_);
    }
}

void TThreadedTimer::Disarm()
{
    qtimer_->stop();
    virtualTick_.Cancel();
}

void TThreadedTimer::Fire()
{
    if (!enabled_ || inHandler_)
        return;
    const std::function<void()> handler = OnTimer;  // the handler may replace OnTimer or delete us
    const std::shared_ptr<bool> alive = alive_;
    inHandler_ = true;
    if (handler) {
        try {
            handler();
        } catch (const std::exception& e) {
            ReportTimerError(QString::fromUtf8(e.what()));
        } catch (...) {
            ReportTimerError(QStringLiteral("unknown exception"));
        }
    }
    if (!*alive)
        return;
    inHandler_ = false;
    if (enabled_)
        Arm();
}

}  // namespace platform
