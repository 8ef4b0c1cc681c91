// Download benchmark: the launcher's transfer chain (HttpTransfer::DownloadFile per file, one
// HTTP client for the run) against curl fetching the same list from a config file (curl -K,
// one connection), both from a stock nginx that the benchmark starts on the loopback
// interface. Three updates: many small files, some medium ones, one large file. The two sides
// take turns, round after round, and the medians are compared. "Engine alone" is the same
// requests on the launcher's client with the bodies dropped: what the rest of the chain (the
// file's way to disk, the checks) adds is the difference to the launcher's column.
//
// Usage: download_bench [--rounds N] [--large MiB] [--only small|medium|large] [--python]
//   --rounds N   measured rounds per update (default 5), after one warm-up round
//   --large MiB  size of the large file (default 512)
//   --only KIND  just one of the updates (for profiling): small, medium, large or digest
//   --python     also fetch the large file from python3 -m http.server

#include "BenchMedian.h"
#include "BenchMemory.h"
#include "BenchRunners.h"
#include "BenchScenario.h"
#include "support/NginxServer.h"

#include "support/PythonHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vrx::bench;
using vrx::test::NginxServer;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 MemoryTargetMiB = 64;

struct Row {
    Scenario What;
    QString Server;
    double Ours = 0;   // median seconds
    double Engine = 0; // median seconds, bodies dropped
    double Theirs = 0; // median seconds
    qint64 PeakKiB = -1;
    bool Failed = false;
};

struct Places {
    QString Game;   // the launcher's target folder, ending with '/'
    QString Curl;   // curl's output folder, ending with '/'
    QString Config; // curl's config file
};

Row Measure(const Scenario &scenario, const QString &serverName, const QString &host,
            LauncherSide &launcher, const Places &places, int rounds) {
    Row row{scenario, serverName};
    std::vector<qint64> ours;
    std::vector<qint64> theirs;
    std::vector<qint64> engine;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms the caches up
        if (const std::optional<qint64> time = launcher.RunEngineOnly(scenario)) {
            engine.push_back(*time);
        }
        for (int turn = 0; turn < 2; ++turn) {
            const bool launcherTurn = (round + turn) % 2 == 0;
            const QString folder = launcherTurn ? places.Game : places.Curl;
            Clear(folder);
            std::optional<qint64> time;
            if (launcherTurn) {
                ResetPeakResident();
                time = launcher.Run(scenario, folder);
                row.PeakKiB = qMax(row.PeakKiB, PeakResidentKiB().value_or(-1));
            } else {
                time = RunCurl(host, scenario, folder, places.Config);
            }
            if (!time || !AllArrived(folder, scenario)) {
                std::fprintf(stderr, "%s failed on %s: %s\n", launcherTurn ? "launcher" : "curl",
                             qPrintable(scenario.Name), qPrintable(launcher.Problem()));
                row.Failed = true;
                return row;
            }
            if (round > 0) {
                (launcherTurn ? ours : theirs).push_back(*time);
            }
            std::printf("  %-16s round %d %-8s %.3f s\n", qPrintable(scenario.Name), round,
                        launcherTurn ? "launcher" : "curl", double(*time) / 1e9);
            std::fflush(stdout);
        }
    }
    Clear(places.Game);
    Clear(places.Curl);
    row.Ours = MedianSeconds(ours);
    if (!engine.empty()) {
        engine.erase(engine.begin()); // the warm-up
    }
    row.Engine = engine.size() == ours.size() ? MedianSeconds(engine) : -1;
    row.Theirs = MedianSeconds(theirs);
    return row;
}

