// Folder removal benchmark: the "remdir" action's tree walk against rm -rf, on the same tree laid
// out afresh before every run, in a memory file system where there is one (/dev/shm), so the
// figures are the walk's own. The two take turns, round after round; medians are compared.
//
// Usage: remdir_bench [--rounds N] [--folders F] [--files-per-folder N]

#include "BenchMedian.h"

#include "platform/Folder.h"
#include "platform/TreeRemoval.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double Target = 1.1;

void LayTree(const QString &root, int folders, int filesPerFolder) {
    const QByteArray content(100, 'x');
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("%1/d%2/sub").arg(root).arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            QFile file(
                QStringLiteral("%1/file-%2.dat").arg(i % 2 ? folder : folder + "/..").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(content);
        }
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int rounds = 7;
    int folders = 200;
    int filesPerFolder = 100;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const int value = args[i + 1].toInt();
        if (args[i] == QLatin1String("--rounds")) {
            rounds = qMax(1, value);
        } else if (args[i] == QLatin1String("--folders")) {
            folders = qMax(1, value);
        } else if (args[i] == QLatin1String("--files-per-folder")) {
            filesPerFolder = qMax(1, value);
        }
    }
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir work(base + QStringLiteral("/remdir-bench-XXXXXX"));
    const QString tree = work.filePath(QStringLiteral("tree"));
    std::printf("tree: %d folders with %d files each, in %s\n", folders * 2, filesPerFolder / 2,
                qPrintable(base));

    std::vector<qint64> ours;
    std::vector<qint64> rm;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms the caches up
        for (int turn = 0; turn < 2; ++turn) {
            const bool oursTurn = (round + turn) % 2 == 0;
            LayTree(tree, folders, filesPerFolder);
            QElapsedTimer timer;
            timer.start();
            if (oursTurn) {
                const vrx::Folder parent = vrx::Folder::Open(work.path());
                if (vrx::RemoveTree(parent, "tree", true, true) != 0) {
                    std::fprintf(stderr, "the walk failed\n");
                    return 1;
                }
            } else if (QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), tree}) !=
                       0) {
                std::fprintf(stderr, "rm -rf failed\n");
                return 1;
            }
            const qint64 elapsed = timer.nsecsElapsed();
            if (QFile::exists(tree)) {
                std::fprintf(stderr, "the tree is still there\n");
                return 1;
            }
            if (round > 0) {
                (oursTurn ? ours : rm).push_back(elapsed);
            }
        }
    }
    const double ratio = vrx::bench::MedianSeconds(ours) / vrx::bench::MedianSeconds(rm);
    std::printf("| remove | median |\n|---|---|\n| remdir walk | %.3f s |\n| rm -rf | %.3f s |\n",
                vrx::bench::MedianSeconds(ours), vrx::bench::MedianSeconds(rm));
    std::printf("\nratio %.2f (target <= %.1f): %s\n", ratio, Target,
                ratio <= Target ? "met" : "MISSED");
    return ratio <= Target ? 0 : 3;
}
