// Patch, verify and repair benchmark: what a player waits for and what crosses the wire when
// a large archive changes by a little, when the game files are checked, and when damaged ones
// are fetched again, each held side by side in the same rounds against the tool a publisher
// would measure it with. The built Launcher.exe runs as a process of its own with its window
// on a private X server (Xvfb; headless when there is none), against stock nginx on the
// loopback interface, whose access log says what was sent. The releases are made by the
// built vrx-publish, signed with a key made for the run that the installation's settings
// trust (patches and the inventory are used only from a signed manifest).
//
//   patch   an archive (256 MiB) in two releases: NEW has 1 % of OLD's bytes overwritten in
//           short scattered runs and one block of 1/256 of its size inserted at a third. The
//           launcher brings an installation of OLD up to date; its bytes on the wire are held
//           to the size of zstd -19 --long=31 --patch-from=OLD NEW (at most 1.3 times), its
//           rebuild, from the patch's "Downloading: " line (the installed file's digest is
//           known by then) to "VRX sucessful updated!" (patch fetch, rebuild, digest check,
//           sync), to zstd -d --long=31 --patch-from=OLD of that patch (at most 2 times), and
//           its anonymous memory (RssAnon, sampled from /proc about every millisecond from
//           that line on) to 64 MiB above what it was at that line.
//   verify  a tree of 2,000 files, 2 GiB, as installed: launcher +verify, from "Verifying
//           game files..." to "Verified ...", against find | xargs -P$(nproc) -n 64 openssl
//           dgst -sha256 over the same folder, both with the tree read just before (warm page
//           cache); at most 1.25 times.
//   repair  ten faults planted in that tree each round (see BenchFaults.cpp), then +verify:
//           all ten repaired, every other file untouched (inode, time and size), and the bytes
//           of game files nginx sent at most 5 % above the damaged files' size; the manifest,
//           its signature and the inventory are shown beside.
//
// Every side takes its turn in every round, the order rotating from round to round, after one
// warm-up round; the tables give the median, the least and the most of the measured rounds.
// The game data is not noise: see GameBytes (BenchGameData.h).
//
// Usage: patch_repair_bench [--smoke] [--rounds N] [--only patch,verify] [--archive MiB]
//                           [--files N] [--tree MiB] [--launcher EXE] [--publish EXE]
//                           [--work DIR]
//   --smoke         one round of small sizes (an 8 MiB archive, 100 files of 32 MiB together):
//                   does everything run?
//   --rounds N      measured rounds (default 3), after one warm-up round
//   --only ROWS     patch, verify (verify includes the repair)
//   --archive MiB   the archive's size (default 256; 2030 for the launcher's memory with a
//                   2 GiB file: NEW then stays below the 2 GiB zstd --patch-from takes, and
//                   level 19 takes long to make the patch)
//   --files N --tree MiB   the verify tree (default 2,000 files, 2,048 MiB)
//   --launcher EXE  the Launcher.exe under test (default: this build's, for servers that do
//                   not sign; it trusts the run's key through UpdateKey)
//   --publish EXE   the vrx-publish that makes the releases (default: this build's)
//   --work DIR      where the files go (default: the system's temporary folder; about four
//                   times the archive and three times the tree)
// Exit status: 0 every target met, 3 one missed, 1 a run failed, 2 a usage error.

#include "BenchPatchRepair.h"

#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace vrx::bench;

namespace {

constexpr qint64 MiB = 1024 * 1024;

int Usage() {
    std::fprintf(stderr, "usage: patch_repair_bench [--smoke] [--rounds N] [--only patch,verify] "
                         "[--archive MiB] [--files N] [--tree MiB] [--launcher EXE] "
                         "[--publish EXE] [--work DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool smoke = args.contains(QStringLiteral("--smoke"));
    int rounds = smoke ? 1 : 3;
    qint64 archiveMiB = smoke ? 8 : 256;
    int files = smoke ? 100 : 2000;
    qint64 treeMiB = smoke ? 32 : 2048;
    QStringList only{QStringLiteral("patch"), QStringLiteral("verify")};
    QString launcher = QStringLiteral(VRX_LAUNCHER_EXE);
    QString publish = QStringLiteral(VRX_PUBLISH_EXE);
    QString workRoot = QDir::tempPath();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--smoke")) {
            continue;
        }
        if (i + 1 >= args.size()) {
            return Usage();
        }
        const QString value = args[++i];
        if (arg == QLatin1String("--rounds")) {
            rounds = qMax(1, value.toInt());
        } else if (arg == QLatin1String("--only")) {
            only = value.split(u',', Qt::SkipEmptyParts);
            for (const QString &row : only) {
                if (row != QLatin1String("patch") && row != QLatin1String("verify")) {
                    return Usage();
                }
            }
        } else if (arg == QLatin1String("--archive")) {
            archiveMiB = qMax<qint64>(1, value.toLongLong());
        } else if (arg == QLatin1String("--files")) {
            files = qMax(20, value.toInt());
        } else if (arg == QLatin1String("--tree")) {
            treeMiB = qMax<qint64>(1, value.toLongLong());
        } else if (arg == QLatin1String("--launcher")) {
            launcher = value;
        } else if (arg == QLatin1String("--publish")) {
            publish = value;
        } else if (arg == QLatin1String("--work")) {
            workRoot = value;
        } else {
            return Usage();
        }
    }
    for (const QString &exe : {launcher, publish}) {
        if (!QFileInfo(exe).isExecutable()) {
            std::fprintf(stderr, "no program at %s\n", qPrintable(exe));
            return 2;
        }
    }

    QElapsedTimer wholeRun;
    wholeRun.start();
    QTemporaryDir work(workRoot + QStringLiteral("/patch_repair_bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(workRoot));
        return 1;
    }
    BenchSetup setup;
    setup.Work = work.path();
    setup.Launcher = launcher;
    setup.Publish = publish;
    setup.KeyFile = work.filePath(QStringLiteral("publisher.key"));
    setup.Rounds = rounds;
    QString why;
    QByteArray printed;
    if (RunTimed(publish, {QStringLiteral("keygen"), setup.KeyFile}, why, &printed) < 0) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    setup.PublicKey = QString::fromLatin1(printed.trimmed().split('\n').last().trimmed());
    vrx::test::XvfbServer xvfb;
    if (xvfb.IsRunning()) {
        setup.Display = xvfb.Display();
    } else {
        std::fprintf(stderr, "no window runs (%s): the launcher runs headless\n",
                     qPrintable(xvfb.Failure()));
    }
    std::printf("launcher: %s%s\npublish:  %s\nfiles in: %s; %d measured rounds after a "
                "warm-up\n",
                qPrintable(launcher), setup.Display.isEmpty() ? " (headless)" : " (window)",
                qPrintable(publish), qPrintable(work.path()), rounds);
    std::fflush(stdout);

    bool failed = false;
    bool met = true;
    if (only.contains(QStringLiteral("patch"))) {
        met = PatchRow(setup, archiveMiB * MiB, failed) && met;
        QDir(work.filePath(QStringLiteral("patch"))).removeRecursively();
    }
    if (!failed && only.contains(QStringLiteral("verify"))) {
        met = VerifyRows(setup, files, treeMiB * MiB, failed) && met;
        QDir(work.filePath(QStringLiteral("verify"))).removeRecursively();
    }
    std::printf("whole run: %.0f s\n", double(wholeRun.elapsed()) / 1e3);
    return failed ? 1 : met ? 0 : 3;
}