bool PrintTable(const std::vector<Row> &rows, bool peakResettable) {
    bool met = true;
    qint64 peakKiB = -1;
    std::printf("\n| update | server | launcher | engine alone | curl -K | ratio | target | "
                "peak RSS |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Row &row : rows) {
        if (row.Failed) {
            std::printf("| %s | %s | failed | | | | | |\n", qPrintable(row.What.Name),
                        qPrintable(row.Server));
            met = false;
            continue;
        }
        const double ratio = row.Ours / row.Theirs;
        const bool rowMet = ratio <= row.What.Target;
        met = met && rowMet;
        peakKiB = qMax(peakKiB, row.PeakKiB);
        std::printf("| %s | %s | %.3f s | %.3f s | %.3f s | %.2f | <= %.1f %s | %lld MiB |\n",
                    qPrintable(row.What.Name), qPrintable(row.Server), row.Ours, row.Engine,
                    row.Theirs, ratio, row.What.Target, rowMet ? "met" : "MISSED",
                    row.PeakKiB / 1024);
    }
    const bool memoryMet = peakKiB >= 0 && peakKiB / 1024 < MemoryTargetMiB;
    std::printf("\npeak RSS of the launcher side: %lld MiB (target < %lld MiB): %s%s\n",
                peakKiB / 1024, MemoryTargetMiB, memoryMet ? "met" : "MISSED",
                peakResettable ? "" : " [VmHWM not resettable: whole-process peak]");
    return met && memoryMet;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int rounds = 5;
    qint64 largeMiB = 512;
    bool python = false;
    QString only;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = qMax(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--large") && i + 1 < args.size()) {
            largeMiB = qMax<qint64>(1, args[++i].toLongLong());
        } else if (args[i] == QLatin1String("--only") && i + 1 < args.size()) {
            only = args[++i];
        } else if (args[i] == QLatin1String("--python")) {
            python = true;
        } else {
            std::fprintf(stderr, "usage: download_bench [--rounds N] [--large MiB] "
                                 "[--only small|medium|large|digest] [--python]\n");
            return 2;
        }
    }

    std::vector<Scenario> scenarios = {
        {QStringLiteral("2,000 x 4 KiB"), QStringLiteral("small"), 2000, 4 * 1024, 2.0, false, {}},
        {QStringLiteral("200 x 1 MiB"), QStringLiteral("medium"), 200, MiB, 1.3, false, {}},
        {QStringLiteral("1 x %1 MiB").arg(largeMiB),
         QStringLiteral("large"),
         1,
         largeMiB * MiB,
         1.1,
         false,
         {}},
        {QStringLiteral("1 x %1 MiB, sha256").arg(largeMiB),
         QStringLiteral("digest"),
         1,
         largeMiB * MiB,
         1.3,
         true,
         {}},
    };
    if (!only.isEmpty()) {
        std::erase_if(scenarios, [&](const Scenario &scenario) { return scenario.Folder != only; });
    }
    if (scenarios.empty()) {
        std::fprintf(stderr, "--only takes small, medium, large or digest\n");
        return 2;
    }
    QTemporaryDir work;
    const QString tree = work.filePath(QStringLiteral("tree"));
    const QString updateDir = tree + QStringLiteral("/files/update");
    std::printf("creating the files to serve...\n");
    for (Scenario &scenario : scenarios) {
        if (!MakeFiles(updateDir, scenario)) {
            std::fprintf(stderr, "cannot write below %s\n", qPrintable(updateDir));
            return 1;
        }
    }
    const Places places{work.filePath(QStringLiteral("game")) + u'/',
                        work.filePath(QStringLiteral("curl")) + u'/',
                        work.filePath(QStringLiteral("curl.config"))};
    const QString appDir = work.filePath(QStringLiteral("app")) + u'/';
    QDir().mkpath(appDir);

    NginxServer nginx;
    if (!nginx.Start(tree)) {
        std::fprintf(stderr, "%s\n", qPrintable(nginx.Error()));
        return 1;
    }
    const bool peakResettable = ResetPeakResident();
    std::vector<Row> rows;
    {
        LauncherSide launcher(nginx.Host(), appDir);
        for (const Scenario &scenario : scenarios) {
            rows.push_back(
                Measure(scenario, QStringLiteral("nginx"), nginx.Host(), launcher, places, rounds));
        }
    }
    if (python) {
        vrx::test::PythonHttpServer server;
        if (!server.Start(tree)) {
            std::fprintf(stderr, "%s\n", qPrintable(server.Error()));
            return 1;
        }
        LauncherSide launcher(server.Host(), appDir);
        rows.push_back(Measure(scenarios.back(), QStringLiteral("python http.server"),
                               server.Host(), launcher, places, rounds));
    }
    return PrintTable(rows, peakResettable) ? 0 : 3;
}
