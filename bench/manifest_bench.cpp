// Manifest benchmark: what manifests of the largest accepted size cost the launcher: the hostile
// shapes, and a section as a big publisher writes it. Each is served on the loopback interface
// by a server in a process of its own (python3 -m http.server) and taken through a whole start-up
// (fetch, checks, update pass) with a window that only counts its lines, in a process of its own
// too, so its peak memory is the start-up's alone. Prints time and peak memory per manifest; the
// targets are 5 s and 64 MiB each.
//
// Usage: manifest_bench

#include "BenchMemory.h"

#include "support/HostileManifests.h"
#include "support/Installation.h"
#include "support/NullView.h"
#include "support/PythonHttpServer.h"
#include "support/StartupRun.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace vrx;
using namespace vrx::test;
using namespace vrx::bench;

namespace {

constexpr double TimeTarget = 5.0;
constexpr qint64 MemoryTargetMiB = 64;
const QString RunOne = QStringLiteral("--run");

// Counts the log instead of keeping it: the window keeps a bounded log of its own.
class CountingView : public NullView {
public:
    void AddMsg(const QString &line) override {
        ++Lines;
        Last = line.left(80);
    }
    void ShowError(const QString &text) override { Last = text.left(80); }

    qint64 Lines = 0;
    QString Last;
};

// A section as a big publisher writes it: 100,000 files with their sizes and digests. Their
// server folder is refused before any request, so the pass goes through every one of them
// without the network.
QByteArray HundredThousandFiles() {
    QByteArray body = "<?xml version='1.0'?><update><lastver>34</lastver><files ver='34'>";
    for (int i = 0; i < 100000; ++i) {
        body += "<file url='../maps/' size='" + QByteArray::number(1000000 + i) + "' sha256='" +
                QByteArray::number(i).rightJustified(64, 'a') + "'>map" +
                QByteArray::number(i).rightJustified(6, '0') + ".bsp</file>";
    }
    return body + "</files></update>";
}

// One start-up against the server tree; prints its row, and whether it met the targets.
int RunStartup(const QString &tree, const QString &name, qint64 size) {
    PythonHttpServer server;
    if (!server.Start(tree)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.Error()));
        return 1;
    }
    Installation install;
    install.AddStandInGame();
    install.AddBaseFolder();
    install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=33\r\n").arg(server.Host()));
    CountingView view;
    StartupRun run(install, {}, &view);

    const qint64 baseMiB = PeakResidentKiB().value_or(-1) / 1024;
    QElapsedTimer timer;
    timer.start();
    run.Start();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const qint64 peakMiB = PeakResidentKiB().value_or(-1) / 1024;
    const bool met = seconds <= TimeTarget && peakMiB >= 0 && peakMiB < MemoryTargetMiB;
    std::printf("| %s | %.1f MiB | %.2f s | %lld MiB (%lld before) | %lld | %s |%s\n",
                qPrintable(name), double(size) / (1024 * 1024), seconds, peakMiB, baseMiB,
                view.Lines, qPrintable(view.Last), met ? "" : " MISSED");
    return met ? 0 : 3;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments[1] == RunOne) {
        return RunStartup(arguments[2], arguments[3], arguments[4].toLongLong());
    }
    QTemporaryDir trees;
    QStringList names;
    QList<qint64> sizes;
    {
        QList<HostileManifest> manifests = HostileManifests();
        manifests.append({QStringLiteral("100000 files"), HundredThousandFiles()});
        for (qsizetype i = 0; i < manifests.size(); ++i) {
            WriteFile(trees.filePath(QStringLiteral("%1/files/update/vrxupdate.xml").arg(i)),
                      manifests[i].Body);
            names << manifests[i].Name;
            sizes << manifests[i].Body.size();
        }
    }
    std::printf("| manifest | size | time | peak RSS | log lines | ends with |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    bool met = true;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QProcess row;
        row.setProcessChannelMode(QProcess::ForwardedChannels);
        row.start(app.applicationFilePath(), {RunOne, trees.filePath(QString::number(i)), names[i],
                                              QString::number(sizes[i])});
        row.waitForFinished(-1);
        if (row.exitStatus() != QProcess::NormalExit || row.exitCode() == 1) {
            return 1;
        }
        met = met && row.exitCode() == 0;
    }
    std::printf("\ntargets: each within %.0f s and under %lld MiB: %s\n", TimeTarget,
                MemoryTargetMiB, met ? "met" : "MISSED");
    return met ? 0 : 3;
}
