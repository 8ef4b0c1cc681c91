#include "download/PatchedDownload.h"

#include "core/Report.h"
#include "download/DigestCheck.h"
#include "download/ExpectedSizeCheck.h"
#include "download/InBackground.h"
#include "download/InstalledCopy.h"
#include "download/PatchRebuild.h"
#include "platform/MappedFile.h"
#include "platform/PathInside.h"
#include "platform/ReadOnlyFile.h"
#include "trust/Sha256.h"

#include <QStringList>

#include <algorithm>

namespace vrx {

namespace {

constexpr qint64 HashPiece = 4 * 1024 * 1024;
constexpr qint64 FeedPiece = 1024 * 1024;

// What the patch's own transfer reports: the "Downloading: " line and the progress reach the
// window as for any file; its failure is not the update's, so its error lines are kept for
// the one line that says why the patch was not used, and the start button stays as it is.
class PatchFetchReport : public Report {
public:
    explicit PatchFetchReport(Report &window) : Window(window) {}

    void LogLine(const QString &line) override {
        if (line.startsWith(QLatin1String("Downloading: "))) {
            Window.LogLine(line);
        } else {
            Held << line;
        }
    }
    void StepFailed() override {}
    void TransferStarted(qint64 size) override { Window.TransferStarted(size); }
    void TransferAdvanced(qint64 received) override { Window.TransferAdvanced(received); }
    void TransferEnded() override { Window.TransferEnded(); }

