/*
 * Tools the benchmark's rows share. GameInstall lays out an installation and runs the launcher in
 * it under a watch plan, SentSince adds up what nginx sent for that run, RunTimed times other
 * programs, and the cell functions turn the rounds' figures into table text. LayOut comes before
 * Run, which starts the copy of the launcher that LayOut made.
 */
#include "BenchPatchRepair.h"

#include "BenchMedian.h"
#include "BenchProcess.h"
#include "BenchSync.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>

#include <algorithm>

namespace vrx::bench {

bool GameInstall::LayOut(int update) const {
    const QByteArray settings = "[LAUNCHER]\r\nUpdate=" + QByteArray::number(update) +
                                "\r\nAutoStart=0\r\nPrimaryHost=" + Host.toUtf8() +
                                "\r\nFallbackHost=" + Host.toUtf8() +
                                "\r\nUpdateKey=" + PublicKey.toUtf8() + "\r\n";
    const QString exe = Game + QStringLiteral("Launcher.exe");
    // QFile::copy does not overwrite, so the last round's launcher has to go first or the layout
    // would fail. The steps below stop at the first that fails.
    QFile::remove(exe);
    // Durable before the clock starts, as a player's installation is.
    return LayOutFile(Game + QStringLiteral("basevrx/vrxsetup.ini"), settings) &&
           LayOutFile(Game + QStringLiteral("basevrx/vrxconfig.cfg"), "name player\r\n") &&
           LayOutFile(Game + QStringLiteral("basevrx/autoexec.cfg"), "exec vrxconfig.cfg\r\n") &&
           LayOutFile(Game + QStringLiteral("VRX.exe"), "#!/bin/sh\n") &&
           QFile::copy(Launcher, exe) &&
           SyncEachFile(Game + QStringLiteral("basevrx"),
                        {QStringLiteral("vrxsetup.ini"), QStringLiteral("vrxconfig.cfg"),
                         QStringLiteral("autoexec.cfg")}) &&
           SyncEachFile(Game, {QStringLiteral("VRX.exe"), QStringLiteral("Launcher.exe")}) &&
           SyncFileSystem(Game);
}

std::optional<WatchRun> GameInstall::Run(const QStringList &arguments, const WatchPlan &plan,
                                         QString &why) const {
    QProcessEnvironment env = DisplayEnvironment(Display);
    // The desktop registration goes to the benchmark's folder, not the user's.
    env.insert(QStringLiteral("XDG_DATA_HOME"), Work + QStringLiteral("/desktop/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Work + QStringLiteral("/desktop/config"));
    return Watch(Game + QStringLiteral("Launcher.exe"), arguments, env, plan, why);
}

// first is the number of requests noted before the run: with 3 logged by then, the sum starts at
// index 3, the fourth. When nothing was added since, both sums stay 0.
WireBytes SentSince(const vrx::test::NginxServer &server, qsizetype first,
                    const QByteArray &uriPart) {
    WireBytes sent;
    const QList<vrx::test::NginxRequest> requests = server.Requests();
    for (qsizetype i = first; i < requests.size(); ++i) {
        sent.All += requests[i].BodyBytesSent;
        if (requests[i].Uri.contains(uriPart)) {
            sent.Matching += requests[i].BodyBytesSent;
        }
    }
    return sent;
}

qint64 RunTimed(const QString &program, const QStringList &arguments, QString &why,
                QByteArray *output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // There is no time limit. The wait also takes in the program's output, so a talkative one does
    // not block on a full pipe. A program that could not start gives false here and ends in -1.
    const bool ended = process.waitForFinished(-1);
    const qint64 ns = timer.nsecsElapsed();
    const QByteArray said = process.readAll();
    if (output) {
        *output = said;
    }
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        why = QStringLiteral("%1 %2 failed: %3")
                  .arg(program, arguments.join(u' '), QString::fromLocal8Bit(said.right(800)));
        return -1;
    }
    return ns;
}

// Rounds of 2.0, 2.6 and 2.1 s give "2.100 s (2.000–2.600)"; no rounds give a dash.
QString SecondsCell(const std::vector<qint64> &ns) {
    if (ns.empty()) {
        return QStringLiteral("-");
    }
    const Spread spread = SpreadOf(ns);
    return QStringLiteral("%1 s (%2–%3)")
        .arg(spread.Median, 0, 'f', 3)
        .arg(spread.Min, 0, 'f', 3)
        .arg(spread.Max, 0, 'f', 3);
}

// unit scales the figures for display alone: 65536 KiB with unit 1024 and one decimal shows as
// 64.0. The fixed English locale keeps the output the same on every machine.
QString CountCell(const std::vector<qint64> &values, double unit, int decimals) {
    if (values.empty()) {
        return QStringLiteral("-");
    }
    const QLocale english(QLocale::English);
    const auto shown = [&](qint64 value) {
        return english.toString(double(value) / unit, 'f', decimals);
    };
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 (%2–%3)").arg(shown(MedianOf(values)), shown(*least), shown(*most));
}

// Takes a copy, since sorting reorders it. An even count gives the mean of the middle two in whole
// numbers: 3 and 4 give 3. It needs at least one value; CountCell returns its dash before calling
// it with none.
qint64 MedianOf(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace vrx::bench
