#pragma once

#include "update/FileDownloader.h"

#include <QObject>
#include <QString>

#include <optional>

class QNetworkAccessManager;

namespace vrx {

struct LauncherState;
class LauncherView;
class ManifestDocument;
class SignatureCheck;

// Everything between the launcher and its update server: the probe that picks a host,
// the manifest fetch and single-file downloads with their progress display.
// Every wait runs a nested event loop so the window stays responsive.
class HttpTransfer : public QObject, public FileDownloader {
    Q_OBJECT
public:
    HttpTransfer(LauncherState &state, LauncherView &view, QNetworkAccessManager &network,
                 QObject *parent = nullptr);

    // Base64 public key that a new launcher executable must be signed with; without one no
    // new launcher is accepted.
    void SetUpdateKey(const QString &updateKey) { UpdateKey = updateKey; }

    // True when a TCP connection to host:port opens within 1500 ms. Logs nothing.
    bool CheckServer(const QString &host, int port);

    // Probes the primary, then the fallback host ("name", "name:port", "[v6]:port"; port 80
    // by default) and sets UpdateHost. When neither answers: logs
    // "Error: Update server not available.", enables the button and gives false.
    bool SelectServer(const QString &primaryHost, const QString &fallbackHost);

    // Fetches the manifest into the document; document.Tag tells whether it was loaded.
    // A body that is not well-formed XML throws LauncherError.
    void GetXML(ManifestDocument &document);

    // Streams the file beside target and puts it in place only once it arrived whole, so a
    // failure leaves target as it was. A new launcher (target AppDir + "Launcher.exe") is
    // saved as "Launcher.exe_", and only when its detached signature (url + ".sig") verifies;
    // it then raises SelfUpdatePending.
    bool DownloadFile(const QString &url, const QString &target, bool quiet) override;

    // The quiet flag of the transfer under way: 1 = no "Downloading: " line.
    int Tag = 0;

    // Progress events of a transfer.
    void IdHTTP1WorkBegin(qint64 workCountMax);
    void IdHTTP1Work(qint64 workCount);
    void IdHTTP1WorkEnd();

private:
    // "http://" + UpdateHost + UpdatePath + tail, plain concatenation.
    QString Address(const QString &tail) const;
    // Gives nothing when the detached signature published beside url verifies what the
    // check has been fed.
    std::optional<QString> CheckLauncherSignature(const QString &url, SignatureCheck &check);

    LauncherState &State;
    LauncherView &View;
    QNetworkAccessManager &Network;
    QString UpdateKey;
};

} // namespace vrx
