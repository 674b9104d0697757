#include "applib/zvlib_Logging.h"

#include "applib/ZVInit.h"
#include "applib/ZVLIB_Msg.h"
#include "applib/ZVLIB_STR.h"
#include "applib/ZVLib_Translator.h"
#include "platform/MemIniFile.h"
#include "platform/TextFile.h"
#include "platform/ThreadedTimer.h"
#include "platform/WallClock.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <stdexcept>

namespace zv {

namespace {

std::unique_ptr<TZVLogFile> TheLog;
bool FlushAllowed = false;
bool LoggingEnded = false;  // the program's end closed the log for good
bool FailureTold = false;   // the operator knows the log cannot be written
constexpr int kFlushIntervalMs = 60000;

// A log that cannot be written never fails its caller, but the operator is
// told once: a terminal line alone goes unseen. Shown from the event loop,
// because the message is itself logged and its window pumps events.
void ReportLogFailure(const std::exception& e)
{
    qWarning("log: %s", e.what());
    if (FailureTold || ProgramTerminating || !QCoreApplication::instance())
        return;
    FailureTold = true;
    const QString text = Translate(QStringLiteral("Protokoll kann nicht geschrieben werden")) + QStringLiteral("<BR>") +
                         QString::fromLocal8Bit(e.what());
    QTimer::singleShot(0, QCoreApplication::instance(), [text] { ShowError(text); });
}

QString DayText(const QDate& date)
{
    return date.toString(QStringLiteral("yyMMdd"));
}

QString TrimControls(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// Shows the busy cursor while the queue is written, also when writing fails.
class BusyCursor {
public:
    BusyCursor() : active_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (active_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool active_;
};

}  // namespace

TZVLogFile::TZVLogFile()
{
    LogName_ = AppName;
    const QString parameter = StartParameter.trimmed();
    if (!parameter.isEmpty())
        LogName_ += QLatin1Char('_') + parameter;
    LogDate_ = DayText(platform::CurrentDateTime().date());
    FlushTimer_ = std::make_unique<platform::TThreadedTimer>();
    FlushTimer_->SetInterval(kFlushIntervalMs);
    FlushTimer_->OnTimer = [this] { FlushTimerTimer(); };
    Open();
    FlushTimer_->SetEnabled(true);
}

void TZVLogFile::Open()
{
    OpenFile(false);
}

void TZVLogFile::OpenFile(bool evenWhileTerminating)
{
    if (ProgramTerminating && !evenWhileTerminating)
        return;
    if (CommonAppPath.isEmpty())  // before the start-up there is no folder for the log
        throw std::runtime_error("no log folder");
    FileName_ = CommonAppPath + QLatin1Char('/') + LogName_ + QLatin1Char('_') + LogDate_ + QStringLiteral(".Log");

    if (!QFileInfo::exists(FileName_)) {
        Stream_.setFileName(FileName_);
        if (!Stream_.open(QIODevice::WriteOnly | QIODevice::Append))
            throw std::runtime_error("log file cannot be created: " + FileName_.toStdString() + ": " +
                                     Stream_.errorString().toStdString());
        WriteHeader(QStringLiteral("Create Logfile "));
        Stream_.close();
    }

    const QString copy =
        CommonAppPath + QLatin1Char('/') + LogName_ + QStringLiteral("_Molvaner_") + LogDate_ + QStringLiteral(".ini");
    if (!QFileInfo::exists(copy)) {
        ApplyIniUpdates();
        if (SettingsIni) {
            try {
                platform::WriteTextFileAtomic(copy, SettingsIni->GetStrings());
            } catch (...) {
                // the copy is a courtesy; the log goes on without it
            }
            CloseSettings();
        }
    }

    Stream_.setFileName(FileName_);
    if (!Stream_.open(QIODevice::ReadWrite | QIODevice::Append))
        throw std::runtime_error("log file cannot be opened: " + FileName_.toStdString() + ": " +
                                 Stream_.errorString().toStdString());
    WriteHeader(QStringLiteral("Open Logfile "));
    IsOpen_ = true;
    FlushAllowed = true;
}

void TZVLogFile::WriteHeader(const QString& text)
{
    WriteLine(TimeToStrMs(platform::CurrentDateTime().time()) + QStringLiteral(";LOG       ;") + text + FileName_ +
              QLatin1Char(';'));
}

void TZVLogFile::WriteLine(const QString& line)
{
    const QByteArray bytes = platform::EncodeCp1252(line) + QByteArrayLiteral("\r\n");
    if (Stream_.write(bytes) != bytes.size() || !Stream_.flush())
        throw std::runtime_error("log file cannot be written: " + FileName_.toStdString());
}

void TZVLogFile::CloseFile()
{
    if (Stream_.isOpen()) {
        WriteHeader(QStringLiteral("Closed Logfile "));
        Stream_.close();
    }
}

void TZVLogFile::log(const QString& category, const QString& message, const QDateTime& time)
{
    if (!IsOpen_)
        return;
    const QString msg = TrimControls(message);
    std::lock_guard lock(QueueLock_);
    if (!Queue_.empty() && Queue_.back().Msg == msg)
        return;
    Queue_.push_back(TLogItem{time, PadRightTo(category, 10), msg});
}

std::size_t TZVLogFile::QueuedLines() const
{
    std::lock_guard lock(QueueLock_);
    return Queue_.size();
}

void TZVLogFile::Flush()
{
    if (!FlushAllowed)
        return;
    BusyCursor cursor;
    std::lock_guard lock(QueueLock_);
    while (!Queue_.empty()) {
        const TLogItem item = Queue_.front();
        CheckDate(item.Time);
        WriteLine(BlankNonPrintable(TimeToStrMs(item.Time.time()) + QLatin1Char(';') + item.Category +
                                    QLatin1Char(';') + item.Msg));
        // Removed only once written: a line that failed waits for the next pass.
        Queue_.pop_front();
        QCoreApplication::processEvents();
    }
}

void TZVLogFile::CheckDate(const QDateTime& time)
{
    const QString day = DayText(time.date());
    // A day whose file could not be opened is tried again at the next line.
    if (day == LogDate_ && Stream_.isOpen())
        return;
    CloseFile();
    LogDate_ = day;
    // Lines of a new day that are written while the program ends still get
    // the new day's file: the closed one is not theirs, and dropping them would lose them.
    OpenFile(ProgramTerminating);
}

void TZVLogFile::FlushTimerTimer()
{
    FlushTimer_->SetEnabled(false);
    try {
        Flush();
    } catch (const std::exception& e) {
        ReportLogFailure(e);
    }
    // Also after a failed pass: the queued lines get another chance next minute.
    if (!ProgramTerminating)
        FlushTimer_->SetEnabled(true);
}

TZVLogFile::~TZVLogFile()
{
    try {
        IsOpen_ = false;
        FlushAllowed = true;
        FlushTimer_->SetEnabled(false);
        Flush();
    } catch (...) {
    }
    try {
        CloseFile();
    } catch (...) {
    }
}

void WriteLog(const QString& category, const QString& message)
{
    if (!COM_Logging || LoggingEnded)
        return;
    try {
        if (!TheLog)
            TheLog = std::make_unique<TZVLogFile>();
        TheLog->log(category, message, platform::CurrentDateTime());
    } catch (const std::exception& e) {
        // The next line tries again.
        ReportLogFailure(e);
    }
}

TZVLogFile* LogFile()
{
    return TheLog.get();
}

void CloseLog(bool forGood)
{
    TheLog.reset();
    FlushAllowed = false;
    LoggingEnded = forGood;
    FailureTold = false;
}

}  // namespace zv
