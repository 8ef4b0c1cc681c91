#include "download/DownloadSink.h"

#include "download/InBackground.h"
#include "platform/PathInside.h"
#include "platform/SystemError.h"

namespace vrx {

namespace {

// The target's place inside its folder, or why it has none. afresh: every folder on the
// way opened again, however often the same ones were walked before.
Result<PathInside> Locate(const DownloadTarget &target, bool afresh) {
    PathInside place = afresh || !target.Walks
                           ? ResolveInside(*target.Base, target.Relative, true)
                           : target.Walks->Resolve(*target.Base, target.Relative, true);
    if (place.Result == PathInside::Outcome::Outside) {
        return Failure{QStringLiteral("The target lies outside the installation")};
    }
    if (!place.IsInside()) {
        return Failure{SystemMessage(place.Error)};
    }
    if (place.Leaf.isEmpty()) {
        return Failure{SystemMessage(SystemCode::IsFolder)};
    }
    return place;
}

// Why the entry at the place may not be replaced; 0 when it may.
int ReplacementRefused(const PathInside &place) {
    return place.LeafEntry ? ReplacementRefused(place.Parent(), place.Leaf, *place.LeafEntry)
                           : ReplacementRefused(place.Parent(), place.Leaf);
}

} // namespace

Status DownloadSink::Prepare() {
    if (File || !State) {
        return State;
    }
    Result<PathInside> located = Locate(Target, false);
    if (!located) {
        return Fail(located.Error());
    }
    if (const int refused = ReplacementRefused(*located)) {
        return Fail(SystemMessage(refused));
    }
    Leaf = located->Leaf;
    Device = located->Parent().Key().Device;
    // The target as the walk found it: the new file takes its permissions.
    const std::optional<EntryInfo> replaced = located->LeafEntry;
    const EntryInfo *seen = replaced ? &*replaced : nullptr;
    File.emplace(located->TakeParent(), Leaf);
    if (const Status opened = ResumeName.isEmpty()
                                  ? File->Open(seen)
                                  : File->OpenNamed(ResumeName, LargestPartial, seen);
        !opened) {
        return Fail(opened.Error());
    }
    Prefix = File->Size();
    return {};
}

int DownloadSink::ReadExisting(const std::function<void(QByteArrayView)> &feed) const {
    return File ? File->ReadBack(feed) : 0;
}

void DownloadSink::Restart() {
    if (File && Prefix > 0) {
        if (const Status emptied = File->Truncate(); !emptied) {
            (void)Fail(emptied.Error());
        }
    }
    Prefix = 0;
}

Status DownloadSink::Open(qint64 expectedSize) {
    if (Status prepared = Prepare(); !prepared) {
        return prepared;
    }
    Space.emplace(File->Handle(), Shared ? &Shared->Space : nullptr, Device);
    if (expectedSize > 0) {
        if (const Status reserved = Space->Reserve(expectedSize); !reserved) {
            return Fail(reserved.Error());
        }
    }
    return {};
}

void DownloadSink::KeepPartial(qint64 wholeSize) {
    if (File && !ResumeName.isEmpty() && File->IsOpen() && File->Size() > 0 &&
        (wholeSize < 0 || File->Size() < wholeSize)) {
        File->Keep();
        if (Shared) {
            Shared->KeptPartial = true;
        }
    }
}

bool DownloadSink::Write(QByteArrayView piece) {
    if (!State || !IsOpen()) {
        if (State) {
            (void)Fail(SystemMessage(SystemCode::BadHandle));
        }
        return false;
    }
    if (const Status allowed = Space->Allow(piece.size()); !allowed) {
        (void)Fail(allowed.Error());
        return false;
    }
    if (const Status written = File->Write(piece); !written) {
        (void)Fail(written.Error());
        return false;
    }
    // The whole body is here: the disk can write it while the file waits for its turn.
    if (Shared && File->Size() == LargestPartial) {
        File->StartSync(Shared->Syncs);
    }
    return true;
}

void DownloadSink::WrittenInPlace(qint64 size) {
    if (State && IsOpen()) {
        File->WrittenElsewhere(size);
        if (Shared) {
            File->StartSync(Shared->Syncs); // the disk writes it while the rest is done
        }
    }
}

Status DownloadSink::Commit(bool durable) {
    if (!State) {
        return State;
    }
    if (!IsOpen()) {
        return Fail(SystemMessage(SystemCode::BadHandle));
    }
    const Result<PathInside> now = Locate(Target, true);
    if (!now) {
        return Fail(now.Error());
    }
    if (now->Leaf != Leaf) {
        return Fail(QStringLiteral("The target was replaced while the file was written"));
    }
    // The body may have waited for its turn while earlier actions changed the folder.
    if (const int refused = ReplacementRefused(*now)) {
        return Fail(SystemMessage(refused));
    }
    // A body of unknown length, or one kept whole from an earlier attempt, starts on its way to
    // the disk only now. A large file, or a disk busy with other writes, may take a while yet:
    // after a moment too short to see, the window goes on meanwhile.
    if (Shared) {
        File->StartSync(Shared->Syncs);
    }
    if (File->IsSyncing(20)) {
        if (const Status synced = WaitKeepingEventsFlowing<Status>([this] { return File->Sync(); });
            !synced) {
            return Fail(synced.Error());
        }
    }
    if (const Status committed = File->Commit(now->Parent(), durable); !committed) {
        return Fail(committed.Error());
    }
    Parent = File->TakeFolder();
    File.reset();
    Space.reset();
    return {};
}

bool DownloadSink::IsInPlace() const {
    return Parent.Lookup(Leaf).IsFile();
}

Status DownloadSink::Fail(const QString &reason) {
    if (State) {
        State = Failure{reason};
    }
    File.reset(); // the temporary file goes at once, and with it the space it took
    Space.reset();
    return State;
}

} // namespace vrx
