// Patch benchmark: the built Launcher.exe brings one large file up to date through a patch
// against the installed bytes, served by nginx on the loopback interface, and its anonymous
// memory (RssAnon, sampled from /proc every millisecond or two) is followed from the moment
// the file's turn comes ("Downloading: ") to the end of the update. Pages of the mapped
// installed, patch and rebuilt files are the page cache's and do not count. Beside it the same
// patch is applied by zstd -d --patch-from, for the time.
//
// Usage: patch_bench [--size MiB] [--level N] [--dir FOLDER]
//   --size MiB   the old file's size (default 2030: the new one, 0.5 % larger, stays below
//                the 2 GiB zstd --patch-from takes)
//   --level N    the level the patch is made with by zstd --long=31 (default 3: making a patch
//                of 2 GiB at level 19 takes a long time, and the memory does not depend on it)
//   --dir        where the files go (default: the system's temporary folder); needs about
//                four times the size free

#include "BenchMemory.h"
#include "support/Installation.h"
#include "support/LauncherProcess.h"
#include "support/NginxServer.h"
#include "support/Signing.h"
#include "support/TestFiles.h"
#include "support/TestPublisher.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace vrx::test;
using vrx::bench::RssAnonKiB;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 Chunk = 4 * MiB;

// The old file (noise) and the new one: about 1 % of its bytes changed in scattered runs, and
// a block of 1/200 of its size inserted at a third. Gives the new file's SHA-256.
QByteArray WritePair(const QString &oldPath, const QString &newPath, qint64 size) {
    QFile old(oldPath), edited(newPath);
    if (!old.open(QIODevice::WriteOnly) || !edited.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(oldPath));
    }
    QRandomGenerator random(7);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QByteArray chunk(Chunk, Qt::Uninitialized);
    for (qint64 at = 0; at < size; at += Chunk) {
        const qint64 length = std::min(Chunk, size - at);
        chunk.resize(length);
        random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), length / 4);
        old.write(chunk);
        if (at <= size / 3 && size / 3 < at + length) {
            QByteArray block(std::max<qint64>(size / 200, 4) & ~qint64(3), Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            const qint64 cut = size / 3 - at;
            QByteArray withBlock = chunk.left(cut) + block + chunk.mid(cut);
            chunk = withBlock;
        }
        for (qint64 runs = chunk.size() / 100 / 32; runs > 0; --runs) {
            const qint64 p = qint64(random.bounded(quint64(chunk.size())));
            const qint64 n = std::min<qint64>(1 + random.bounded(64), chunk.size() - p);
            for (qint64 i = 0; i < n; ++i) {
                chunk[p + i] = char(random.generate());
            }
        }
        edited.write(chunk);
        digest.addData(chunk);
    }
    return digest.result();
}

