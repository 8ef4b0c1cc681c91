#include "download/HttpTransfer.h"

#include "core/LauncherError.h"
#include "core/Report.h"
#include "download/BodyChain.h"
#include "download/DeclaredLengthCheck.h"
#include "download/DigestCheck.h"
#include "download/ExpectedSizeCheck.h"
#include "download/HttpFileTransfer.h"
#include "download/LauncherSignatureCheck.h"
#include "download/MinimumSizeCheck.h"
#include "manifest/ManifestExpiry.h"
#include "manifest/ManifestReader.h"
#include "manifest/ManifestSigner.h"
#include "manifest/OwnNames.h"
#include "net/HttpClient.h"
#include "trust/Signature.h"

#include <QUrl>

#include <limits>

namespace vrx {

namespace {

constexpr qint64 ManifestLimit = ManifestSizeLimit;
constexpr qint64 SignatureLimit = 4 * 1024;

} // namespace

HttpTransfer::HttpTransfer(QString appDir, Report &reports, HttpClient &client)
    : AppDir(std::move(appDir)), Reports(reports), Client(client) {}

QString HttpTransfer::Address(const QString &tail) const {
    return QStringLiteral("http://") + Server.Host + Server.UpdatePath + tail;
}

QString HttpTransfer::RequestAddress(const QString &tail) const {
    // Each segment goes as the text it is: a "%", "#" or "?" of the manifest's is encoded, so the
    // server can neither decode a "%2e%2e" into a step out of the update folder nor cut the path
    // at a query or fragment.
    QStringList segments;
    for (const QString &segment : tail.split(u'/')) {
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment, "!$&'()*+,;=:@"));
    }
    return QStringLiteral("http://") + Server.Host + Server.UpdatePath + segments.join(u'/');
}

std::optional<Manifest> HttpTransfer::GetXML() {
    // Whatever goes wrong while the manifest is fetched and checked (memory included) ends in
    // the failed-update path with its reason in the log, never in a bare error box; only a
    // body that cannot be read as a manifest stops the start-up with its error box.
    try {
        return FetchManifest();
    } catch (const LauncherError &) {
        throw; // the manifest is read here, once: the start-up's error box shows why not
    } catch (const std::exception &error) {
        Fail({QStringLiteral("Error: Update server not available. (") +
              QString::fromLocal8Bit(error.what()) + u')'});
        return std::nullopt;
    }
}

std::optional<Manifest> HttpTransfer::FetchManifest() {
    TransferProgress progress(Reports, QString(), true);
    BodyChain chain(progress, nullptr);
    chain.Add(std::make_unique<DeclaredLengthCheck>());
    const QString name = QStringLiteral("vrxupdate.xml");
    const HttpGetResult result =
        Client.Get({RequestAddress(name), ManifestLimit}, chain.Handlers());
    if (const auto lines =
            chain.Judge(result, QString(), QStringLiteral("Error: 404: xml file not found."))) {
        Fail(*lines);
        return std::nullopt;
    }
    // Unless the trust takes unsigned manifests, the manifest counts only when its publisher
    // signed it, and its bytes are checked before anything reads them.
    const bool keyed = Trust.RequiresSignatures();
    if (keyed) {
        if (const Status verified =
                CheckManifestSignature(chain.Body, RequestAddress(name + ".sig"));
            !verified) {
            Fail({QStringLiteral("Error: Update signature check failed. (") + verified.Error() +
                  u')'});
            return std::nullopt;
        }
    }
    Manifest manifest = Manifest::Parse(chain.Body, keyed);
    // A signature without a date would vouch for the manifest for ever: whoever replays it
    // could hide every later update. Under a key, no date counts as a date that has passed.
    const QString &expires = manifest.Expires();
    if (keyed &&
        (expires.trimmed().isEmpty() || IsExpired(expires, QDateTime::currentDateTimeUtc()))) {
        Fail({QStringLiteral("Error: Update information expired.")});
        return std::nullopt;
    }
    return manifest;
}

Status HttpTransfer::CheckManifestSignature(const QByteArray &body,
                                            const QString &signatureAddress) {
    if (!Trust.Key()) {
        return Failure{Trust.Key().Error()};
    }
    const Result<QByteArray> fetched = FetchSmall(signatureAddress, SignatureLimit);
    if (!fetched) {
        return Failure{QStringLiteral("signature not available: ") + fetched.Error()};
    }
    SignatureCheck check;
    check.Update(body);
    const PublicKey &key = *Trust.Key();
    Status verified = check.Verify(*fetched, key);
    // A publisher who signed with another key than the one shipped in the launchers needs to
    // see which key the manifest names, not just that it does not match.
    if (!verified) {
        if (const std::optional<QString> other = OtherSigner(body, *fetched, key)) {
            return Failure{QStringLiteral("signed by another key: the manifest names key %1, "
                                          "this launcher trusts key %2")
                               .arg(*other, key.Id())};
        }
    }
    return verified;
}

