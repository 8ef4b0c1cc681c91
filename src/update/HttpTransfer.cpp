#include "update/HttpTransfer.h"

#include "core/LauncherState.h"
#include "core/LauncherView.h"
#include "platform/PathDelim.h"
#include "platform/PathInside.h"
#include "update/DeclaredLengthCheck.h"
#include "update/HttpClient.h"
#include "update/LauncherSignatureCheck.h"
#include "update/ManifestReader.h"
#include "update/MinimumSizeCheck.h"
#include "update/OwnFiles.h"
#include "update/TransferProgress.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace vrx {

namespace {

constexpr qint64 ManifestLimit = 16 * 1024 * 1024;
constexpr qint64 SignatureLimit = 4 * 1024;

QString Unavailable(const QString &reason) {
    return QStringLiteral("Error: Update server not available. (") + reason + u')';
}

QString SaveError(const QString &reason) {
    return QStringLiteral("Error: Error saving file. (") + reason + u')';
}

// One body on its way: the progress display, the sink and the checks, fed as pieces arrive.
class BodyChain {
public:
    BodyChain(TransferProgress &progress, DownloadSink *sink) : Progress(progress), Sink(sink) {}

    // Checks of the body as it streams.
    void Add(std::unique_ptr<DownloadCheck> check) { Checks.push_back(std::move(check)); }
    // Checks that cost more (a request of their own): judged last, once the body is saved.
    void AddFinal(std::unique_ptr<DownloadCheck> check) {
        Checks.push_back(std::move(check));
        FinalFrom = std::min(FinalFrom, Checks.size() - 1);
    }

    HttpGetHandlers Handlers() {
        HttpGetHandlers handlers;
        handlers.Begin = [this](int status, qint64 declaredSize) {
            Progress.IdHTTP1WorkBegin(qMax<qint64>(declaredSize, 0));
            Accepted = IsSuccessStatus(status);
            if (Accepted) {
                for (const auto &check : Checks) {
                    check->Begin(declaredSize);
                }
                if (Sink) {
                    Sink->Open(declaredSize);
                }
            }
        };
        handlers.Data = [this](QByteArrayView piece) { return Take(piece); };
        handlers.Progress = [this](qint64 received) { Progress.IdHTTP1Work(received); };
        handlers.End = [this] { Progress.IdHTTP1WorkEnd(); };
        return handlers;
    }

    // Why the body cannot take its target's place, as log lines; nothing when it can.
    std::optional<QStringList> Failure(const HttpGetResult &result, const QString &address,
                                       const QString &notFound) {
        if (result.TransferError) {
            return QStringList{Unavailable(*result.TransferError)};
        }
        if (result.Status == 404) {
            return address.isEmpty() ? QStringList{notFound} : QStringList{notFound, address};
        }
        if (!result.IsSuccessStatus()) {
            return QStringList{QStringLiteral("Error: ") + QString::number(result.Status)};
        }
        if (StoppedBy) {
            return QStringList{StoppedBy->Verdict(result.BodySize).value_or(QString())};
        }
        if (Sink && result.StoppedByReceiver && Sink->Failure()) {
            return QStringList{SaveError(*Sink->Failure())};
        }
        for (size_t i = 0; i < Checks.size(); ++i) {
            if (i == FinalFrom && Sink && Sink->Failure()) {
                return QStringList{SaveError(*Sink->Failure())};
            }
            if (const std::optional<QString> line = Checks[i]->Verdict(result.BodySize)) {
                return QStringList{*line};
            }
        }
        if (Sink && Sink->Failure()) {
            return QStringList{SaveError(*Sink->Failure())};
        }
        return std::nullopt;
    }

    QByteArray Body; // kept only when there is no sink

private:
    bool Take(QByteArrayView piece) {
        if (!Accepted) {
            return true; // the body of an error answer is read and dropped
        }
        for (const auto &check : Checks) {
            if (!check->Feed(piece)) {
                StoppedBy = check.get();
                return false;
            }
        }
        if (!Sink) {
            Body.append(piece);
            return true;
        }
        return Sink->Write(piece);
    }

