#pragma once
// The pulse test bench (gx514-bench) serving on a pseudo-terminal of its own
// and the emulated oscilloscope's socket, until the test ends.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

namespace gx514test {

class TRunningBench {
public:
    explicit TRunningBench(const QString& program, const QStringList& faults = {})
        // Serial ports are locked by the link's file name: one of its own per bench.
        : TRunningBench(program, QString(), QString(), faults)
    {
    }
    // On a given line and socket, so that a bench started again after one
    // ended is the same device on the same line.
    TRunningBench(const QString& program, QString link, QString socket, const QStringList& faults = {})
    {
        if (link.isEmpty())
            link = dir_.filePath(QStringLiteral("tracer-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
        if (socket.isEmpty())
            socket = dir_.filePath(QStringLiteral("qv7.sock"));
        bench_.start(program,
                     QStringList{QStringLiteral("--tty"), link, QStringLiteral("--qv7-socket"), socket} + faults);
        QByteArray out;
        while (!out.contains('\n') && bench_.waitForReadyRead(10000))
            out += bench_.readAllStandardOutput();
        const QList<QByteArray> words = out.trimmed().split(' ');
        if (words.size() == 3 && words[0] == "READY") {
            tty_ = QString::fromLocal8Bit(words[1]);
            socket_ = QString::fromLocal8Bit(words[2]);
        }
    }
    ~TRunningBench()
    {
        bench_.terminate();
        if (!bench_.waitForFinished(5000))
            bench_.kill();
    }
    bool Ready() const { return !tty_.isEmpty(); }
    QString Tty() const { return tty_; }
    QString Socket() const { return socket_; }

private:
    QTemporaryDir dir_;
    QProcess bench_;
    QString tty_, socket_;
};

}  // namespace gx514test
