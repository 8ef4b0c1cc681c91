// End-to-end update benchmark: what a player waits for, held against the best of the programs
// that fetch the same files. The built Launcher.exe runs as a process of its own on a fresh
// installation, with its window on a private X server (Xvfb) and headless, and is timed from
// its start to "VRX sucessful updated!". The peers (curl -K, curl --parallel --parallel-max 6,
// aria2c -j6, wget) fetch the same files from the same stock nginx, on the loopback interface
// or through a user-space relay that adds a round-trip time; each peer run is read twice, when
// the program ends and after an fsync of each file it wrote and of its folder, because the
// launcher's figure includes making the update durable. A row's reference is the fastest peer
// of that kind. One row has another program writing a large file to the same file system
// during every run; the starts with nothing to update (an empty and a large game folder) are
// held against a bare Qt window's first paint (first_paint). With --launcher-before, a second
// build takes its turns in the same rounds, so one run gives the before and the after column.
// Every side takes its turn in every round, the order rotating from round to round, after one
// warm-up round; the tables give the median, the least and the most of the measured rounds.
//
// Usage: e2e_bench [--smoke | --full] [--rounds N] [--only GROUP,...] [--launcher EXE]
//                  [--launcher-before EXE] [--work DIR] [size options]
//   --smoke            one round of tiny rows: does everything run?
//   --full             the full sizes: 2,000 x 4 KiB, 200 x 1 MiB, 2 GiB, 10,000 and 50,000
//                      x 4 KiB, 600 x 4 KiB and 100 x 1 MiB through 20 and 50 ms
//   --rounds N         measured rounds per row (default 3), after one warm-up round
//   --only GROUP,...   loopback, many, large, delay, writer, nothing
//   --launcher EXE     the Launcher.exe under test (default: this build's, for servers that
//                      do not sign)
//   --launcher-before EXE  another build's Launcher.exe (bench/build-launcher.sh makes one
//                      from any commit), measured in the same rounds
//   --work DIR         where the files go (default: the system's temporary folder); a real
//                      disk, since durability is part of what is measured
//   --small N --medium N --large MiB --many N,... --delays MS,... --delay-small N
//   --delay-medium N --writer MiB --nothing N,...   the rows' sizes (see Sizes below)

#include "BenchE2e.h"
#include "BenchProxy.h"
#include "BenchSync.h"
#include "support/NginxServer.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace vrx::bench;
using vrx::test::NginxServer;

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

// The rows' sizes. The defaults keep a whole run to about ten minutes on a desktop machine.
struct Sizes {
    int Rounds = 3;
    int Small = 1000;              // loopback: N x 4 KiB
    int Medium = 100;              // loopback: N x 1 MiB
    qint64 LargeMiB = 512;         // loopback: one file of this size
    QList<int> Many{5000};         // loopback: N x 4 KiB, per entry
    QList<int> Delays{20};         // round trips through the relay, ms
    int DelaySmall = 100;          // through the relay: N x 4 KiB
    int DelayMedium = 20;          // through the relay: N x 1 MiB
    qint64 WriterMiB = 1024;       // what the other program writes beside a 1 x 4 KiB update
    QList<int> Nothing{0, 100000}; // files in the game folder, a start with nothing to update
};

Sizes SmokeSizes() {
    Sizes sizes;
    sizes.Rounds = 1;
    sizes.Small = 20;
    sizes.Medium = 2;
    sizes.LargeMiB = 8;
    sizes.Many = {200};
    sizes.DelaySmall = 10;
    sizes.DelayMedium = 2;
    sizes.WriterMiB = 32;
    sizes.Nothing = {0, 1000};
    return sizes;
}

Sizes FullSizes() {
    Sizes sizes;
    sizes.Small = 2000;
    sizes.Medium = 200;
    sizes.LargeMiB = 2048;
    sizes.Many = {10000, 50000};
    sizes.Delays = {20, 50};
    sizes.DelaySmall = 600;
    sizes.DelayMedium = 100;
    return sizes;
}

const QStringList Groups{QStringLiteral("loopback"), QStringLiteral("many"),
                         QStringLiteral("large"),    QStringLiteral("delay"),
                         QStringLiteral("writer"),   QStringLiteral("nothing")};

QString Number(qint64 n) {
    return QLocale(QLocale::English).toString(n);
}

Scenario Files(const QString &folder, int count, qint64 size, const QString &suffix = {}) {
    Scenario scenario;
    scenario.Name = QStringLiteral("%1 x %2%3")
                        .arg(Number(count),
                             size >= MiB ? Number(size / MiB) + QStringLiteral(" MiB")
                                         : Number(size / KiB) + QStringLiteral(" KiB"),
                             suffix);
    scenario.Folder = folder;
    scenario.Count = count;
    scenario.Size = size;
    return scenario;
}

