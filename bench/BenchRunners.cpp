/*
 * Times the launcher's own transfer code and a plain curl process over the same scenario.
 * LauncherSide keeps one client for its lifetime, which Run() uses through HttpTransfer and
 * RunEngineOnly() uses directly, so a later run can profit from what an earlier one left open. All
 * three runs stop at the first failure and return nothing.
 */
#include "BenchRunners.h"

#include "platform/Folder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace vrx::bench {

namespace {

const QString UpdatePath = QStringLiteral("/files/update/");

} // namespace

// View and Client are declared before Transfer in the class, so they exist when Transfer is built
// from them and outlive it. That order must stay.
LauncherSide::LauncherSide(const QString &host, const QString &appDir)
    : Client(CreateHttpClient()), Transfer(appDir, View, *Client) {
    State.AppDir = appDir;
    State.UpdatePath = UpdatePath;
    State.UpdateHost = host;
    Transfer.SetServer({State.UpdateHost, State.UpdatePath});
}

std::optional<qint64> LauncherSide::Run(const Scenario &scenario, const QString &gameDir) {
    const QStringList names = FileNames(scenario);
    QElapsedTimer timer;
    timer.start();
    // Opening the game folder is inside the timed part, and the jobs share the one handle.
    const auto game = std::make_shared<const Folder>(Folder::Open(gameDir));
    for (const QString &name : names) {
        DownloadJob job;
        job.Url = scenario.Folder + u'/' + name;
        // The name is appended to gameDir as it is, so gameDir has to end with a slash.
        job.Target = {game, name, gameDir + name, nullptr};
        job.ShownName = name;
        // Without Digests the job keeps its default size and digest. With it, MakeFiles() must
        // have filled Sha256 for this scenario first.
        if (scenario.Digests) {
            job.ExpectedSize = scenario.Size;
            job.ExpectedSha256 = scenario.Sha256.value(name);
        }
        if (!Transfer.DownloadFile(job).Saved) {
            return std::nullopt;
        }
    }
    return timer.nsecsElapsed();
}

std::optional<qint64> LauncherSide::RunEngineOnly(const Scenario &scenario) {
    const QStringList names = FileNames(scenario);
    HttpGetHandlers handlers;
    // Returning true lets the transfer go on while the bytes are dropped, so no disk write is
    // timed.
    handlers.Data = [](QByteArrayView) { return true; };
    QElapsedTimer timer;
    timer.start();
    for (const QString &name : names) {
        const QString address = QStringLiteral("http://") + State.UpdateHost + UpdatePath +
                                scenario.Folder + u'/' + name;
        const HttpGetResult result = Client->Get({address}, handlers);
        // Nothing is stored that could be checked later, so the length is compared here, and the
        // reason goes into the view for Problem() to return.
        if (!result.Exchange || result.BodySize != scenario.Size) {
            View.LastLine =
                result.Exchange ? QStringLiteral("short body") : result.Exchange.Error();
            return std::nullopt;
        }
    }
    return timer.nsecsElapsed();
}

std::optional<qint64> RunCurl(const QString &host, const Scenario &scenario, const QString &outDir,
                              const QString &configPath) {
    QByteArray config = "silent\nshow-error\n";
    for (const QString &name : FileNames(scenario)) {
        config += "url = \"http://" + host.toUtf8() + UpdatePath.toUtf8() +
                  scenario.Folder.toUtf8() + '/' + name.toUtf8() + "\"\n";
        // Unlike in RunPeer(), no slash is put between folder and name: outDir must bring its own.
        config += "output = \"" + outDir.toUtf8() + name.toUtf8() + "\"\n";
    }
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        return std::nullopt;
    }
    file.close();
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"), {QStringLiteral("-K"), configPath});
    // -1 means no time limit: the call waits for as long as curl runs.
    if (!curl.waitForFinished(-1) || curl.exitStatus() != QProcess::NormalExit ||
        curl.exitCode() != 0) {
        return std::nullopt;
    }
    return timer.nsecsElapsed();
}

} // namespace vrx::bench