    TransferProgress &Progress;
    DownloadSink *Sink;
    std::vector<std::unique_ptr<DownloadCheck>> Checks;
    size_t FinalFrom = std::numeric_limits<size_t>::max();
    DownloadCheck *StoppedBy = nullptr;
    bool Accepted = false;
};

} // namespace

HttpTransfer::HttpTransfer(LauncherState &state, LauncherView &view, HttpClient &client)
    : State(state), View(view), Client(client) {}

QString HttpTransfer::Address(const QString &tail) const {
    return QStringLiteral("http://") + State.UpdateHost + State.UpdatePath + tail;
}

std::optional<ManifestBody> HttpTransfer::GetXML() {
    TransferProgress progress(View, QString(), true);
    BodyChain chain(progress, nullptr);
    chain.Add(std::make_unique<DeclaredLengthCheck>());
    const HttpGetResult result =
        Client.Get({Address(QStringLiteral("vrxupdate.xml")), ManifestLimit}, chain.Handlers());
    if (const auto lines =
            chain.Failure(result, QString(), QStringLiteral("Error: 404: xml file not found."))) {
        Fail(*lines);
        return std::nullopt;
    }
    CheckManifest(chain.Body);
    return ManifestBody{chain.Body, false};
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
    const QString address = Address(job.Url);
    // A new launcher cannot overwrite the running one: it waits beside it for the hand-off.
    const Folder app = Folder::Open(State.AppDir);
    const bool isLauncher = IsLauncherTarget(job.Target);
    const QString stagedName = DecodedName(OwnFiles::StagedName);
    DownloadSink sink(isLauncher ? DownloadTarget{&app, stagedName, State.AppDir + stagedName}
                                 : job.Target);
    TransferProgress progress(View, job.ShownName, job.Quiet);
    BodyChain chain(progress, &sink);
    chain.Add(std::make_unique<DeclaredLengthCheck>());
    chain.Add(std::make_unique<MinimumSizeCheck>());
    LauncherSignatureCheck *signature = nullptr;
    if (isLauncher) {
        auto check = std::make_unique<LauncherSignatureCheck>(UpdateKey, [this, &job] {
            return FetchSmall(Address(job.Url + QStringLiteral(".sig")), SignatureLimit);
        });
        signature = check.get();
        chain.AddFinal(std::move(check));
    }
    const HttpGetResult result = Client.Get({address}, chain.Handlers());
    if (const auto lines =
            chain.Failure(result, address, QStringLiteral("Error: 404: File not found."))) {
        return Fail(*lines);
    }
    // A new launcher must be on the disk before it may take the launcher's name; other files
    // are made durable together with the rest of their section.
    if (const auto problem = sink.Commit(isLauncher)) {
        return Fail({SaveError(*problem)});
    }
    if (!sink.IsInPlace()) {
        // Reported as a failure, so the caller does not count on a file that is not there.
        View.AddMsg(QStringLiteral("Error ") + (isLauncher ? State.AppDir + stagedName : job.Target.Path));
        return {};
    }
    DownloadOutcome outcome{true, sink.Destination().Duplicate(), nullptr};
    if (signature) {
        outcome.Launcher = std::make_unique<StagedLauncher>(app, OwnFiles::StagedName,
                                                            signature->Signature(), UpdateKey);
        if (const auto problem = outcome.Launcher->Open()) {
            outcome.Launcher.reset();
            return Fail({QStringLiteral("Error: Launcher signature check failed. (") + *problem +
                         u')'});
        }
    }
    return outcome;
}

bool HttpTransfer::IsLauncherTarget(const DownloadTarget &target) const {
    const PathInside place = ResolveInside(*target.Base, target.Relative, true);
    return place.IsInside() &&
           OwnFiles(State.AppDir).RoleOf(place.Parent, place.Leaf) == OwnFiles::Role::Launcher;
}

std::variant<QByteArray, QString> HttpTransfer::FetchSmall(const QString &address, qint64 limit) {
    HttpGetHandlers handlers;
    QByteArray body;
    bool keep = false;
    qint64 declared = -1;
    handlers.Begin = [&](int status, qint64 declaredSize) {
        keep = IsSuccessStatus(status);
        declared = declaredSize;
    };
    handlers.Data = [&](QByteArrayView piece) {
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
    if (const auto cut = DeclaredLengthCheck::CutShort(declared, result.BodySize)) {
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