    // Why the transfer failed, in its own first words.
    QString Why() const {
        QString first = Held.value(0, QStringLiteral("no reason given"));
        if (first.startsWith(QLatin1String("Error: "))) {
            first = first.mid(7);
        }
        return first;
    }

private:
    Report &Window;
    QStringList Held;
};

QByteArray Digest(QByteArrayView bytes) {
    Sha256 digest;
    for (qsizetype at = 0; at < bytes.size(); at += HashPiece) {
        digest.Update(bytes.sliced(at, std::min(HashPiece, bytes.size() - at)));
    }
    return digest.Final();
}

// A file found at a place inside the installation, mapped; what was looked at is what is read.
struct MappedPlace {
    ReadOnlyFile File;
    MappedFile Map;
};

Result<MappedPlace> MapAt(const PathInside &place) {
    if (!place.IsInside() || place.Leaf.isEmpty()) {
        return Failure{QString()};
    }
    const EntryInfo entry = place.Parent().Lookup(place.Leaf);
    if (!entry.IsFile()) {
        return Failure{QString()};
    }
    MappedPlace mapped{ReadOnlyFile(place.Parent(), place.Leaf), {}};
    const EntryInfo opened = mapped.File.Identity();
    if (!opened.IsFile() || !opened.IsSameEntry(entry)) {
        return Failure{QString()};
    }
    Result<MappedFile> map = MappedFile::ForReading(mapped.File.Handle(), entry.Size);
    if (!map) {
        return Failure{map.Error()};
    }
    mapped.Map = std::move(*map);
    return mapped;
}

PathInside Locate(const DownloadTarget &target, const QString &relative) {
    return target.Walks ? target.Walks->Resolve(*target.Base, relative, true)
                        : ResolveInside(*target.Base, relative, true);
}

} // namespace

QByteArray PatchedDownload::StagedName(const PatchElement &patch) {
    return QByteArrayLiteral(".vrx-") + patch.Sha256.toHex() + QByteArrayLiteral(".zst");
}

std::optional<DownloadOutcome> PatchedDownload::Apply(const DownloadJob &job,
                                                      const std::vector<PatchElement> &patches) {
    Result<DownloadOutcome> patched = Try(job, patches);
    if (!patched) {
        Reports.LogLine(QStringLiteral("Patch not used for ") + job.ShownName +
                        QStringLiteral(": ") + patched.Error());
        return std::nullopt;
    }
    return std::move(*patched);
}

Result<DownloadOutcome> PatchedDownload::Try(const DownloadJob &job,
                                             const std::vector<PatchElement> &patches) {
    Result<MappedPlace> base = MapAt(Locate(job.Target, job.Target.Relative));
    if (!base) {
        return Failure{base.Error().isEmpty()
                           ? QStringLiteral("no installed file to patch")
                           : QStringLiteral("the installed file could not be read (") +
                                 base.Error() + u')'};
    }
    const QByteArrayView old = base->Map.Bytes();
    const QByteArray oldDigest =
        WaitKeepingEventsFlowing<QByteArray>([old] { return Digest(old); });
    const auto fits =
        std::find_if(patches.begin(), patches.end(),
                     [&oldDigest](const PatchElement &p) { return p.Base == oldDigest; });
    if (fits == patches.end()) {
        return Failure{QStringLiteral("the installed file is not the base of its patch")};
    }
    const PatchElement &patch = *fits;

    // The patch waits beside its target, under a name of its own, until the rebuild is done.
    const qsizetype cut = job.Target.Relative.lastIndexOf(u'/');
    DownloadJob fetch;
    fetch.Url = patch.DownloadPath();
    fetch.Target = job.Target;
    fetch.Target.Relative =
        job.Target.Relative.left(cut + 1) + QString::fromLatin1(StagedName(patch));
    fetch.Target.Path = job.Target.Path + PatchNames::Suffix;
    fetch.ShownName = job.ShownName;
    fetch.ExpectedSize = patch.Size;
    fetch.ExpectedSha256 = patch.Sha256;
    PatchFetchReport fetchReport(Reports);
    fetch.Reports = &fetchReport;
    // A patch a killed start left whole is used as it is.
    InstalledCopy staged(fetch.Target, patch.Size, patch.Sha256);
    Folder stagedIn;
    if (staged.Matches()) {
        stagedIn = staged.TakeFolder();
    } else {
        DownloadOutcome fetched = Downloader.DownloadFile(fetch);
        if (!fetched.Saved) {
            return Failure{QStringLiteral("the patch could not be fetched (") + fetchReport.Why() +
                           u')'};
        }
        stagedIn = std::move(fetched.WrittenIn);
    }
    const QByteArray stagedName = StagedName(patch);
    // Gone once the file is rebuilt or given up: a whole file fetched instead needs the room.
    struct Unstage {
        Folder &In;
        const QByteArray &Name;
        ~Unstage() { In.RemoveFile(Name); }
    } unstage{stagedIn, stagedName};

    PathInside stagedPlace;
    stagedPlace.Result = PathInside::Outcome::Inside;
    stagedPlace.Root = &stagedIn;
    stagedPlace.Leaf = stagedName;
    Result<MappedPlace> delta = MapAt(stagedPlace);
    if (!delta || delta->Map.Size() != patch.Size) {
        return Failure{QStringLiteral("the patch could not be read back")};
    }

    DownloadSink sink(job.Target, {}, Downloader.SharedSinks());
    if (const Status opened = sink.Open(job.ExpectedSize); !opened) {
        return Failure{QStringLiteral("the rebuilt file could not be saved (") + opened.Error() +
                       u')'};
    }
    Result<MappedFile> out = MappedFile::ForWriting(sink.Handle(), job.ExpectedSize);
    if (!out) {
        return Failure{QStringLiteral("the rebuilt file could not be saved (") + out.Error() +
                       u')'};
    }
    // The rebuilt bytes are held to the file's own size and digest, as a fetched body is.
    ExpectedSizeCheck size(job.ExpectedSize, job.ShownName);
    DigestCheck digest(job.ExpectedSha256, job.ShownName, job.ExpectedSize);
    const QByteArrayView patchBytes = delta->Map.Bytes();
    char *const target = out->Writable();
    const qint64 targetSize = out->Size();
    const Status rebuilt = WaitKeepingEventsFlowing<Status>([&] {
        size.Begin(targetSize);
        digest.Begin(targetSize);
        Status done = RebuildFromPatch(
            old, patchBytes, target, targetSize, [&size, &digest](QByteArrayView piece) {
                // The digest's queue copies what it is fed: in
                // small pieces, so it holds a few MiB at most.
                for (qsizetype at = 0; at < piece.size(); at += FeedPiece) {
                    const QByteArrayView part =
                        piece.sliced(at, std::min(FeedPiece, piece.size() - at));
                    size.Feed(part);
                    digest.Feed(part);
                }
            });
        const Status sized = size.Verdict(targetSize);
        const Status hashed = digest.Verdict(targetSize);
        if (done && (!sized || !hashed)) {
            done = Failure{QStringLiteral("the rebuilt file does not match its checksum")};
        }
        return done;
    });
    if (!rebuilt) {
        return Failure{rebuilt.Error()};
    }
    const Status flushed = out->Flush();
    out->Unmap();
    sink.WrittenInPlace(targetSize);
    // Nothing of the old file may stay open or mapped where Windows would refuse the rename.
    base = Failure{QString()};
    delta = Failure{QString()};
    if (!flushed) {
        return Failure{QStringLiteral("the rebuilt file could not be saved (") + flushed.Error() +
                       u')'};
    }
    if (const Status committed = sink.Commit(false); !committed) {
        return Failure{QStringLiteral("the rebuilt file could not be saved (") + committed.Error() +
                       u')'};
    }
    if (!sink.IsInPlace()) {
        return Failure{QStringLiteral("the rebuilt file is not in place")};
    }
    return DownloadOutcome{true, sink.TakeDestination(), nullptr};
}

} // namespace vrx
