// Download benchmark: a large file served on the loopback interface by a stock web server
// (python3 -m http.server), fetched once with the launcher's DownloadFile and once with curl.
// Prints both times, their ratio and the peak memory of this process during the launcher's
// download. Usage: download_bench [size in MiB, default 512] [runs, default 2]

#include "core/LauncherState.h"
#include "core/LauncherView.h"
#include "support/PythonHttpServer.h"
#include "update/HttpClient.h"
#include "update/HttpTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <optional>

namespace {

// The window stays out of the measurement: nothing is recorded.
class SilentView : public vrx::LauncherView {
public:
    void ClearLog() override {}
    void AddMsg(const QString &line) override { std::printf("  log: %s\n", qPrintable(line)); }
    void EnableButton() override {}
    void ArmTimer() override {}
    void SetProgressMax(qint64) override {}
    void SetProgress(qint64) override {}
    void ShowMessage(const QString &) override {}
    void ShowError(const QString &) override {}
    void SetCaption(const QString &) override {}
    void ShowWindow() override {}
    bool AutostartChecked() const override { return false; }
    void SetAutostartChecked(bool) override {}
    void AddModItem(const QString &) override {}
    void CheckModItem(int) override {}
    void ProcessPendingEvents() override {}
};

bool WriteLargeFile(const QString &path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    quint32 state = 12345;
    for (char &byte : block) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    for (qint64 written = 0; written < size;) {
        const qint64 count = qMin<qint64>(block.size(), size - written);
        if (file.write(block.constData(), count) != count) {
            return false;
        }
        written += count;
    }
    return true;
}

// Peak resident memory since the last reset, in KiB (VmHWM); resettable on Linux.
std::optional<qint64> PeakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return std::nullopt;
}

bool ResetPeakResident() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

qint64 MaxRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(qint64 nanoseconds) {
    return double(nanoseconds) / 1e9;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 sizeMiB = args.size() > 1 ? args[1].toLongLong() : 512;
    const int runs = args.size() > 2 ? qMax(1, args[2].toInt()) : 2;
    if (sizeMiB <= 0) {
        std::fprintf(stderr, "usage: download_bench [size in MiB] [runs]\n");
        return 2;
    }
    const qint64 size = sizeMiB * 1024 * 1024;

    QTemporaryDir work;
    const QString tree = work.filePath(QStringLiteral("tree"));
    const QString appDir = work.filePath(QStringLiteral("app")) + u'/';
    QDir().mkpath(tree + QStringLiteral("/files/update"));
    QDir().mkpath(appDir);
    const QString source = tree + QStringLiteral("/files/update/big.bin");
    std::printf("creating %lld MiB test file...\n", sizeMiB);
    if (!WriteLargeFile(source, size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 1;
    }

    vrx::test::PythonHttpServer server;
    if (!server.Start(tree)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.Error()));
        return 1;
    }
    const QString url = QStringLiteral("http://") + server.Host() + "/files/update/big.bin";

    vrx::LauncherState state;
    state.AppDir = appDir;
    state.UpdatePath = QStringLiteral("/files/update/");
    state.UpdateHost = server.Host();
    SilentView view;
    const std::unique_ptr<vrx::HttpClient> client = vrx::CreateHttpClient();
    vrx::HttpTransfer transfer(state, view, *client);

    const QString ourTarget = appDir + QStringLiteral("big.bin");
    const QString curlTarget = appDir + QStringLiteral("curl.bin");
    qint64 bestOurs = -1;
    qint64 bestCurl = -1;
    qint64 peakKiB = -1;
    const qint64 beforeKiB = MaxRssKiB();
    const bool peakResettable = ResetPeakResident();
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-o"), curlTarget, url});
        if (!curl.waitForFinished(-1) || curl.exitCode() != 0 ||
            QFileInfo(curlTarget).size() != size) {
            std::fprintf(stderr, "curl failed: %s\n", qPrintable(curl.errorString()));
            return 1;
        }
        const qint64 curlTime = timer.nsecsElapsed();
        QFile::remove(curlTarget);

        ResetPeakResident();
        timer.restart();
        if (!transfer.DownloadFile(QStringLiteral("big.bin"), ourTarget, true).Saved ||
            QFileInfo(ourTarget).size() != size) {
            std::fprintf(stderr, "DownloadFile failed\n");
            return 1;
        }
        const qint64 ourTime = timer.nsecsElapsed();
        const std::optional<qint64> peak = PeakResidentKiB();
        QFile::remove(ourTarget);

        std::printf("run %d: DownloadFile %.3f s (%.0f MiB/s), curl %.3f s (%.0f MiB/s), "
                    "peak RSS during DownloadFile %lld KiB\n",
                    run, Seconds(ourTime), sizeMiB / Seconds(ourTime), Seconds(curlTime),
                    sizeMiB / Seconds(curlTime), peak.value_or(-1));
        bestOurs = bestOurs < 0 ? ourTime : qMin(bestOurs, ourTime);
        bestCurl = bestCurl < 0 ? curlTime : qMin(bestCurl, curlTime);
        peakKiB = qMax(peakKiB, peak.value_or(-1));
    }

    const double ratio = double(bestOurs) / double(bestCurl);
    const qint64 peakMiB = (peakResettable ? peakKiB : MaxRssKiB()) / 1024;
    std::printf("\nfile size          %lld MiB\n", sizeMiB);
    std::printf("DownloadFile best  %.3f s\n", Seconds(bestOurs));
    std::printf("curl best          %.3f s\n", Seconds(bestCurl));
    std::printf("ratio              %.2f (target <= 1.50): %s\n", ratio,
                ratio <= 1.5 ? "met" : "MISSED");
    std::printf("peak RSS download  %lld MiB (target < 100 MiB): %s%s\n", peakMiB,
                peakMiB < 100 ? "met" : "MISSED",
                peakResettable ? "" : " [VmHWM not resettable: whole-process ru_maxrss]");
    std::printf("peak RSS before    %lld MiB (ru_maxrss after creating the file)\n",
                beforeKiB / 1024);
    return (ratio <= 1.5 && peakMiB < 100) ? 0 : 3;
}
