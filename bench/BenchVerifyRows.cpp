/*
 * Measures the launcher's verify and repair of an installed game and holds the verify against an
 * openssl pipeline over the same files. VerifyRows() writes a tree, publishes it, serves it with
 * nginx and copies it into an installation. Each round then runs three sides on that one
 * installation: a clean verify, openssl, and a repair of freshly planted faults. Since the
 * installation is shared, a repair has to leave it whole for the turns that follow. Medians over
 * the kept rounds are printed and compared with the targets.
 */
#include "BenchPatchRepair.h"

#include "BenchFaults.h"
#include "BenchSync.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocale>

#include <cstdio>

namespace vrx::bench {

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr double VerifyTarget = 1.25; // the launcher's verify over the openssl pipeline
constexpr double RepairTarget = 1.05; // game-file bytes fetched over the damaged files' size

QString Number(qint64 n) {
    // A fixed English locale groups the digits alike on each machine: 1234567 prints as
    // "1,234,567".
    return QLocale(QLocale::English).toString(n);
}

// Reads every file of the tree once, so each side starts with a warm page cache.
bool Warm(const QString &game, const QList<TreeFile> &files) {
    QByteArray buffer(4 * MiB, Qt::Uninitialized);
    for (const TreeFile &file : files) {
        QFile in(game + u'/' + file.Path);
        if (!in.open(QIODevice::ReadOnly)) {
            return false;
        }
        // The read in the condition is the whole work, as the bytes are not needed. It stops at 0
        // for the end of the file and at -1 for an error.
        while (in.read(buffer.data(), buffer.size()) > 0) {
        }
    }
    return true;
}

// Filled from round 1 on, one entry per round in each list. Verify and Whole come from the same
// run, as do Repair, Fetched and AllSent.
struct VerifySeries {
    std::vector<qint64> Verify;  // launcher +verify: "Verifying game files..." to "Verified"
    std::vector<qint64> Whole;   // launcher +verify: start to "Verified"
    std::vector<qint64> Openssl; // the openssl pipeline
    std::vector<qint64> Repair;  // launcher +verify with faults: "Verifying" to "Repaired"
    std::vector<qint64> Fetched; // bytes of game files sent for a repair
    std::vector<qint64> AllSent; // every byte sent for a repair
    int NotFixed = 0;            // damaged files left damaged, over the rounds
    int Touched = 0;             // other files whose inode, time or size changed
};

} // namespace

