#pragma once
// The daily log: one file a day in CommonAppPath, written from a queue once a
// minute, with a copy of the settings file beside it on the first opening of
// each day.

#include <QDateTime>
#include <QFile>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>

namespace platform {
class TThreadedTimer;
}

namespace zv {

struct TLogItem {
    QDateTime Time;
    QString Category;  // exactly 10 characters
    QString Msg;       // trimmed
};

class TZVLogFile {
public:
    TZVLogFile();   // opens the day's file; throws std::runtime_error when it cannot
    ~TZVLogFile();  // writes what is queued and "Closed Logfile"; never throws
    TZVLogFile(const TZVLogFile&) = delete;
    TZVLogFile& operator=(const TZVLogFile&) = delete;

    void Open();
    void log(const QString& category, const QString& message, const QDateTime& time);
    void Flush();
    void CheckDate(const QDateTime& time);
    void FlushTimerTimer();

    bool IsOpen() const { return IsOpen_; }
    QString FileName() const { return FileName_; }
    QString LogName() const { return LogName_; }
    QString LogDate() const { return LogDate_; }
    std::size_t QueuedLines() const;

private:
    void OpenFile(bool evenWhileTerminating);
    void WriteHeader(const QString& text);
    void WriteLine(const QString& line);
    void CloseFile();

    bool IsOpen_ = false;
    QString FileName_;
    QFile Stream_;
    QString LogName_;
    QString LogDate_;
    mutable std::recursive_mutex QueueLock_;
    std::deque<TLogItem> Queue_;
    std::unique_ptr<platform::TThreadedTimer> FlushTimer_;
};

// Queues one line when PROGRAMM/COM_Logging is on. Never fails: a log that
// cannot be opened is tried again at the next call.
void WriteLog(const QString& category, const QString& message);

// The log of this run, or null while nothing has been logged.
TZVLogFile* LogFile();

// Writes the queued lines and closes the log; the next WriteLog opens it
// again, unless it was closed for good at the program's end.
void CloseLog(bool forGood = false);

}  // namespace zv
