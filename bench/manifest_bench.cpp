// Manifest benchmark: what hostile manifests of the largest accepted size cost the launcher. Each
// is served on the loopback interface by a server in a process of its own (python3 -m
// http.server), so this process holds nothing but the launcher, and is taken through a whole
// start-up (fetch, checks, update pass) with a window that only counts its lines. Prints time
// and peak memory per manifest; the targets are 5 s and 64 MiB each.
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
#include <QTemporaryDir>

#include <cstdio>

using namespace vrx;
using namespace vrx::test;
using namespace vrx::bench;

namespace {

constexpr double TimeTarget = 5.0;
constexpr qint64 MemoryTargetMiB = 64;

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

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    bool met = true;
    QTemporaryDir trees;
    QStringList names;
    QList<qint64> sizes;
    {
        const QList<HostileManifest> manifests = HostileManifests();
        for (qsizetype i = 0; i < manifests.size(); ++i) {
            WriteFile(trees.filePath(QStringLiteral("%1/files/update/vrxupdate.xml").arg(i)),
                      manifests[i].Body);
            names << manifests[i].Name;
            sizes << manifests[i].Body.size();
        }
    }
    std::printf("| manifest | size | time | peak RSS | log lines | ends with |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (qsizetype i = 0; i < names.size(); ++i) {
        PythonHttpServer server;
        if (!server.Start(trees.filePath(QString::number(i)))) {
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

        ResetPeakResident();
        const qint64 baseMiB = PeakResidentKiB().value_or(-1) / 1024;
        QElapsedTimer timer;
        timer.start();
        run.Start();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const qint64 peakMiB = PeakResidentKiB().value_or(-1) / 1024;
        const bool rowMet = seconds <= TimeTarget && peakMiB >= 0 && peakMiB < MemoryTargetMiB;
        met = met && rowMet;
        std::printf("| %s | %.1f MiB | %.2f s | %lld MiB (%lld before) | %lld | %s |%s\n",
                    qPrintable(names[i]), double(sizes[i]) / (1024 * 1024), seconds, peakMiB,
                    baseMiB, view.Lines, qPrintable(view.Last), rowMet ? "" : " MISSED");
        std::fflush(stdout);
    }
    std::printf("\ntargets: each within %.0f s and under %lld MiB: %s\n", TimeTarget,
                MemoryTargetMiB, met ? "met" : "MISSED");
    return met ? 0 : 3;
}
