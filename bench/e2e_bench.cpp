// End-to-end update benchmark: what a player waits for. The built Launcher.exe runs as a
// process of its own on a fresh installation, once with its window on a private X server
// (Xvfb) and once headless, and is timed from its start to the line "VRX sucessful updated!".
// The same files are fetched by curl over one connection (curl -K) and by curl with up to six
// transfers at once (--parallel --parallel-max 6). The server is a stock nginx on the loopback
// interface, reached directly or through a user-space relay that adds a round-trip time (the
// interface itself is never slowed). The four sides take turns, in a rotating order, round
// after round; the table gives medians and minimums.
//
// Usage: e2e_bench [--rounds N] [--only loopback|20ms|50ms|large] [--large MiB] [--launcher EXE]
//   --rounds N   measured rounds per update (default 3), after one warm-up round
//   --only WHICH just one group of updates
//   --large MiB  the single large file whose peak memory is measured (default 2048; only
//                run with --only large)
//   --launcher   another build's Launcher.exe (to compare before and after a change)

#include "BenchLauncherRun.h"
#include "BenchMedian.h"
#include "BenchProxy.h"
#include "BenchScenario.h"
#include "support/NginxServer.h"

#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace vrx::bench;
using vrx::test::NginxServer;

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
constexpr qint64 MemoryTargetMiB = 64;

enum Side { Window, Headless, CurlOne, CurlParallel, SideCount };
const char *const SideNames[SideCount] = {"launcher, window", "launcher, headless", "curl -K",
                                          "curl --parallel 6"};

struct Case {
    Scenario What;
    int RoundTripMs = 0; // 0: nginx directly
    Side Reference = CurlOne;
    bool CurlToo = true;
};

struct Row {
    Case Which;
    std::vector<qint64> Times[SideCount];
    qint64 PeakKiB = -1;
    QString Failure;
};

QString Cell(const std::vector<qint64> &times) {
    if (times.empty()) {
        return QStringLiteral("-");
    }
    const qint64 least = *std::min_element(times.begin(), times.end());
    return QStringLiteral("%1 / %2 s")
        .arg(MedianSeconds(times), 0, 'f', 2)
        .arg(double(least) / 1e9, 0, 'f', 2);
}

void Measure(Row &row, const QString &host, LauncherRun &launcher, const QString &display,
             const QString &curlDir, const QString &config, int rounds) {
    const Scenario &scenario = row.Which.What;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms the caches up
        for (int turn = 0; turn < SideCount; ++turn) {
            const Side side = Side((round + turn) % SideCount);
            if (!row.Which.CurlToo && (side == CurlOne || side == CurlParallel)) {
                continue;
            }
            if (side == Window && display.isEmpty()) {
                continue;
            }
            std::optional<qint64> time;
            if (side == Window || side == Headless) {
                const std::optional<ProcessRun> run =
                    launcher.Run(host, side == Window ? display : QString());
                if (run) {
                    time = run->Nanoseconds;
                    row.PeakKiB = qMax(row.PeakKiB, run->PeakKiB);
                } else {
                    row.Failure = launcher.Problem();
                }
            } else {
                Clear(curlDir);
                time = RunCurlList(host, scenario, curlDir, config, side == CurlParallel);
                if (!time || !AllArrived(curlDir, scenario)) {
                    time.reset();
                    row.Failure = QStringLiteral("curl failed");
                }
            }
            if (!time) {
                std::fprintf(stderr, "%s on %s: %s\n", SideNames[side], qPrintable(scenario.Name),
                             qPrintable(row.Failure));
                return;
            }
            if (round > 0) {
                row.Times[side].push_back(*time);
            }
            std::printf("  %-14s %3d ms  round %d  %-20s %.3f s\n", qPrintable(scenario.Name),
                        row.Which.RoundTripMs, round, SideNames[side], double(*time) / 1e9);
            std::fflush(stdout);
        }
    }
    Clear(curlDir);
}

