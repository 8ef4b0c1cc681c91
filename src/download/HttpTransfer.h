#pragma once

#include "download/FileDownloader.h"
#include "manifest/ManifestReader.h"
#include "platform/Result.h"
#include "trust/PublicKey.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vrx {

class Report;
class HttpClient;
class BodyChain;
class LauncherSignatureCheck;

// Where the transfers go: the chosen update host, and the update path on it ("/"-bounded).
struct UpdateServer {
    QString Host;
    QString UpdatePath;
};

// The manifest fetch and single-file downloads, with their progress display. A download is a
// chain: the request, the sink that writes the body beside its target, then the checks the body
// must pass; only when all of them passed and the bytes are on disk does the file take its
// target's place.
class HttpTransfer : public FileDownloader {
public:
    // appDir: the launcher's folder (ending with the delimiter), where a new launcher waits for
    // the hand-off.
    HttpTransfer(QString appDir, Report &reports, HttpClient &client);

    // The host the transfers go to, once it is chosen; nothing is fetched before.
    void SetServer(UpdateServer server) { Server = std::move(server); }

    // What the transfers believe. Until it is set, nothing unsigned is believed and no key
    // is configured, so every signature check fails.
    void SetTrust(UpdateTrust trust) { Trust = std::move(trust); }

    // Fetches the manifest and reads it through once. Nothing when it could not be had: the
    // reason is reported as a failed step. Unless the trust takes unsigned manifests, the
    // manifest must carry a valid detached signature ("vrxupdate.xml.sig") and must not be past
    // its "expires"; otherwise it counts as not fetched. A body that is not well-formed XML
    // throws LauncherError.
    std::optional<Manifest> GetXML();

    // Streams the file beside its target and puts it in place only once it arrived whole and
    // passed every check, so a failure leaves the target as it was. A new launcher (the job's
    // role) is saved as "Launcher.exe_" beside the running one, and unless the trust takes
    // unsigned files only when its detached signature (url + ".sig") verifies.
    DownloadOutcome DownloadFile(const DownloadJob &job) override;
    // Starts the job beside the transfers already running; not for a new launcher, which is
    // fetched only at its turn.
    std::unique_ptr<PendingDownload> Prefetch(const DownloadJob &job) override;
    SinkShared *SharedSinks() override { return &Space; }
    // Whether a transfer of this run kept a partial file for a later attempt to resume.
    bool KeptPartials() const { return Space.KeptPartial; }

private:
    class FileTransfer;
    friend class FileTransfer;

    // The job's transfer, started and shown.
    std::unique_ptr<FileTransfer> Begin(const DownloadJob &job);
    std::optional<Manifest> FetchManifest();
    // "http://" + UpdateHost + UpdatePath + tail, plain concatenation: how the log names it.
    QString Address(const QString &tail) const;
    // The same as the request sends it.
    QString RequestAddress(const QString &tail) const;
    // The name of the partial file that lets the job's body be resumed; empty when it cannot.
    static QByteArray ResumeName(const DownloadJob &job);
    // Where a new launcher waits for the hand-off: beside the running one, in app.
    DownloadTarget StagedTarget(std::shared_ptr<const Folder> app) const;
    // Puts the body in place once every check passed; a new launcher is checked again on disk.
    DownloadOutcome Install(DownloadSink &sink, const QString &path, bool isLauncher,
                            const LauncherSignatureCheck *signature, const Folder &app,
                            Report &reports);
    // The checks the job's body must pass; gives the launcher's signature check when it has one.
    const LauncherSignatureCheck *AddChecks(BodyChain &chain, const DownloadJob &job,
                                            bool isLauncher);
    // Whether the manifest's bytes are what the publisher signed.
    Status CheckManifestSignature(const QByteArray &body, const QString &signatureAddress);
    // A few bytes fetched whole without progress display (a signature): the body, or why not.
    Result<QByteArray> FetchSmall(const QString &address, qint64 limit);
    DownloadOutcome Fail(const QStringList &lines);
    DownloadOutcome Fail(const QStringList &lines, Report &reports);
    // Where the job's lines go.
    Report &ReportsOf(const DownloadJob &job) const { return job.Reports ? *job.Reports : Reports; }

    QString AppDir;
    UpdateServer Server;
    Report &Reports;
    HttpClient &Client;
    UpdateTrust Trust = UpdateTrust::FromKeyText(QString(), false);
    // What the downloads on their way at once share: the disk's space, the threads that sync.
    SinkShared Space;
};

} // namespace vrx