// False comes back both for a missed target and for a run that could not be done; only the second
// sets failed, so the caller can tell them apart.
bool VerifyRows(const BenchSetup &setup, int fileCount, qint64 treeBytes, bool &failed) {
    const QString root = setup.Work + QStringLiteral("/verify");
    const QString oldTree = root + QStringLiteral("/old");
    const QString newTree = root + QStringLiteral("/new");
    const QString server = root + QStringLiteral("/server");
    // Returns false so that a caller can report and leave in one statement.
    auto fail = [&](const QString &why) {
        std::fprintf(stderr, "verify: %s\n", qPrintable(why));
        failed = true;
        return false;
    };
    QDir().mkpath(oldTree);
    std::printf("verify: writing %s files, %s MiB...\n", qPrintable(Number(fileCount)),
                qPrintable(Number(treeBytes / MiB)));
    std::fflush(stdout);
    // This list stays the reference for the whole function: faults are chosen from it and repaired
    // files are compared with its entries.
    const QList<TreeFile> files = WriteTree(newTree, fileCount, treeBytes);
    if (files.isEmpty()) {
        return fail(QStringLiteral("cannot write the tree in ") + newTree);
    }
    QString why;
    // The version given here, 34, is also the number handed to each LayOut() call below.
    const qint64 released = RunTimed(setup.Publish,
                                     {QStringLiteral("release"), oldTree, newTree,
                                      QStringLiteral("--into"), server, QStringLiteral("--key"),
                                      setup.KeyFile, QStringLiteral("--ver"), QStringLiteral("34")},
                                     why);
    if (released < 0) {
        return fail(why);
    }
    std::printf("verify: released in %.1f s\n", double(released) / 1e9);
    std::fflush(stdout);
    vrx::test::NginxServer nginx;
    vrx::test::NginxServer::Settings settings;
    settings.AccessLog = true;
    if (!nginx.Start(server, settings)) {
        return fail(nginx.Error());
    }
    GameInstall install{root + QStringLiteral("/game/"),
                        root,
                        setup.Launcher,
                        nginx.Host(),
                        setup.PublicKey,
                        setup.Display};
    // The installation holds the release as the player got it, copied once.
    QDir().mkpath(install.Game);
    if (RunTimed(QStringLiteral("cp"),
                 {QStringLiteral("-r"), newTree + QStringLiteral("/data"), install.Game},
                 why) < 0 ||
        !install.LayOut(34)) {
        // An empty why means that the copy went through and LayOut() was what failed.
        return fail(why.isEmpty() ? QStringLiteral("cannot lay out ") + install.Game : why);
    }
    QDir(newTree).removeRecursively(); // the server holds its copy
    const QString data = install.Game + QStringLiteral("data");
    // Names are passed with NUL separators, so spaces in them do no harm. Each openssl gets up to
    // 64 files, with as many at once as there are processors: 1000 files make 16 calls. The path
    // stands in single quotes, so it must not hold one itself.
    const QString pipeline =
        QStringLiteral("find '%1' -type f -print0 | xargs -0 -P$(nproc) -n 64 openssl dgst "
                       "-sha256 >/dev/null")
            .arg(data);
    // Kept outside the loop because the ratio at the end needs it; it holds the total of the
    // latest repair turn.
    qint64 damagedBytes = 0;

    WatchPlan verifyPlan;
    verifyPlan.Marks = {QByteArrayLiteral("Verifying game files...")};
    // The bad outcomes are listed as ends too, so the watch stops at them and does not sit out its
    // time. What the launcher said is checked after the run.
    verifyPlan.Ends = {QByteArrayLiteral(" damaged, "), QByteArrayLiteral("not verified"),
                       QByteArrayLiteral("refused")};
    // A launcher without verify says nothing more once it found nothing to update.
    verifyPlan.GiveUpAfter = QByteArrayLiteral("Updates not found.");
    // The copy keeps the mark and the give-up line; only the ends differ.
    WatchPlan repairPlan = verifyPlan;
    // The space before the 0 matters: " 0 damaged, " does not match "10 damaged, ". A count above
    // zero does not end this watch, as the repair is still to come.
    repairPlan.Ends = {QByteArrayLiteral("Repaired "), QByteArrayLiteral("not repaired"),
                       QByteArrayLiteral("not verified"), QByteArrayLiteral("refused"),
                       QByteArrayLiteral(" 0 damaged, ")};
    const QStringList verifyArgument{QStringLiteral("+verify")};

    VerifySeries series;
    constexpr int Sides = 3; // launcher verify, openssl, launcher repair
    // The bound is inclusive: with Rounds at 5 the loop runs six times and five rounds are kept.
    for (int round = 0; round <= setup.Rounds; ++round) { // round 0 warms the caches up
        for (int turn = 0; turn < Sides; ++turn) {
            // The order turns with the round: 0, 1, 2, then 1, 2, 0, then 2, 0, 1. No side always
            // gains or suffers from the one before it.
            const int side = (round + turn) % Sides;
            if (!install.LayOut(34)) {
                return fail(QStringLiteral("cannot lay out ") + install.Game);
            }
            QList<TreeFile> damaged;
            QHash<QString, Stamp> stamps;
            if (side == 2) {
                damaged = PlantFaults(install.Game, files);
                if (damaged.isEmpty()) {
                    return fail(QStringLiteral("cannot plant the faults in ") + data);
                }
                // Started afresh each time, or the sizes would add up over the rounds.
                damagedBytes = 0;
                for (const TreeFile &file : damaged) {
                    damagedBytes += file.Size;
                }
                // Stamps are taken after the faults are planted and only of the files left alone,
                // so a later difference comes from the repair.
                for (const TreeFile &file : files) {
                    if (!damaged.contains(file)) {
                        stamps.insert(file.Path, StampOf(install.Game + file.Path));
                    }
                }
            }
            // The files that are there, in the page cache, and nothing waiting to be written.
            if (!Warm(install.Game, side == 2 ? QList<TreeFile>() : files) ||
                !SyncFileSystem(root)) {
                return fail(QStringLiteral("cannot read ") + data);
            }
            if (side == 1) {
                const qint64 ns =
                    RunTimed(QStringLiteral("bash"), {QStringLiteral("-c"), pipeline}, why);
                if (ns < 0) {
                    return fail(why);
                }
                std::printf("  round %d  openssl pipeline  %.3f s\n", round, double(ns) / 1e9);
                if (round > 0) {
                    series.Openssl.push_back(ns);
                }
                std::fflush(stdout);
                continue;
            }
            // Remembers how many requests came before, so that SentSince() counts this run's
            // alone.
            const qsizetype first = nginx.Requests().size();
            const std::optional<WatchRun> run =
                install.Run(verifyArgument, side == 0 ? verifyPlan : repairPlan, why);
            if (!run) {
                return fail(why);
            }
            // Waits for nginx to finish before its bytes are counted and before the next side is
            // timed.
            if (!nginx.WaitUntilIdle()) {
                return fail(QStringLiteral("nginx never went idle"));
            }
            // Counted from the "Verifying game files..." mark, which leaves out the launcher's
            // start: a mark at 0.4 s and an end at 2.9 s give 2.5 s.
            const qint64 took = run->EndNs - run->MarkNs[0];
            if (side == 0) {
                const QByteArray clean = ": 0 damaged, nothing to fetch.";
                // The watch also ends on a count such as "3 damaged, ", so the full sentence is
                // needed to know that the tree was found whole.
                if (!run->Said.contains(clean)) {
                    return fail(QStringLiteral("the verify did not say \"%1\": %2")
                                    .arg(QString::fromUtf8(clean),
                                         QString::fromLocal8Bit(run->Said.right(800))));
                }
                std::printf("  round %d  launcher verify   %.3f s (%.3f s from its start)\n", round,
                            double(took) / 1e9, double(run->EndNs) / 1e9);
                if (round > 0) {
                    series.Verify.push_back(took);
                    series.Whole.push_back(run->EndNs);
                }
                std::fflush(stdout);
                continue;
            }
            // Matching counts the requests under /data/, the game files; All adds the rest, such
            // as the manifest.
            const WireBytes sent = SentSince(nginx, first, QByteArrayLiteral("/data/"));
            int notFixed = 0;
            for (const TreeFile &file : damaged) {
                notFixed += IsIntact(install.Game + file.Path, file) ? 0 : 1;
            }
            int touched = 0;
            for (auto it = stamps.cbegin(); it != stamps.cend(); ++it) {
                // Inode, time and size are compared, so a file rewritten with the very same bytes
                // still counts as touched.
                touched += StampOf(install.Game + it.key()) == it.value() ? 0 : 1;
            }
            std::printf("  round %d  launcher repair   %.3f s, %s bytes of game files sent "
                        "(%s in all) for %s damaged; %d not fixed, %d others touched\n",
                        round, double(took) / 1e9, qPrintable(Number(sent.Matching)),
                        qPrintable(Number(sent.All)), qPrintable(Number(damagedBytes)), notFixed,
                        touched);
            // Another ending is printed but does not stop the benchmark; the damage it left shows
            // up in notFixed.
            if (run->End != QByteArrayLiteral("Repaired ")) {
                std::printf("  the repair ended on \"%s\": %s\n", run->End.constData(),
                            run->Said.right(600).constData());
            }
            std::fflush(stdout);
            if (round > 0) {
                series.Repair.push_back(took);
                series.Fetched.push_back(sent.Matching);
                series.AllSent.push_back(sent.All);
                series.NotFixed += notFixed;
                series.Touched += touched;
            } else if (notFixed > 0) {
                // The next rounds plant their faults in a tree the launcher left damaged.
                return fail(
                    QStringLiteral("the warm-up repair left %1 files damaged").arg(notFixed));
            }
        }
    }

    // Medians keep one slow round from deciding the result: 2.4 s against 2.0 s is 1.2, within
    // 1.25.
    const double verify = double(MedianOf(series.Verify)) / double(MedianOf(series.Openssl));
    // 104 MiB sent for 100 MiB of damaged files is 1.04, within 1.05. Sending whole files again
    // costs about 1.0, so the target leaves 5% on top.
    const double fetched = double(MedianOf(series.Fetched)) / double(damagedBytes);
    const bool verifyMet = verify <= VerifyTarget;
    const bool fetchedMet = fetched <= RepairTarget;
    // These are sums over the kept rounds, not medians: one file missed or touched in a single
    // round is enough to fail.
    const bool fixedMet = series.NotFixed == 0 && series.Touched == 0;
    std::printf("\nVerify: %s files, %s MiB, warm page cache; %d rounds, median (min–max)\n",
                qPrintable(Number(files.size())), qPrintable(Number(treeBytes / MiB)),
                setup.Rounds);
    std::printf("  %-52s %s\n", "launcher +verify (\"Verifying game files...\" to \"Verified\")",
                qPrintable(SecondsCell(series.Verify)));
    std::printf("  %-52s %s\n", "launcher +verify, from its start",
                qPrintable(SecondsCell(series.Whole)));
    std::printf("  %-52s %s\n", "find | xargs -P$(nproc) -n 64 openssl dgst -sha256",
                qPrintable(SecondsCell(series.Openssl)));
    std::printf("  verify / openssl               %.3f   target <= %.2f  %s\n", verify,
                VerifyTarget, verifyMet ? "met" : "MISSED");
    std::printf("\nRepair: %d faults planted in that tree each round:", FaultCount);
    for (int fault = 0; fault < FaultCount; ++fault) {
        // The first name follows the colon already printed; a semicolon goes before each later
        // one.
        std::printf("%s %s", fault ? ";" : "", FaultName(fault));
    }
    std::printf("\n  %-52s %s\n", "launcher +verify (\"Verifying game files...\" to \"Repaired\")",
                qPrintable(SecondsCell(series.Repair)));
    std::printf("  %-52s %s\n", "bytes of game files nginx sent",
                qPrintable(CountCell(series.Fetched, 1, 0)));
    std::printf("  %-52s %s\n", "every byte it sent (manifest twice, signature, inventory)",
                qPrintable(CountCell(series.AllSent, 1, 0)));
    std::printf("  %-52s %s\n", "the damaged files' size", qPrintable(Number(damagedBytes)));
    std::printf("  game-file bytes / damaged      %.3f   target <= %.2f  %s\n", fetched,
                RepairTarget, fetchedMet ? "met" : "MISSED");
    std::printf("  damaged files left damaged %d, other files touched %d (over %d rounds)  %s\n",
                series.NotFixed, series.Touched, setup.Rounds, fixedMet ? "met" : "MISSED");
    // The three verdicts are joined only here, after the table is printed, so a missed target
    // still shows all its figures.
    return verifyMet && fetchedMet && fixedMet;
}

} // namespace vrx::bench