bool Run(const QString &program, const QStringList &arguments, double *seconds = nullptr) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    if (seconds) {
        *seconds = timer.nsecsElapsed() / 1e9;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    qint64 sizeMiB = 2030; // with the inserted block just below 2 GiB, what zstd --patch-from takes
    int level = 3;
    QString dir;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--size")) {
            sizeMiB = args[i + 1].toLongLong();
        } else if (args[i] == QLatin1String("--level")) {
            level = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--dir")) {
            dir = args[i + 1];
        }
    }
    qputenv("VRX_LAUNCHER_EXE", VRX_LAUNCHER_EXE);
    QTemporaryDir work(dir.isEmpty() ? QDir::tempPath() + QStringLiteral("/patch_bench-XXXXXX")
                                     : dir + QStringLiteral("/patch_bench-XXXXXX"));
    const QString tree = work.filePath(QStringLiteral("server"));
    const QString oldPath = work.filePath(QStringLiteral("old.pak"));
    const QString newPath = tree + QStringLiteral("/files/update/34/big.pak");
    const QString patchPath = tree + QStringLiteral("/files/update/34/patches/big.pak.zst");
    QDir().mkpath(tree + QStringLiteral("/files/update/34/patches"));

    std::printf("making a %lld MiB pair and its patch (zstd -%d --long=31)...\n", sizeMiB, level);
    std::fflush(stdout);
    const QByteArray newDigest = WritePair(oldPath, newPath, sizeMiB * MiB);
    double made = 0;
    if (!Run(QStringLiteral("zstd"),
             {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("-%1").arg(level),
              QStringLiteral("--long=31"), QStringLiteral("--patch-from=") + oldPath, newPath,
              QStringLiteral("-o"), patchPath},
             &made)) {
        qFatal("zstd could not make the patch");
    }
    const qint64 newSize = QFileInfo(newPath).size();
    const QByteArray patch = ReadFile(patchPath);
    std::printf("patch: %lld bytes for a file of %lld bytes (%.2f %%), made in %.1f s\n",
                qint64(patch.size()), newSize, 100.0 * patch.size() / newSize, made);

    TestPublisher publisher;
    const QByteArray oldDigest = [&] {
        QFile old(oldPath);
        old.open(QIODevice::ReadOnly);
        QCryptographicHash digest(QCryptographicHash::Sha256);
        digest.addData(&old);
        return digest.result();
    }();
    const QByteArray manifest =
        "<?xml version='1.0'?><update expires='2999-12-31T00:00:00Z'><lastver>34</lastver>"
        "<files ver='34'><file url='34/' size='" +
        QByteArray::number(newSize) + "' sha256='" + newDigest.toHex() + "'>big.pak</file>" +
        "<patch base='" + oldDigest.toHex() + "' size='" + QByteArray::number(patch.size()) +
        "' sha256='" + Sha256Hex(patch).toLatin1() + "' url='34/patches/'>big.pak.zst</patch>" +
        "</files></update>";
    WriteFile(tree + QStringLiteral("/files/update/vrxupdate.xml"), manifest);
    WriteFile(tree + QStringLiteral("/files/update/vrxupdate.xml.sig"),
              SignBytes(manifest, publisher.Keys.SecretKeyBase64));
    NginxServer nginx;
    NginxServer::Settings settings;
    settings.AccessLog = true;
    if (!nginx.Start(tree, settings)) {
        qFatal("%s", qPrintable(nginx.Error()));
    }

    Installation install(work.path());
    install.AddSettledGame(nginx.Host());
    install.WriteSettings(
        QStringLiteral("[LAUNCHER]\r\nPrimaryHost=%1\r\nUpdate=33\r\n").arg(nginx.Host()) +
        publisher.KeySetting());
    // The installed copy, as a hard link: the launcher reads the file itself, and replaces
    // the name only.
    if (!Run(QStringLiteral("ln"), {oldPath, install.Path(QStringLiteral("big.pak"))})) {
        qFatal("cannot link the old file");
    }

    LauncherProcess launcher(install.AppDir());
    if (!launcher.Install() || !launcher.Start()) {
        qFatal("the launcher did not start");
    }
    std::atomic<qint64> baseline{-1}, peak{-1};
    std::atomic<bool> measuring{false}, done{false};
    const qint64 pid = launcher.Pid();
    std::thread sampler([&] {
        while (!done) {
            const qint64 now = RssAnonKiB(pid);
            if (measuring && now > peak) {
                peak = now;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(1000));
        }
    });
    QElapsedTimer turn;
    if (!launcher.WaitForOutput("Downloading: big.pak", 600000)) {
        qFatal("no download: %s", launcher.Output().constData());
    }
    baseline = RssAnonKiB(pid);
    peak = baseline.load();
    measuring = true;
    turn.start();
    const bool updated = launcher.WaitForOutput("VRX sucessful updated!", 3600000);
    const double launcherSeconds = turn.nsecsElapsed() / 1e9;
    done = true;
    sampler.join();
    const QByteArray output = launcher.Output();
    launcher.Kill();
    if (!updated || output.contains("Patch not used")) {
        std::printf("%s\n", output.constData());
        qFatal("the patch was not applied");
    }
    if (QFileInfo(install.Path(QStringLiteral("big.pak"))).size() != newSize) {
        qFatal("the rebuilt file has the wrong size");
    }

    double zstdSeconds = 0;
    const QString out = work.filePath(QStringLiteral("zstd-out.pak"));
    Run(QStringLiteral("zstd"),
        {QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("-f"),
         QStringLiteral("--long=31"), QStringLiteral("--patch-from=") + oldPath, patchPath,
         QStringLiteral("-o"), out},
        &zstdSeconds);

    std::printf("launcher: RssAnon baseline %lld KiB, peak %lld KiB: %.1f MiB above the "
                "baseline (limit 64 MiB)\n",
                baseline.load(), peak.load(), (peak - baseline) / 1024.0);
    std::printf("launcher: %.2f s from the file's turn to \"VRX sucessful updated!\" (hash of "
                "the installed file, patch fetch, rebuild, digest, sync)\n",
                launcherSeconds);
    std::printf("zstd -d --patch-from: %.2f s\n", zstdSeconds);
    return peak - baseline <= 64 * 1024 ? 0 : 1;
}
