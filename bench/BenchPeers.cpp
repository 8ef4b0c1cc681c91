/*
 * Runs one download program over a scenario's files and measures its wall time and CPU time.
 * RunPeer() empties and syncs the target folder, writes the list file, starts the clock and runs
 * the program to its end. It then reads the clock, syncs the files, reads the clock again and
 * checks the sizes. List() and Arguments() go together: the list's syntax has to be the one that
 * the chosen switches make the program read.
 */
#include "BenchPeers.h"

#include "BenchSync.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>

namespace vrx::bench {

namespace {

// Ten minutes, 600000 ms: a program still running by then counts as failed.
constexpr int RunLimitMs = 10 * 60 * 1000;

QString Program(Peer peer) {
    switch (peer) {
    case Peer::CurlOne:
    case Peer::CurlParallel:
        return QStringLiteral("curl");
    case Peer::Aria2:
        return QStringLiteral("aria2c");
    case Peer::Wget:
        return QStringLiteral("wget");
    }
    return {};
}

QByteArray Address(const QString &host, const Scenario &scenario, const QString &name) {
    return "http://" + host.toUtf8() + "/files/update/" + scenario.Folder.toUtf8() + '/' +
           name.toUtf8();
}

// The list in the program's own form, and its arguments.
QByteArray List(Peer peer, const QString &host, const Scenario &scenario, const QString &outDir) {
    // curl's config file holds options as well as addresses. "fail" turns an HTTP error status
    // into a failing exit code, which RunPeer() checks; without it the error page would be saved
    // as the file.
    QByteArray list = peer == Peer::CurlOne || peer == Peer::CurlParallel
                          ? "silent\nshow-error\nfail\n"
                          : QByteArray();
    for (const QString &name : FileNames(scenario)) {
        const QByteArray address = Address(host, scenario, name);
        switch (peer) {
        case Peer::CurlOne:
        case Peer::CurlParallel:
            // Each url is followed by its own output line, as curl pairs them in order. The path
            // is spelled out in full because curl is given no output folder in Arguments().
            list += "url = \"" + address + "\"\noutput = \"" + outDir.toUtf8() + '/' +
                    name.toUtf8() + "\"\n";
            break;
        case Peer::Aria2:
            // An indented line sets options for the address above it in aria2's input file, so the
            // leading spaces matter. The name is relative to the folder given with -d.
            list += address + "\n  out=" + name.toUtf8() + '\n';
            break;
        case Peer::Wget:
            // wget's list has no place for a target name: -P sets the folder, -nd keeps it flat,
            // and the name is the last part of the address.
            list += address + '\n';
            break;
        }
    }
    return list;
}

QStringList Arguments(Peer peer, const QString &outDir, const QString &listPath) {
    switch (peer) {
    case Peer::CurlOne:
        return {QStringLiteral("--no-progress-meter"), QStringLiteral("-K"), listPath};
    case Peer::CurlParallel:
        return {QStringLiteral("--no-progress-meter"),
                QStringLiteral("-K"),
                listPath,
                QStringLiteral("--parallel"),
                QStringLiteral("--parallel-max"),
                QStringLiteral("6")};
    case Peer::Aria2:
        // No preallocation: the others write as the bytes come, and aria2's default writes
        // zeros ahead of the file's data.
        return {QStringLiteral("--no-conf"),
                QStringLiteral("-q"),
                QStringLiteral("-j6"),
                QStringLiteral("--file-allocation=none"),
                QStringLiteral("--allow-overwrite=true"),
                QStringLiteral("--auto-file-renaming=false"),
                QStringLiteral("-d"),
                outDir,
                QStringLiteral("-i"),
                listPath};
    case Peer::Wget:
        return {QStringLiteral("--no-config"),
                QStringLiteral("-q"),
                QStringLiteral("-nd"),
                QStringLiteral("-P"),
                outDir,
                QStringLiteral("-i"),
                listPath};
    }
    return {};
}

// What the children that were waited for have used: the peer, once it has been reaped, is
// the difference across its run.
qint64 CpuNs(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    // For 1 s and 250000 µs this gives 1250000000 ns; the widening to qint64 comes before the
    // multiplication.
    const auto ns = [](const timeval &time) {
        return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

qint64 ChildrenCpuNs() {
    return CpuNs(RUSAGE_CHILDREN);
}

// The calling thread's own: the sync after a peer's run is done on it.
qint64 ThreadCpuNs() {
    return CpuNs(RUSAGE_THREAD);
}

} // namespace

const char *PeerName(Peer peer) {
    switch (peer) {
    case Peer::CurlOne:
        return "curl -K";
    case Peer::CurlParallel:
        return "curl --parallel 6";
    case Peer::Aria2:
        return "aria2c -j6";
    case Peer::Wget:
        return "wget";
    }
    return "?";
}

bool PeerInstalled(Peer peer) {
    return !QStandardPaths::findExecutable(Program(peer)).isEmpty();
}

std::optional<PeerRun> RunPeer(Peer peer, const QString &host, const Scenario &scenario,
                               const QString &outDir, const QString &listPath, QString &why) {
    Clear(outDir);
    // The last run's files are gone for good before the clock starts: the first fsync of this
    // run must not commit their removal.
    if (!SyncEachFile(outDir, {})) {
        why = QStringLiteral("cannot sync ") + outDir;
        return std::nullopt;
    }
    // The list is built and written out before the clock starts, so its cost falls on no peer.
    const QByteArray list = List(peer, host, scenario, outDir);
    QFile file(listPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size()) {
        why = QStringLiteral("cannot write ") + listPath;
        return std::nullopt;
    }
    // Closing flushes QFile's buffer; the program must find the whole list when it opens the file.
    file.close();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // Taken before the start, as only the difference belongs to this peer: the counter also holds
    // the children reaped in earlier runs.
    const qint64 cpuBefore = ChildrenCpuNs();
    QElapsedTimer timer;
    timer.start();
    process.start(Program(peer), Arguments(peer, outDir, listPath));
    if (!process.waitForFinished(RunLimitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        why = QStringLiteral("%1 failed (exit %2)").arg(PeerName(peer)).arg(process.exitCode());
        return std::nullopt;
    }
    PeerRun run;
    run.AsIs = timer.nsecsElapsed();
    // waitForFinished() has reaped the program by now, which is what adds its time to the
    // children's counter.
    run.CpuNs = ChildrenCpuNs() - cpuBefore;
    const qint64 syncCpuBefore = ThreadCpuNs();
    if (!SyncEachFile(outDir, FileNames(scenario))) {
        why = QStringLiteral("cannot sync what %1 wrote").arg(PeerName(peer));
        return std::nullopt;
    }
    // The same clock runs on, so Synced includes AsIs: 2.0 s of download and 0.3 s of fsync give
    // 2.3 s.
    run.Synced = timer.nsecsElapsed();
    run.SyncCpuNs = ThreadCpuNs() - syncCpuBefore;
    // Sizes are looked at after both readings, so the check is in neither figure.
    if (!AllArrived(outDir, scenario)) {
        why = QStringLiteral("%1 left files short").arg(PeerName(peer));
        return std::nullopt;
    }
    return run;
}

} // namespace vrx::bench