std::vector<Case> Cases(const Sizes &sizes, const QStringList &only) {
    std::vector<Case> cases;
    const auto wanted = [&](const QString &group) { return only.contains(group); };
    if (wanted(QStringLiteral("loopback"))) {
        cases.push_back({Files(QStringLiteral("small"), sizes.Small, 4 * KiB)});
        cases.push_back({Files(QStringLiteral("medium"), sizes.Medium, MiB)});
    }
    if (wanted(QStringLiteral("many"))) {
        for (const int count : sizes.Many) {
            cases.push_back({Files(QStringLiteral("many"), count, 4 * KiB)});
        }
    }
    if (wanted(QStringLiteral("large"))) {
        cases.push_back({Files(QStringLiteral("large"), 1, sizes.LargeMiB * MiB)});
    }
    if (wanted(QStringLiteral("delay"))) {
        for (const int ms : sizes.Delays) {
            const QString via = QStringLiteral(", %1 ms round trip").arg(ms);
            cases.push_back({Files(QStringLiteral("dsmall"), sizes.DelaySmall, 4 * KiB, via), ms});
            cases.push_back({Files(QStringLiteral("dmedium"), sizes.DelayMedium, MiB, via), ms});
        }
    }
    if (wanted(QStringLiteral("writer"))) {
        const int quiet = int(cases.size());
        cases.push_back({Files(QStringLiteral("one"), 1, 4 * KiB, QStringLiteral(", quiet"))});
        Case busy{Files(QStringLiteral("one"), 1, 4 * KiB,
                        QStringLiteral(", %1 MiB written beside").arg(Number(sizes.WriterMiB)))};
        busy.WriterMiB = sizes.WriterMiB;
        busy.QuietRow = quiet;
        cases.push_back(busy);
    }
    if (wanted(QStringLiteral("nothing"))) {
        for (const int files : sizes.Nothing) {
            Case start;
            start.What.Name =
                QStringLiteral("nothing to update, %1 files in the game").arg(Number(files));
            start.What.Folder = QStringLiteral("nothing");
            start.Nothing = true;
            start.GameFiles = files;
            cases.push_back(start);
        }
    }
    return cases;
}

QList<int> Numbers(const QString &list) {
    QList<int> numbers;
    for (const QString &item : list.split(u',', Qt::SkipEmptyParts)) {
        numbers << qMax(0, item.toInt());
    }
    return numbers;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: e2e_bench [--smoke | --full] [--rounds N] [--only GROUP,...] "
                 "[--launcher EXE] [--launcher-before EXE] [--work DIR] [--small N] "
                 "[--medium N] [--large MiB] [--many N,...] [--delays MS,...] "
                 "[--delay-small N] [--delay-medium N] [--writer MiB] [--nothing N,...]\n"
                 "groups: %s\n",
                 qPrintable(Groups.join(u',')));
    return 2;
}

