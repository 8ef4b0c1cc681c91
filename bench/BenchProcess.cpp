/*
 * Times a program up to a given line of its output and takes its memory and CPU figures from /proc
 * at that moment. TimeUntilLine() has to read those figures while the process is alive, so it
 * kills it only afterwards. DisplayEnvironment() makes the environment such a run can be given.
 */
#include "BenchProcess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace vrx::bench {

namespace {

constexpr int RunLimitMs = 10 * 60 * 1000;

std::optional<qint64> PeakOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmHWM:  123456 kB" gives 123456: the label's six characters go, then the
        // padding, then the unit.
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return std::nullopt;
}

// utime + stime of /proc/PID/stat, in clock ticks; the name in parentheses may hold spaces.
std::optional<qint64> CpuOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = stat.readAll();
    // Counting starts after the last ')' and its space, at the state, which is the third field of
    // the line. utime and stime, the 14th and 15th, are therefore at 11 and 12.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return std::nullopt;
    }
    const qint64 ticks = fields[11].toLongLong() + fields[12].toLongLong();
    // With 100 ticks a second, 250 ticks become 2500000000 ns.
    return ticks * 1000000000 / ::sysconf(_SC_CLK_TCK);
}

} // namespace

std::optional<ProcessRun> TimeUntilLine(const QString &program, const QStringList &arguments,
                                        const QProcessEnvironment &env, const QByteArray &line,
                                        QString &why) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    QByteArray said;
    const QDeadlineTimer deadline(RunLimitMs);
    // The whole output so far is searched, so a line that arrives split over two reads is still
    // found. A program that cannot be started ends the loop through NotRunning.
    while (!said.contains(line) && process.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        process.waitForReadyRead(100);
        said += process.readAll();
    }
    // The initialisers run from left to right, so the clock is read before the /proc files and
    // their cost is not timed. A figure that cannot be read becomes -1.
    ProcessRun run{timer.nsecsElapsed(), PeakOf(process.processId()).value_or(-1),
                   CpuOf(process.processId()).value_or(-1)};
    process.kill();
    process.waitForFinished(30000);
    if (!said.contains(line)) {
        // Only the last 600 bytes are quoted: of 1000 bytes, those from 400 on.
        const qsizetype tail = qMax<qsizetype>(0, said.size() - 600);
        why = QStringLiteral("no \"%1\"; %2 said: %3")
                  .arg(QString::fromUtf8(line), program, QString::fromLocal8Bit(said.mid(tail)));
        return std::nullopt;
    }
    return run;
}

QProcessEnvironment DisplayEnvironment(const QString &display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables could steer Qt away from the X display chosen here, so the session's own
    // values must not reach the program.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (display.isEmpty()) {
        env.remove(QStringLiteral("DISPLAY"));
    } else {
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    return env;
}

} // namespace vrx::bench