bool PrintTable(const std::vector<Row> &rows) {
    bool met = true;
    std::printf("\nEnd to end: process start to \"VRX sucessful updated!\"; median / minimum\n\n");
    std::printf("| update | round trip | launcher, window | launcher, headless | curl -K | "
                "curl --parallel 6 | window / reference | target | peak RSS |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const Row &row : rows) {
        const std::vector<qint64> &ours =
            row.Times[Window].empty() ? row.Times[Headless] : row.Times[Window];
        const std::vector<qint64> &theirs = row.Times[row.Which.Reference];
        QString ratio = QStringLiteral("-");
        QString verdict = QStringLiteral("-");
        if (!row.Failure.isEmpty()) {
            verdict = QStringLiteral("FAILED");
            met = false;
        } else if (row.Which.CurlToo && !ours.empty() && !theirs.empty()) {
            const double value = MedianSeconds(ours) / MedianSeconds(theirs);
            ratio = QStringLiteral("%1 (%2)")
                        .arg(value, 0, 'f', 2)
                        .arg(row.Which.Reference == CurlOne ? "-K" : "parallel");
            verdict = value <= 1.5 ? QStringLiteral("<= 1.5 met") : QStringLiteral("<= 1.5 MISSED");
            met = met && value <= 1.5;
        }
        const bool memoryMet = row.PeakKiB >= 0 && row.PeakKiB / 1024 < MemoryTargetMiB;
        met = met && memoryMet;
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %lld MiB%s |\n",
                    qPrintable(row.Which.What.Name),
                    row.Which.RoundTripMs
                        ? qPrintable(QStringLiteral("%1 ms").arg(row.Which.RoundTripMs))
                        : "loopback",
                    qPrintable(Cell(row.Times[Window])), qPrintable(Cell(row.Times[Headless])),
                    qPrintable(Cell(row.Times[CurlOne])), qPrintable(Cell(row.Times[CurlParallel])),
                    qPrintable(ratio), qPrintable(verdict), row.PeakKiB / 1024,
                    memoryMet ? "" : " (over 64)");
    }
    return met;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int rounds = 3;
    qint64 largeMiB = 2048;
    QString only;
    QString launcherExe = QStringLiteral(VRX_LAUNCHER_EXE);
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = qMax(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--only") && i + 1 < args.size()) {
            only = args[++i];
        } else if (args[i] == QLatin1String("--launcher") && i + 1 < args.size()) {
            launcherExe = args[++i];
        } else if (args[i] == QLatin1String("--large") && i + 1 < args.size()) {
            largeMiB = qMax<qint64>(1, args[++i].toLongLong());
        } else {
            std::fprintf(stderr, "usage: e2e_bench [--rounds N] [--only loopback|20ms|50ms|large] "
                                 "[--large MiB] [--launcher EXE]\n");
            return 2;
        }
    }

    const Scenario small{QStringLiteral("2,000 x 4 KiB"), QStringLiteral("small"), 2000, 4 * KiB};
    const Scenario few{QStringLiteral("600 x 4 KiB"), QStringLiteral("few"), 600, 4 * KiB};
    const Scenario medium{QStringLiteral("100 x 1 MiB"), QStringLiteral("medium"), 100, MiB};
    const Scenario large{QStringLiteral("1 x %1 MiB").arg(largeMiB), QStringLiteral("large"), 1,
                         largeMiB * MiB};
    std::map<QString, std::vector<Case>> groups{
        {QStringLiteral("loopback"), {{small, 0, CurlOne}}},
        {QStringLiteral("20ms"), {{few, 20, CurlParallel}, {medium, 20, CurlParallel}}},
        {QStringLiteral("50ms"), {{few, 50, CurlParallel}, {medium, 50, CurlParallel}}},
        {QStringLiteral("large"), {{large, 0, CurlOne, false}}},
    };
    std::vector<Case> cases;
    for (const char *name : {"loopback", "20ms", "50ms", "large"}) {
        if (only.isEmpty() ? QLatin1String(name) != QLatin1String("large") : only == name) {
            cases.insert(cases.end(), groups[name].begin(), groups[name].end());
        }
    }
    if (cases.empty()) {
        std::fprintf(stderr, "--only takes loopback, 20ms, 50ms or large\n");
        return 2;
    }

    QTemporaryDir work;
    vrx::test::XvfbServer xvfb;
    if (!xvfb.IsRunning()) {
        std::fprintf(stderr, "no window runs: %s\n", qPrintable(xvfb.Failure()));
    }
    NginxServer nginx;
    std::vector<Row> rows;
    const QString curlDir = work.filePath(QStringLiteral("curl")) + u'/';
    const QString config = work.filePath(QStringLiteral("curl.config"));
    for (Case &which : cases) {
        std::printf("creating %s...\n", qPrintable(which.What.Name));
        std::fflush(stdout);
        const QString tree = work.filePath(QStringLiteral("tree-") + which.What.Folder);
        const QString updateDir = tree + QStringLiteral("/files/update");
        if (!QFileInfo::exists(updateDir) && (!MakeFiles(updateDir, which.What) ||
                                              !LauncherRun::WriteManifest(updateDir, which.What))) {
            std::fprintf(stderr, "cannot write below %s\n", qPrintable(updateDir));
            return 1;
        }
        NginxServer server;
        if (!server.Start(tree)) {
            std::fprintf(stderr, "%s\n", qPrintable(server.Error()));
            return 1;
        }
        DelayProxy proxy;
        if (which.RoundTripMs > 0 && !proxy.Start(server.ListeningPort(), which.RoundTripMs)) {
            std::fprintf(stderr, "%s\n", qPrintable(proxy.Error()));
            return 1;
        }
        const QString host = which.RoundTripMs > 0 ? proxy.Host() : server.Host();
        LauncherRun launcher(work.filePath(QStringLiteral("run")), launcherExe);
        rows.push_back(Row{which, {}, -1, {}});
        Measure(rows.back(), host, launcher, xvfb.Display(), curlDir, config,
                which.CurlToo ? rounds : 1);
        QDir(tree).removeRecursively(); // a large tree is not kept for the next update
    }
    return PrintTable(rows) ? 0 : 3;
}