std::vector<Side> MakeSides(const QString &after, const QString &before, const QString &display) {
    std::vector<Side> sides;
    const bool compare = !before.isEmpty();
    QStringList displays; // the window's display where there is one, and headless
    if (!display.isEmpty()) {
        displays << display;
    }
    displays << QString();
    for (const bool isBefore : {false, true}) {
        if (isBefore && !compare) {
            continue;
        }
        const QString label = !compare   ? QStringLiteral("launcher")
                              : isBefore ? QStringLiteral("before")
                                         : QStringLiteral("after");
        for (const QString &shown : displays) {
            Side side;
            side.What = Side::Launcher;
            side.Name = label + (shown.isEmpty() ? QStringLiteral(", headless")
                                                 : QStringLiteral(", window"));
            side.Exe = isBefore ? before : after;
            side.Before = isBefore;
            side.Display = shown;
            sides.push_back(side);
        }
    }
    for (const Side::Kind kind : {Side::BareQt, Side::TextQt}) {
        for (const QString &shown : displays) {
            Side side;
            side.What = kind;
            side.Name =
                (kind == Side::BareQt ? QStringLiteral("bare Qt") : QStringLiteral("Qt text")) +
                (shown.isEmpty() ? QStringLiteral(", headless") : QStringLiteral(", window"));
            side.Exe = QStringLiteral(VRX_FIRST_PAINT_EXE);
            side.Display = shown;
            sides.push_back(side);
        }
    }
    for (const Peer peer : AllPeers) {
        if (!PeerInstalled(peer)) {
            std::fprintf(stderr, "%s is not installed: left out (bash scripts/setup.sh)\n",
                         PeerName(peer));
            continue;
        }
        Side side;
        side.What = Side::PeerProgram;
        side.Name = QString::fromLatin1(PeerName(peer));
        side.Program = peer;
        sides.push_back(side);
    }
    return sides;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Sizes sizes = args.contains(QStringLiteral("--smoke"))  ? SmokeSizes()
                  : args.contains(QStringLiteral("--full")) ? FullSizes()
                                                            : Sizes();
    QStringList only = Groups;
    QString launcherExe = QStringLiteral(VRX_LAUNCHER_EXE);
    QString beforeExe;
    QString workRoot = QDir::tempPath();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--smoke") || arg == QLatin1String("--full")) {
            continue;
        }
        if (i + 1 >= args.size()) {
            return Usage();
        }
        const QString value = args[++i];
        if (arg == QLatin1String("--rounds")) {
            sizes.Rounds = qMax(1, value.toInt());
        } else if (arg == QLatin1String("--only")) {
            only = value.split(u',', Qt::SkipEmptyParts);
            for (const QString &group : only) {
                if (!Groups.contains(group)) {
                    return Usage();
                }
            }
        } else if (arg == QLatin1String("--launcher")) {
            launcherExe = value;
        } else if (arg == QLatin1String("--launcher-before")) {
            beforeExe = value;
        } else if (arg == QLatin1String("--work")) {
            workRoot = value;
        } else if (arg == QLatin1String("--small")) {
            sizes.Small = qMax(1, value.toInt());
        } else if (arg == QLatin1String("--medium")) {
            sizes.Medium = qMax(1, value.toInt());
        } else if (arg == QLatin1String("--large")) {
            sizes.LargeMiB = qMax<qint64>(1, value.toLongLong());
        } else if (arg == QLatin1String("--many")) {
            sizes.Many = Numbers(value);
        } else if (arg == QLatin1String("--delays")) {
            sizes.Delays = Numbers(value);
        } else if (arg == QLatin1String("--delay-small")) {
            sizes.DelaySmall = qMax(1, value.toInt());
        } else if (arg == QLatin1String("--delay-medium")) {
            sizes.DelayMedium = qMax(1, value.toInt());
        } else if (arg == QLatin1String("--writer")) {
            sizes.WriterMiB = qMax<qint64>(1, value.toLongLong());
        } else if (arg == QLatin1String("--nothing")) {
            sizes.Nothing = Numbers(value);
        } else {
            return Usage();
        }
    }
    for (const QString &exe : {launcherExe, beforeExe}) {
        if (!exe.isEmpty() && !QFileInfo(exe).isExecutable()) {
            std::fprintf(stderr, "no launcher at %s\n", qPrintable(exe));
            return 2;
        }
    }
    std::vector<Case> cases = Cases(sizes, only);
    if (cases.empty()) {
        return Usage();
    }

    QElapsedTimer wholeRun;
    wholeRun.start();
    QTemporaryDir work(workRoot + QStringLiteral("/e2e_bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(workRoot));
        return 1;
    }
    vrx::test::XvfbServer xvfb;
    if (!xvfb.IsRunning()) {
        std::fprintf(stderr, "no window runs: %s\n", qPrintable(xvfb.Failure()));
    }
    std::printf("launcher: %s\n", qPrintable(launcherExe));
    if (!beforeExe.isEmpty()) {
        std::printf("before:   %s\n", qPrintable(beforeExe));
    }
    std::printf("files in: %s; %d measured rounds after a warm-up\n", qPrintable(work.path()),
                sizes.Rounds);
    LauncherRun installation(work.filePath(QStringLiteral("run")));
    Bench bench;
    bench.Sides = MakeSides(launcherExe, beforeExe, xvfb.IsRunning() ? xvfb.Display() : QString());
    bench.Installation = &installation;
    bench.PeerDir = work.filePath(QStringLiteral("peer"));
    bench.PeerList = work.filePath(QStringLiteral("peer.list"));
    bench.WriterFile = work.filePath(QStringLiteral("writer.bin"));
    bench.Rounds = sizes.Rounds;

    std::vector<Row> rows;
    bool failed = false;
    for (size_t i = 0; i < cases.size(); ++i) {
        Case &which = cases[i];
        std::printf("creating %s...\n", qPrintable(which.What.Name));
        std::fflush(stdout);
        const QString tree = work.filePath(QStringLiteral("tree-%1").arg(i));
        const QString updateDir = tree + QStringLiteral("/files/update");
        if (!MakeFiles(updateDir, which.What) ||
            !LauncherRun::WriteManifest(updateDir, which.What, which.Nothing ? 33 : 34)) {
            std::fprintf(stderr, "cannot write below %s\n", qPrintable(updateDir));
            return 1;
        }
        const QString gameFiles = installation.GameFolder() + QStringLiteral("maps");
        QDir(gameFiles).removeRecursively();
        installation.Keep(which.Nothing ? QStringLiteral("maps") : QString());
        if (which.Nothing && !MakeGameFiles(gameFiles, which.GameFiles)) {
            std::fprintf(stderr, "cannot write below %s\n", qPrintable(gameFiles));
            return 1;
        }
        // What was just made is on the disk before the first run, which would write it out
        // otherwise.
        if (!SyncFileSystem(work.path())) {
            std::fprintf(stderr, "cannot sync %s\n", qPrintable(work.path()));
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
        bench.Host = which.RoundTripMs > 0 ? proxy.Host() : server.Host();
        rows.push_back(Row{which, {}, {}});
        Measure(rows.back(), bench);
        failed = failed || !rows.back().Failure.isEmpty();
        Clear(bench.PeerDir);
        QDir(tree).removeRecursively(); // a large tree is not kept for the next row
    }
    QDir(installation.GameFolder()).removeRecursively();
    const bool met = PrintTables(rows, bench.Sides);
    std::printf("whole run: %.0f s\n", double(wholeRun.elapsed()) / 1e3);
    return failed ? 1 : met ? 0 : 3;
}
