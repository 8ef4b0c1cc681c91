#include "BenchWatch.h"

#include "BenchMemory.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>

namespace vrx::bench {

namespace {

constexpr int RunLimitMs = 30 * 60 * 1000;

} // namespace

std::optional<WatchRun> Watch(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &env, const WatchPlan &plan, QString &why) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    WatchRun run;
    run.MarkNs.fill(-1, plan.Marks.size());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    const qint64 pid = process.waitForStarted(30000) ? process.processId() : -1;
    const QDeadlineTimer deadline(RunLimitMs);
    bool sampling = false;
    qint64 giveUpAt = -1;
    while (run.End.isEmpty() && pid > 0 && process.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        // A short wait: between the lines, the wait is what samples the memory.
        process.waitForReadyRead(sampling ? 1 : 20);
        const qint64 now = timer.nsecsElapsed();
        run.Said += process.readAll();
        for (qsizetype i = 0; i < plan.Marks.size(); ++i) {
            if (run.MarkNs[i] < 0 && run.Said.contains(plan.Marks[i])) {
                run.MarkNs[i] = now;
                if (i == plan.SampleFrom) {
                    run.BaselineKiB = RssAnonKiB(pid);
                    run.PeakKiB = run.BaselineKiB;
                    sampling = true;
                }
            }
        }
        if (!plan.GiveUpAfter.isEmpty() && giveUpAt < 0 && run.Said.contains(plan.GiveUpAfter)) {
            giveUpAt = now + qint64(plan.GiveUpMs) * 1000000;
        }
        if (giveUpAt >= 0 && now > giveUpAt && !plan.Marks.isEmpty() && run.MarkNs[0] < 0) {
            process.kill();
            process.waitForFinished(30000);
            why = QStringLiteral("%1 said \"%2\" and never \"%3\"")
                      .arg(program, QString::fromUtf8(plan.GiveUpAfter),
                           QString::fromUtf8(plan.Marks[0]));
            return std::nullopt;
        }
        if (sampling) {
            run.PeakKiB = qMax(run.PeakKiB, RssAnonKiB(pid));
        }
        for (const QByteArray &end : plan.Ends) {
            // The whole line: what follows the end text is read too.
            const qsizetype at = run.Said.indexOf(end);
            if (at >= 0 && run.Said.indexOf('\n', at) >= 0) {
                run.End = end;
                run.EndNs = now;
                break;
            }
        }
    }
    process.kill();
    process.waitForFinished(30000);
    run.Said += process.readAll();
    const bool marked =
        std::all_of(run.MarkNs.begin(), run.MarkNs.end(), [](qint64 ns) { return ns >= 0; });
    if (run.End.isEmpty() || !marked) {
        const qsizetype tail = qMax<qsizetype>(0, run.Said.size() - 800);
        why = QStringLiteral("%1 %2; it said: %3")
                  .arg(program,
                       run.End.isEmpty() ? QStringLiteral("never came to its end line")
                                         : QStringLiteral("skipped a line waited for"),
                       QString::fromLocal8Bit(run.Said.mid(tail)));
        return std::nullopt;
    }
    return run;
}

} // namespace vrx::bench
