#include "update/HttpTransfer.h"

#include "core/LauncherState.h"
#include "core/LauncherView.h"
#include "net/HttpClient.h"
#include "platform/PathDelim.h"
#include "platform/PathInside.h"
#include "update/BodyChain.h"
#include "update/DeclaredLengthCheck.h"
#include "update/DigestCheck.h"
#include "update/ExpectedSizeCheck.h"
#include "update/HttpFileTransfer.h"
#include "update/LauncherSignatureCheck.h"
#include "update/ManifestExpiry.h"
#include "update/ManifestReader.h"
#include "update/MinimumSizeCheck.h"
#include "update/OwnFiles.h"
#include "update/Signature.h"

#include <QUrl>

#include <limits>

namespace vrx {

namespace {

constexpr qint64 ManifestLimit = 16 * 1024 * 1024;
constexpr qint64 SignatureLimit = 4 * 1024;

} // namespace

HttpTransfer::HttpTransfer(LauncherState &state, LauncherView &view, HttpClient &client)
    : State(state), View(view), Client(client) {}

QString HttpTransfer::Address(const QString &tail) const {
    return QStringLiteral("http://") + State.UpdateHost + State.UpdatePath + tail;
}

QString HttpTransfer::RequestAddress(const QString &tail) const {
    // Each segment goes as the text it is: a "%", "#" or "?" of the manifest's is encoded, so the
    // server can neither decode a "%2e%2e" into a step out of the update folder nor cut the path
    // at a query or fragment.
    QStringList segments;
    for (const QString &segment : tail.split(u'/')) {
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment, "!$&'()*+,;=:@"));
    }
    return QStringLiteral("http://") + State.UpdateHost + State.UpdatePath + segments.join(u'/');
}

std::optional<ManifestBody> HttpTransfer::GetXML() {
    TransferProgress progress(View, QString(), true);
    BodyChain chain(progress, nullptr);
    chain.Add(std::make_unique<DeclaredLengthCheck>());
    const QString name = QStringLiteral("vrxupdate.xml");
    const HttpGetResult result =
        Client.Get({RequestAddress(name), ManifestLimit}, chain.Handlers());
    if (const auto lines =
            chain.Failure(result, QString(), QStringLiteral("Error: 404: xml file not found."))) {
        Fail(*lines);
        return std::nullopt;
    }
    // With a key configured, the manifest counts only when its publisher signed it, and its
    // bytes are checked before anything reads them.
    const bool keyed = !UpdateKey.trimmed().isEmpty();
    if (keyed) {
        if (const auto problem =
                ManifestSignatureProblem(chain.Body, RequestAddress(name + ".sig"))) {
            Fail({QStringLiteral("Error: Update signature check failed. (") + *problem + u')'});
            return std::nullopt;
        }
    }
    CheckManifest(chain.Body);
    const QString expires = ManifestReader(chain.Body).RootAttribute(QStringLiteral("expires"));
    if (keyed && IsExpired(expires, QDateTime::currentDateTimeUtc())) {
        Fail({QStringLiteral("Error: Update information expired.")});
        return std::nullopt;
    }
    return ManifestBody{chain.Body, keyed};
}

std::optional<QString> HttpTransfer::ManifestSignatureProblem(const QByteArray &body,
                                                              const QString &signatureAddress) {
    if (const std::optional<QString> problem = UpdateKeyProblem(UpdateKey)) {
        return problem;
    }
    const std::variant<QByteArray, QString> fetched = FetchSmall(signatureAddress, SignatureLimit);
    if (const QString *reason = std::get_if<QString>(&fetched)) {
        return QStringLiteral("signature not available: ") + *reason;
    }
    SignatureCheck check;
    check.Update(body);
    return check.Verify(std::get<QByteArray>(fetched), UpdateKey);
}

DownloadOutcome HttpTransfer::DownloadFile(const QString &url, const QString &target, bool quiet,
                                           const QString &shownName) {
    const qsizetype cut = target.lastIndexOf(PathDelim);
    const Folder folder = Folder::Open(cut < 0 ? QStringLiteral(".") : target.left(cut + 1));
    DownloadJob job;
    job.Url = url;
    job.Target = {&folder, cut < 0 ? target : target.mid(cut + 1), target};
    job.ShownName = shownName;
    job.Quiet = quiet;
    return DownloadFile(job);
}

DownloadOutcome HttpTransfer::DownloadFile(const DownloadJob &job) {
    if (job.Url.isEmpty() || job.Target.Relative.isEmpty()) {
        View.AddMsg(QStringLiteral("Error: Empty file name."));
        return {};
    }
    // A new launcher cannot overwrite the running one: it waits beside it for the hand-off.
    return Begin(job, IsLauncherTarget(job.Target))->Complete();
}

std::unique_ptr<PendingDownload> HttpTransfer::Prefetch(const DownloadJob &job) {
    if (job.Url.isEmpty() || job.Target.Relative.isEmpty() || IsLauncherTarget(job.Target)) {
        return nullptr;
    }
    auto transfer = std::make_unique<FileTransfer>(*this, job, false, false);
    if (transfer->Prepare()) {
        return nullptr; // at its turn, the failure is reported where it belongs
    }
    transfer->Start();
    return transfer;
}

