/*
 * Measures the update of one large archive through a patch, against zstd's own patching of the
 * same pair. PatchRow writes both releases, has vrx-publish and zstd make their patches, serves
 * the release through nginx, then alternates launcher updates with zstd -d runs. The counted
 * rounds gather in PatchSeries, and the results are held against the targets at the top. A failed
 * step leaves through the fail lambda, so false with failed untouched means a missed target.
 */
#include "BenchPatchRepair.h"

#include "BenchFaults.h"
#include "BenchSync.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace vrx::bench {

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr double WireTarget = 1.3;    // the launcher's bytes on the wire over zstd's patch
constexpr double RebuildTarget = 2.0; // its rebuild over zstd -d --patch-from
// In KiB, as the RssAnon samples are. The last line of the report spells out "64 MiB" by itself
// and has to change along with this.
constexpr qint64 MemoryTargetKiB = 64 * 1024;

QString Number(qint64 n) {
    return QLocale(QLocale::English).toString(n);
}

// One entry per counted round in each list: nanoseconds, except bytes in Wire and PatchWire and
// KiB in Anon.
struct PatchSeries {
    std::vector<qint64> Update;  // launcher: start to "VRX sucessful updated!"
    std::vector<qint64> Rebuild; // launcher: the patch's "Downloading: " to the end
    std::vector<qint64> Wire;    // launcher: every byte nginx sent for the update
    std::vector<qint64> PatchWire;
    std::vector<qint64> Anon; // launcher: RssAnon peak above its baseline, KiB
    std::vector<qint64> Zstd; // zstd -d --patch-from, as it ends
    std::vector<qint64> ZstdSynced;
};

} // namespace

