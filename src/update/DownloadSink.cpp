#include "update/DownloadSink.h"

#include "platform/PathInside.h"
#include "platform/SystemError.h"


namespace vrx {

namespace {

// The target's place inside its folder, or why it has none.
std::optional<QString> Locate(const DownloadTarget &target, Folder &parent, QByteArray &leaf) {
    PathInside place = ResolveInside(*target.Base, target.Relative, true);
    if (place.Result == PathInside::Outcome::Outside) {
        return QStringLiteral("The target lies outside the installation");
    }
    if (!place.IsInside()) {
        return SystemMessage(place.Error);
    }
    if (place.Leaf.isEmpty()) {
        return SystemMessage(SystemCode::IsFolder);
    }
    parent = place.TakeParent();
    leaf = place.Leaf;
    return std::nullopt;
}

} // namespace

std::optional<QString> DownloadSink::Prepare() {
    if (File || Failed) {
        return Failed;
    }
    if (auto problem = Locate(Target, Parent, Leaf)) {
        return Fail(*problem);
    }
    if (const int refused = ReplacementRefused(Parent, Leaf)) {
        return Fail(SystemMessage(refused));
    }
    File.emplace(Parent, Leaf);
    if (auto problem =
            ResumeName.isEmpty() ? File->Open() : File->OpenNamed(ResumeName, LargestPartial)) {
        return Fail(*problem);
    }
    Prefix = File->Size();
    return std::nullopt;
}

int DownloadSink::ReadExisting(const std::function<void(QByteArrayView)> &feed) const {
    return File ? File->ReadBack(feed) : 0;
}

void DownloadSink::Restart() {
    if (File && Prefix > 0) {
        if (auto problem = File->Truncate()) {
            Fail(*problem);
        }
    }
    Prefix = 0;
}

std::optional<QString> DownloadSink::Open(qint64 expectedSize) {
    if (auto problem = Prepare()) {
        return problem;
    }
    Space.emplace(File->Handle(), Shared);
    if (expectedSize > 0) {
        if (auto problem = Space->Reserve(expectedSize)) {
            return Fail(*problem);
        }
    }
    return std::nullopt;
}

void DownloadSink::KeepPartial(qint64 wholeSize) {
    if (File && !ResumeName.isEmpty() && File->IsOpen() && File->Size() > 0 &&
        (wholeSize < 0 || File->Size() < wholeSize)) {
        File->Keep();
    }
}

bool DownloadSink::Write(QByteArrayView piece) {
    if (Failed || !IsOpen()) {
        if (!Failed) {
            Fail(SystemMessage(SystemCode::BadHandle));
        }
        return false;
    }
    if (auto problem = Space->Allow(piece.size())) {
        Fail(*problem);
        return false;
    }
    if (auto problem = File->Write(piece)) {
        Fail(*problem);
        return false;
    }
    return true;
}

std::optional<QString> DownloadSink::Commit(bool durable) {
    if (Failed) {
        return Failed;
    }
    if (!IsOpen()) {
        return Fail(SystemMessage(SystemCode::BadHandle));
    }
    Folder now;
    QByteArray leafNow;
    if (auto problem = Locate(Target, now, leafNow)) {
        return Fail(*problem);
    }
    if (leafNow != Leaf) {
        return Fail(QStringLiteral("The target was replaced while the file was written"));
    }
    // The body may have waited for its turn while earlier actions changed the folder.
    if (const int refused = ReplacementRefused(now, leafNow)) {
        return Fail(SystemMessage(refused));
    }
    if (auto problem = File->Commit(now, durable)) {
        return Fail(*problem);
    }
    File.reset();
    Space.reset();
    return std::nullopt;
}

bool DownloadSink::IsInPlace() const {
    return Parent.Lookup(Leaf).IsFile();
}

std::optional<QString> DownloadSink::Fail(const QString &reason) {
    if (!Failed) {
        Failed = reason;
    }
    File.reset(); // the temporary file goes at once, and with it the space it took
    Space.reset();
    return Failed;
}

} // namespace vrx