std::unique_ptr<HttpTransfer::FileTransfer> HttpTransfer::Begin(const DownloadJob &job,
                                                                bool isLauncher) {
    auto transfer = std::make_unique<FileTransfer>(*this, job, isLauncher, true);
    transfer->Start();
    return transfer;
}

DownloadTarget HttpTransfer::StagedTarget(const Folder &app) const {
    const QString staged = DecodedName(OwnFiles::StagedName);
    return {&app, staged, State.AppDir + staged};
}

DownloadOutcome HttpTransfer::Install(DownloadSink &sink, const QString &path,
                                      const LauncherSignatureCheck *signature, const Folder &app) {
    // A new launcher must be on the disk before it may take the launcher's name; other files
    // are made durable together with the rest of their section.
    if (const auto problem = sink.Commit(signature != nullptr)) {
        return Fail({QStringLiteral("Error: Error saving file. (") + *problem + u')'});
    }
    if (!sink.IsInPlace()) {
        // Reported as a failure, so the caller does not count on a file that is not there.
        View.AddMsg(QStringLiteral("Error ") + path);
        return {};
    }
    DownloadOutcome outcome{true, sink.Destination().Duplicate(), nullptr};
    if (signature) {
        outcome.Launcher = std::make_unique<StagedLauncher>(app, OwnFiles::StagedName,
                                                            signature->Signature(), UpdateKey);
        if (const auto problem = outcome.Launcher->Open()) {
            app.RemoveFile(OwnFiles::StagedName); // never left for a later start to find
            return Fail({QStringLiteral("Error: Error saving file. (") + *problem + u')'});
        }
    }
    return outcome;
}

const LauncherSignatureCheck *HttpTransfer::AddChecks(BodyChain &chain, const DownloadJob &job,
                                                      bool isLauncher) {
    chain.Add(std::make_unique<DeclaredLengthCheck>());
    chain.Add(std::make_unique<MinimumSizeCheck>());
    if (job.ExpectedSize >= 0) {
        chain.Add(std::make_unique<ExpectedSizeCheck>(job.ExpectedSize, job.ShownName));
    }
    if (!job.ExpectedSha256.isEmpty()) {
        chain.Add(
            std::make_unique<DigestCheck>(job.ExpectedSha256, job.ShownName, job.ExpectedSize));
    }
    if (!isLauncher) {
        return nullptr;
    }
    // Code fetched over plain HTTP is never run unless its publisher signed it.
    auto check = std::make_unique<LauncherSignatureCheck>(UpdateKey, [this, &job] {
        return FetchSmall(RequestAddress(job.Url + QStringLiteral(".sig")), SignatureLimit);
    });
    const LauncherSignatureCheck *signature = check.get();
    chain.AddFinal(std::move(check));
    return signature;
}

QByteArray HttpTransfer::ResumeName(const DownloadJob &job) {
    // Only bytes that a digest will vouch for are worth keeping; the name follows the digest,
    // so the bytes of another version never count as the start of this one.
    if (job.ExpectedSize < 0 || job.ExpectedSha256.isEmpty()) {
        return {};
    }
    return QByteArrayLiteral(".vrx-") + job.ExpectedSha256.toHex() + QByteArrayLiteral(".part");
}

bool HttpTransfer::IsLauncherTarget(const DownloadTarget &target) const {
    // Not only the name tells: a link, another letter case or another name of the same file
    // can lead to the launcher too, so where the target lies decides.
    const PathInside place = ResolveInside(*target.Base, target.Relative, true);
    return place.IsInside() &&
           OwnFiles(State.AppDir).RoleOf(place.Parent(), place.Leaf) == OwnFiles::Role::Launcher;
}

std::variant<QByteArray, QString> HttpTransfer::FetchSmall(const QString &address, qint64 limit) {
    // A few bytes that belong to another transfer: no progress display of their own.
    QByteArray body;
    bool keep = false;
    HttpGetHandlers handlers;
    handlers.Begin = [&keep](int status, qint64) {
        keep = IsSuccessStatus(status);
        return true;
    };
    handlers.Data = [&keep, &body](QByteArrayView piece) {
        if (keep) {
            body.append(piece);
        }
        return true;
    };
    const HttpGetResult result = Client.Get({address, limit}, handlers);
    if (result.TransferError) {
        return *result.TransferError;
    }
    if (!result.IsSuccessStatus()) {
        return QStringLiteral("HTTP ") + QString::number(result.Status);
    }
    if (const auto cut = DeclaredLengthCheck::CutShort(result.DeclaredSize, result.BodySize)) {
        return *cut;
    }
    return body;
}

DownloadOutcome HttpTransfer::Fail(const QStringList &lines) {
    for (const QString &line : lines) {
        View.AddMsg(line);
    }
    View.EnableButton();
    return {};
}

} // namespace vrx
