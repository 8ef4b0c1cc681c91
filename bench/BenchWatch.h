#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace vrx::bench {

// What to wait for in a program's output (standard output and error together).
struct WatchPlan {
    QList<QByteArray> Marks; // lines whose first appearance is timed, in the order given
    QList<QByteArray> Ends;  // the run is over (the program killed) once one of these
                             // and the rest of its line are read
    // From this mark to the end, the program's anonymous memory (RssAnon) is sampled about
    // every millisecond; the figure at the mark is the baseline. -1: not sampled.
    int SampleFrom = -1;
    // Once this line is seen, the first mark must follow within GiveUpMs, or the run fails: a
    // launcher that knows nothing of what is asked says no more after it.
    QByteArray GiveUpAfter;
    int GiveUpMs = 15000;
};

// What one watched run came to.
struct WatchRun {
    QList<qint64> MarkNs; // nanoseconds from the start to each mark, in the plan's order
    qint64 EndNs = 0;     // to the end line
    QByteArray End;       // which end line it was
    qint64 BaselineKiB = -1;
    qint64 PeakKiB = -1; // the most RssAnon seen from the mark to the end
    QByteArray Said;     // everything the program said
};

// Starts program and follows its output until one of the plan's end lines; the program is
// killed then. Nothing when it ended, or ran out of time, first, or a mark never came; why
// then holds the end of what it said.
std::optional<WatchRun> Watch(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &env, const WatchPlan &plan, QString &why);

} // namespace vrx::bench
