#include "update/HttpTransfer.h"

#include "app/LauncherState.h"
#include "app/LauncherView.h"
#include "update/HostAddress.h"
#include "update/HttpGet.h"
#include "update/ManifestDocument.h"
#include "update/NetworkWait.h"
#include "update/Signature.h"
#include "update/TargetWriter.h"

#include <QFileInfo>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <limits>

namespace vrx {

namespace {

constexpr int ProbeTimeoutMs = 1500;
constexpr qint64 ManifestLimit = 16 * 1024 * 1024;
constexpr qint64 SignatureLimit = 4 * 1024;
constexpr qint64 NoLimit = std::numeric_limits<qint64>::max();
constexpr qint64 SmallestFile = 2;

// Kilobytes of the progress line: the nearest whole number, a tie going to the even one.
qint64 RoundedKilobytes(qint64 bytes) {
    qint64 kilobytes = bytes / 1024;
    const qint64 rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && kilobytes % 2 != 0)) {
        ++kilobytes;
    }
    return kilobytes;
}

// Reports every transfer on the progress bar (and, unless quiet, in the log).
HttpGetHandlers ProgressHandlers(HttpTransfer &transfer) {
    HttpGetHandlers handlers;
    handlers.Begin = [&transfer](int, qint64 declaredSize) {
        transfer.IdHTTP1WorkBegin(declaredSize);
    };
    handlers.Progress = [&transfer](qint64 received) { transfer.IdHTTP1Work(received); };
    handlers.End = [&transfer] { transfer.IdHTTP1WorkEnd(); };
    return handlers;
}

// Keeps the body of a success answer in memory; the body of an error answer is read and
// dropped. Whatever Begin did before is kept.
class BodyCollector {
public:
    void Attach(HttpGetHandlers &handlers) {
        handlers.Begin = [this, begin = handlers.Begin](int status, qint64 declaredSize) {
            if (begin) {
                begin(status, declaredSize);
            }
            Keep = IsSuccessStatus(status);
        };
        handlers.Data = [this](QByteArrayView piece) {
            if (Keep) {
                Body.append(piece);
            }
        };
    }

    QByteArray Body;

private:
    bool Keep = false;
};

} // namespace

HttpTransfer::HttpTransfer(LauncherState &state, LauncherView &view, QNetworkAccessManager &network,
                           QObject *parent)
    : QObject(parent), State(state), View(view), Network(network) {}

bool HttpTransfer::CheckServer(const QString &host, int port) {
    if (port < 1 || port > 65535) {
        return false;
    }
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    socket.connectToHost(host, quint16(port));
    const bool connected = WaitForConnection(socket, ProbeTimeoutMs);
    socket.abort();
    return connected;
}

bool HttpTransfer::SelectServer(const QString &primaryHost, const QString &fallbackHost) {
    for (const QString &setting : {primaryHost, fallbackHost}) {
        const std::optional<HostAddress> address = ParseHostAddress(setting);
        if (address && CheckServer(address->Host, address->Port)) {
            // Kept as written, so every address is "http://" + UpdateHost + path.
            State.UpdateHost = setting;
            return true;
        }
    }
    View.AddMsg(QStringLiteral("Error: Update server not available."));
    View.EnableButton();
    return false;
}

void HttpTransfer::GetXML(ManifestDocument &document) {
    Tag = 1;
    document.Tag = 0;

    BodyCollector manifest;
    HttpGetHandlers handlers = ProgressHandlers(*this);
    manifest.Attach(handlers);
    const HttpGetResult result =
        RunHttpGet(Network, Address(QStringLiteral("vrxupdate.xml")), ManifestLimit, handlers);

    if (result.TransferError) {
        View.AddMsg(QStringLiteral("Error: Update server not available. (") +
                    *result.TransferError + u')');
        View.EnableButton();
        return;
    }
    if (!result.IsSuccessStatus()) {
        View.AddMsg(result.Status == 404
                        ? QStringLiteral("Error: 404: xml file not found.")
                        : QStringLiteral("Error: ") + QString::number(result.Status));
        View.EnableButton();
        return;
    }
    document.Load(manifest.Body);
    document.Tag = 1;
}