// setup.Rounds must be at least 1: the warm-up round is not recorded, and the medians and the
// maximum at the end need a value.
bool PatchRow(const BenchSetup &setup, qint64 archiveBytes, bool &failed) {
    const QString root = setup.Work + QStringLiteral("/patch");
    const QString oldTree = root + QStringLiteral("/old");
    const QString newTree = root + QStringLiteral("/new");
    const QString server = root + QStringLiteral("/server");
    const QString oldFile = oldTree + QStringLiteral("/data/big.pak");
    const QString newFile = newTree + QStringLiteral("/data/big.pak");
    const QString cliPatch = root + QStringLiteral("/cli.zst");
    const QString cliOut = root + QStringLiteral("/zstd-out.pak");
    QDir().mkpath(oldTree + QStringLiteral("/data"));
    QDir().mkpath(newTree + QStringLiteral("/data"));
    // Returns false itself, so that "return fail(...)" reports the reason, sets failed and ends
    // the row in one statement.
    auto fail = [&](const QString &why) {
        std::fprintf(stderr, "patch: %s\n", qPrintable(why));
        failed = true;
        return false;
    };

    std::printf("patch: writing a %s MiB archive in two releases...\n",
                qPrintable(Number(archiveBytes / MiB)));
    // Flushed before the long step, or the line could sit in the buffer while the archive is
    // written when stdout is a pipe or a file.
    std::fflush(stdout);
    const QByteArray newDigest = WriteArchivePair(oldFile, newFile, archiveBytes);
    if (newDigest.isEmpty()) {
        return fail(QStringLiteral("cannot write the archive in ") + root);
    }
    // What the installed file must match after an update. The size is read back because the
    // inserted block makes the new archive larger than archiveBytes: 256 MiB grows by 1 MiB.
    const TreeFile expected{QStringLiteral("data/big.pak"), QFileInfo(newFile).size(), newDigest};
    QString why;
    std::printf("patch: vrx-publish release, and zstd -19 --long=31 --patch-from...\n");
    std::fflush(stdout);
    // Both make a level-19 patch of the same pair on one core each: side by side, so the
    // setup takes the time of one.
    QProcess zstd;
    zstd.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer making;
    making.start();
    // start() does not wait for the end, so zstd works while RunTimed below blocks on vrx-publish.
    // --long=31 permits a window of 2^31 bytes for matches far back in the old archive; the
    // decompression below passes the same value.
    zstd.start(QStringLiteral("zstd"),
               {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("-19"),
                QStringLiteral("--long=31"), QStringLiteral("--patch-from=") + oldFile, newFile,
                QStringLiteral("-o"), cliPatch});
    // Release 34 is one above the 33 that LayOut installs below, so the launcher finds something
    // to update. The path of the served patch repeats the number.
    const qint64 released = RunTimed(setup.Publish,
                                     {QStringLiteral("release"), oldTree, newTree,
                                      QStringLiteral("--into"), server, QStringLiteral("--key"),
                                      setup.KeyFile, QStringLiteral("--ver"), QStringLiteral("34")},
                                     why);
    // Waited for before either result is looked at, so zstd is not still running when a failed
    // release ends the row, and made covers both programs.
    const bool zstdEnded = zstd.waitForFinished(-1);
    const qint64 made = making.nsecsElapsed();
    if (released < 0) {
        return fail(why);
    }
    if (!zstdEnded || zstd.exitStatus() != QProcess::NormalExit || zstd.exitCode() != 0) {
        return fail(QStringLiteral("zstd could not make the patch: ") +
                    QString::fromLocal8Bit(zstd.readAll().right(800)));
    }
    const QString servedPatch =
        server + QStringLiteral("/files/update/34/patches/data/big.pak.zst");
    const qint64 cliSize = QFileInfo(cliPatch).size();
    // QFileInfo gives size 0 for a file that does not exist, which is how a release without a
    // patch is noticed below.
    const qint64 servedSize = QFileInfo(servedPatch).size();
    // How the content compresses by itself, to show it is not noise.
    const QString alone = root + QStringLiteral("/alone.zst");
    if (RunTimed(QStringLiteral("zstd"),
                 {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("-3"), newFile,
                  QStringLiteral("-o"), alone},
                 why) < 0) {
        return fail(why);
    }
    const qint64 aloneSize = QFileInfo(alone).size();
    QFile::remove(alone);
    std::printf("patch: new archive %s bytes (zstd -3 alone: %.1f %% of it); zstd's patch %s "
                "bytes (%.2f %%); the release's patch %s bytes; release %.1f s, both patches "
                "made side by side in %.1f s\n",
                qPrintable(Number(expected.Size)),
                100.0 * double(aloneSize) / double(expected.Size), qPrintable(Number(cliSize)),
                100.0 * double(cliSize) / double(expected.Size), qPrintable(Number(servedSize)),
                double(released) / 1e9, double(made) / 1e9);
    // Reported, but not a failure yet: the rounds go on, and the row fails there if the launcher
    // ends on a line other than UpdatedLine.
    if (servedSize <= 0) {
        std::printf("patch: the release has no patch at %s: this vrx-publish makes none\n",
                    qPrintable(servedPatch));
    }

    vrx::test::NginxServer nginx;
    vrx::test::NginxServer::Settings settings;
    // The byte counts of each round come from the requests nginx logged.
    settings.AccessLog = true;
    if (!nginx.Start(server, settings)) {
        return fail(nginx.Error());
    }
    // Six QStrings in the order GameInstall declares them, so two swapped ones would still
    // compile. The first needs its closing '/', because file names are appended to it directly.
    GameInstall install{root + QStringLiteral("/game/"),
                        root,
                        setup.Launcher,
                        nginx.Host(),
                        setup.PublicKey,
                        setup.Display};
    const QString installed = install.Game + QStringLiteral("data/big.pak");
    WatchPlan plan;
    // The rebuild time runs from this mark, MarkNs[0], to the end line.
    plan.Marks = {QByteArrayLiteral("Downloading: ")};
    // The second and third lines mean that no patched update took place. Watching for them too
    // ends such a run at once, and the check of run->End then turns it into a failure instead of a
    // timing.
    plan.Ends = {QByteArray(UpdatedLine), QByteArrayLiteral("Patch not used for "),
                 QByteArrayLiteral("Updates not found.")};
    plan.SampleFrom = 0;

    PatchSeries series;
    // Runs Rounds + 1 times: with Rounds at 3, rounds 0 to 3 run and 1 to 3 are recorded.
    for (int round = 0; round <= setup.Rounds; ++round) { // round 0 warms the caches up
        for (int turn = 0; turn < 2; ++turn) {
            // The side that goes first changes from round to round: launcher then zstd in round 0,
            // zstd then launcher in round 1. Neither side gains each time from what the other left
            // in the caches.
            const bool launcher = (round + turn) % 2 == 0;
            if (launcher) {
                // Puts the old archive back where the last round left the updated one; without the
                // removal QFile::copy would refuse to overwrite it.
                QFile::remove(installed);
                QDir().mkpath(install.Game + QStringLiteral("data"));
                if (!QFile::copy(oldFile, installed) || !install.LayOut(33)) {
                    return fail(QStringLiteral("cannot lay out the installation in ") +
                                install.Game);
                }
                // The same nginx serves all the rounds, so the count before the run marks where
                // this round's requests begin.
                const qsizetype first = nginx.Requests().size();
                const std::optional<WatchRun> run = install.Run({}, plan, why);
                if (!run) {
                    return fail(why);
                }
                if (run->End != UpdatedLine) {
                    return fail(QStringLiteral("the launcher did not update through the patch: ") +
                                QString::fromLocal8Bit(run->Said.right(800)));
                }
                // nginx logs a request when it is finished, which can be after the launcher has
                // printed its last line. Reading the log earlier could miss bytes.
                if (!nginx.WaitUntilIdle()) {
                    return fail(QStringLiteral("nginx never went idle"));
                }
                const WireBytes sent = SentSince(nginx, first, QByteArrayLiteral(".zst"));
                // Compared after the clock has stopped and before anything is recorded, so a quick
                // update with wrong content cannot enter the figures.
                if (!IsIntact(installed, expected)) {
                    return fail(QStringLiteral("the updated archive is not the new release's"));
                }
                std::printf("  round %d  launcher  update %.3f s, rebuild %.3f s, %s bytes "
                            "sent, RssAnon +%.1f MiB\n",
                            round, double(run->EndNs) / 1e9,
                            double(run->EndNs - run->MarkNs[0]) / 1e9, qPrintable(Number(sent.All)),
                            double(run->PeakKiB - run->BaselineKiB) / 1024.0);
                // The warm-up round is checked and printed like the others, but left out of the
                // series.
                if (round > 0) {
                    series.Update.push_back(run->EndNs);
                    series.Rebuild.push_back(run->EndNs - run->MarkNs[0]);
                    series.Wire.push_back(sent.All);
                    series.PatchWire.push_back(sent.Matching);
                    series.Anon.push_back(run->PeakKiB - run->BaselineKiB);
                }
            } else {
                QFile::remove(cliOut);
                // Done before the timer starts, so that writes left from the launcher's turn are
                // not billed to zstd.
                if (!SyncFileSystem(root)) {
                    return fail(QStringLiteral("cannot sync ") + root);
                }
                QElapsedTimer timer;
                timer.start();
                // Two clocks run here: ns is zstd's run alone, while timer goes on through the
                // sync of the output and gives the longer time in synced.
                const qint64 ns = RunTimed(QStringLiteral("zstd"),
                                           {QStringLiteral("-q"), QStringLiteral("-d"),
                                            QStringLiteral("-f"), QStringLiteral("--long=31"),
                                            QStringLiteral("--patch-from=") + oldFile, cliPatch,
                                            QStringLiteral("-o"), cliOut},
                                           why);
                if (ns < 0) {
                    return fail(why);
                }
                if (!SyncEachFile(root, {QStringLiteral("zstd-out.pak")})) {
                    return fail(QStringLiteral("cannot sync ") + cliOut);
                }
                const qint64 synced = timer.nsecsElapsed();
                std::printf("  round %d  zstd -d --patch-from  %.3f s, synced %.3f s\n", round,
                            double(ns) / 1e9, double(synced) / 1e9);
                if (round > 0) {
                    series.Zstd.push_back(ns);
                    series.ZstdSynced.push_back(synced);
                }
            }
            std::fflush(stdout);
        }
    }
    // The installation and zstd's output go; both releases, the served folder and the patches stay
    // below root.
    QDir(install.Game).removeRecursively();
    QFile::remove(cliOut);

    // Every byte sent for the update counts here, not just the patch: a median of 1,200,000 bytes
    // against a zstd patch of 1,000,000 gives 1.2, within the target.
    const double wire = double(MedianOf(series.Wire)) / double(cliSize);
    // Divides by zstd's time as it ends, without the sync of its output; the synced time is shown
    // in the table but judged against nothing.
    const double rebuild = double(MedianOf(series.Rebuild)) / double(MedianOf(series.Zstd));
    // The worst round and not the median, since a memory limit holds only if no round goes over
    // it.
    const qint64 anon = *std::max_element(series.Anon.begin(), series.Anon.end());
    const bool wireMet = wire <= WireTarget;
    const bool rebuildMet = rebuild <= RebuildTarget;
    const bool anonMet = anon <= MemoryTargetKiB;
    // The inserted block is a 256th of the archive, so 256 MiB shows as 1,024 KiB.
    std::printf("\nPatch: %s MiB archive, 1 %% edited in scattered runs and %s KiB inserted; "
                "%d rounds, median (min–max)\n",
                qPrintable(Number(archiveBytes / MiB)),
                qPrintable(Number(archiveBytes / 256 / 1024)), setup.Rounds);
    std::printf("  %-52s %s\n", "launcher update (start to \"VRX sucessful updated!\")",
                qPrintable(SecondsCell(series.Update)));
    std::printf("  %-52s %s\n", "launcher rebuild (patch's \"Downloading: \" to updated)",
                qPrintable(SecondsCell(series.Rebuild)));
    std::printf("  %-52s %s\n", "zstd -d --long=31 --patch-from",
                qPrintable(SecondsCell(series.Zstd)));
    std::printf("  %-52s %s\n", "zstd -d --long=31 --patch-from, output synced",
                qPrintable(SecondsCell(series.ZstdSynced)));
    std::printf("  %-52s %s\n", "bytes nginx sent for the update",
                qPrintable(CountCell(series.Wire, 1, 0)));
    std::printf("  %-52s %s\n", "  of which the patch",
                qPrintable(CountCell(series.PatchWire, 1, 0)));
    std::printf("  %-52s %s\n", "zstd -19 --long=31 --patch-from patch",
                qPrintable(Number(cliSize)));
    // Dividing by 1024 turns the KiB samples into the MiB of the label.
    std::printf("  %-52s %s\n", "launcher RssAnon above its baseline, MiB",
                qPrintable(CountCell(series.Anon, 1024, 1)));
    std::printf("  wire bytes / zstd patch        %.3f   target <= %.2f  %s\n", wire, WireTarget,
                wireMet ? "met" : "MISSED");
    std::printf("  rebuild / zstd -d              %.3f   target <= %.2f  %s\n", rebuild,
                RebuildTarget, rebuildMet ? "met" : "MISSED");
    std::printf("  RssAnon peak above baseline    %.1f MiB  target <= 64 MiB  %s\n",
                double(anon) / 1024.0, anonMet ? "met" : "MISSED");
    // One missed target is enough for false; failed is left alone, which tells the caller that the
    // runs themselves worked.
    return wireMet && rebuildMet && anonMet;
}

} // namespace vrx::bench