DownloadOutcome HttpTransfer::DownloadFile(const DownloadJob &job) {
    if (job.Url.isEmpty() || job.Target.Relative.isEmpty()) {
        ReportsOf(job).LogLine(QStringLiteral("Error: Empty file name."));
        return {};
    }
    return Begin(job)->Complete();
}

std::unique_ptr<PendingDownload> HttpTransfer::Prefetch(const DownloadJob &job) {
    if (job.Url.isEmpty() || job.Target.Relative.isEmpty() || job.Role == DownloadRole::Launcher) {
        return nullptr;
    }
    auto transfer = std::make_unique<FileTransfer>(*this, job, false);
    if (!transfer->Prepare()) {
        return nullptr; // at its turn, the failure is reported where it belongs
    }
    transfer->Start();
    return transfer;
}

std::unique_ptr<HttpTransfer::FileTransfer> HttpTransfer::Begin(const DownloadJob &job) {
    auto transfer = std::make_unique<FileTransfer>(*this, job, true);
    transfer->Start();
    return transfer;
}

DownloadTarget HttpTransfer::StagedTarget(std::shared_ptr<const Folder> app) const {
    const QString staged = DecodedName(OwnNames::Staged);
    return {std::move(app), staged, AppDir + staged, {}};
}

DownloadOutcome HttpTransfer::Install(DownloadSink &sink, const QString &path, bool isLauncher,
                                      const LauncherSignatureCheck *signature, const Folder &app,
                                      Report &reports) {
    // A new launcher must be on the disk before it may take the launcher's name; other files
    // are made durable together with the rest of their section.
    if (const Status committed = sink.Commit(isLauncher); !committed) {
        return Fail({QStringLiteral("Error: Error saving file. (") + committed.Error() + u')'},
                    reports);
    }
    if (!sink.IsInPlace()) {
        // Reported as a failure, so the caller does not count on a file that is not there.
        reports.LogLine(QStringLiteral("Error ") + path);
        return {};
    }
    DownloadOutcome outcome{true, sink.TakeDestination(), nullptr};
    if (isLauncher) {
        std::optional<PublicKey> key;
        if (signature) {
            key = *Trust.Key();
        }
        outcome.Launcher = std::make_unique<StagedLauncher>(
            app, OwnNames::Staged, signature ? signature->Signature() : QByteArray(), key);
        if (const Status opened = outcome.Launcher->Open(); !opened) {
            app.RemoveFile(OwnNames::Staged); // never left for a later start to find
            return Fail({QStringLiteral("Error: Error saving file. (") + opened.Error() + u')'},
                        reports);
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
    // Code fetched over plain HTTP is never run unless its publisher signed it; only a build
    // for servers that do not sign, with no key configured, takes it as it comes.
    if (!isLauncher || !Trust.RequiresSignatures()) {
        return nullptr;
    }
    auto check = std::make_unique<LauncherSignatureCheck>(Trust.Key(), [this, &job] {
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

Result<QByteArray> HttpTransfer::FetchSmall(const QString &address, qint64 limit) {
    // A few bytes that belong to another transfer: no progress display of their own.
    QByteArray body;
    bool keep = false;
    HttpGetHandlers handlers;
    handlers.Begin = [&keep](int status, qint64, const ContentRange &) {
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
    if (!result.Exchange) {
        return Failure{result.Exchange.Error()};
    }
    if (!result.IsSuccessStatus()) {
        return Failure{QStringLiteral("HTTP ") + QString::number(result.Status)};
    }
    if (const Status whole = DeclaredLengthCheck::Whole(result.DeclaredSize, result.BodySize);
        !whole) {
        return Failure{whole.Error()};
    }
    return body;
}

DownloadOutcome HttpTransfer::Fail(const QStringList &lines) {
    return Fail(lines, Reports);
}

DownloadOutcome HttpTransfer::Fail(const QStringList &lines, Report &reports) {
    for (const QString &line : lines) {
        reports.LogLine(line);
    }
    reports.StepFailed();
    return {};
}

} // namespace vrx