bool HttpTransfer::DownloadFile(const QString &url, const QString &target, bool quiet) {
    if (url.isEmpty() || target.isEmpty()) {
        View.AddMsg(QStringLiteral("Error: Empty file name."));
        return false;
    }
    Tag = quiet ? 1 : 0;
    const QString address = Address(url);

    // A new launcher cannot overwrite the running one: it waits beside it for the hand-off.
    const bool isLauncher = target == State.AppDir + QStringLiteral("Launcher.exe");
    const QString saveTarget = isLauncher ? target + u'_' : target;

    std::optional<TargetWriter> writer;
    // A new launcher is checked as its bytes arrive, against the signature fetched after it.
    std::optional<SignatureCheck> signatureCheck;
    if (isLauncher) {
        signatureCheck.emplace();
    }
    HttpGetHandlers handlers = ProgressHandlers(*this);
    handlers.Begin = [this, &writer, &saveTarget](int status, qint64 declaredSize) {
        IdHTTP1WorkBegin(declaredSize);
        if (IsSuccessStatus(status)) {
            writer.emplace(saveTarget);
            writer->Open();
        }
    };
    handlers.Data = [&writer, &signatureCheck](QByteArrayView piece) {
        if (writer) {
            writer->Write(piece);
            if (signatureCheck) {
                signatureCheck->Update(piece);
            }
        }
    };
    const HttpGetResult result = RunHttpGet(Network, address, NoLimit, handlers);

    const auto fail = [this](const QString &line) {
        View.AddMsg(line);
        View.EnableButton();
        return false;
    };
    if (result.TransferError) {
        return fail(QStringLiteral("Error: Update server not available. (") +
                    *result.TransferError + u')');
    }
    if (result.Status == 404) {
        View.AddMsg(QStringLiteral("Error: 404: File not found."));
        return fail(address);
    }
    if (!result.IsSuccessStatus()) {
        return fail(QStringLiteral("Error: ") + QString::number(result.Status));
    }
    if (result.BodySize < SmallestFile) {
        return fail(QStringLiteral("Error: Load stream size error"));
    }
    if (!writer || writer->Failure()) {
        return fail(QStringLiteral("Error: Error saving file. (") +
                    (writer ? *writer->Failure() : QString()) + u')');
    }
    if (isLauncher) {
        // Code fetched over plain HTTP is never run unless its publisher signed it.
        if (const std::optional<QString> reason = CheckLauncherSignature(url, *signatureCheck)) {
            return fail(QStringLiteral("Error: Launcher signature check failed. (") + *reason +
                        u')');
        }
    }
    if (!writer->Commit()) {
        return fail(QStringLiteral("Error: Error saving file. (") + *writer->Failure() + u')');
    }
    writer.reset();

    if (!QFileInfo::exists(saveTarget)) {
        // Reported as a failure, so the caller does not count on a file that is not there.
        View.AddMsg(QStringLiteral("Error ") + saveTarget);
        return false;
    }
    if (isLauncher) {
        State.SelfUpdatePending = true;
    }
    return true;
}

void HttpTransfer::IdHTTP1WorkBegin(qint64 workCountMax) {
    View.SetProgress(0);
    View.SetProgressMax(workCountMax);
    if (Tag == 0) {
        View.AddMsg(QStringLiteral("Downloading: ") + State.DownloadName + QStringLiteral(" (") +
                    QString::number(RoundedKilobytes(workCountMax)) + QStringLiteral(" Kb)"));
    }
}

void HttpTransfer::IdHTTP1Work(qint64 workCount) {
    View.SetProgress(workCount);
}

void HttpTransfer::IdHTTP1WorkEnd() {
    State.DownloadName.clear();
    View.SetProgress(0);
}

QString HttpTransfer::Address(const QString &tail) const {
    return QStringLiteral("http://") + State.UpdateHost + State.UpdatePath + tail;
}

std::optional<QString> HttpTransfer::CheckLauncherSignature(const QString &url,
                                                            SignatureCheck &check) {
    // Without a usable key no signature could pass, so there is nothing to fetch.
    if (const std::optional<QString> problem = UpdateKeyProblem(UpdateKey)) {
        return problem;
    }
    // Fetched without progress display: a few bytes that belong to the launcher's download.
    BodyCollector signature;
    HttpGetHandlers handlers;
    signature.Attach(handlers);
    const HttpGetResult result =
        RunHttpGet(Network, Address(url + QStringLiteral(".sig")), SignatureLimit, handlers);
    if (result.TransferError) {
        return QStringLiteral("signature not available: ") + *result.TransferError;
    }
    if (!result.IsSuccessStatus()) {
        return QStringLiteral("signature not available: HTTP ") + QString::number(result.Status);
    }
    return check.Verify(signature.Body, UpdateKey);
}

} // namespace vrx
