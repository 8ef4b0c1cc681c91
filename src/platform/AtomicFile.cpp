#include "platform/AtomicFile.h"

#include "platform/AtomicFileCalls.h"
#include "platform/PathDelim.h"
#include "platform/RegularFile.h"
#include "platform/SystemError.h"
#include "platform/TemporaryName.h"
#include "platform/TreeRemoval.h"

#include <utility>

namespace vrx {

namespace {

// Writes all of piece at offset, or at the file's position when offset is negative.
int WriteAll(NativeHandle file, QByteArrayView piece, qint64 offset = -1) {
    while (!piece.isEmpty()) {
        qint64 written = 0;
        if (const int error = files::WriteSome(file, piece, offset, &written)) {
            return error;
        }
        piece = piece.sliced(written);
        if (offset >= 0) {
            offset += written;
        }
    }
    return 0;
}

bool IsOwnPartial(const EntryInfo &entry, qint64 largest) {
    return entry.IsFile() && entry.Links == 1 && (largest < 0 || entry.Size <= largest);
}

// The file that new content of name replaces, where its modes carry over to the new file, so
// that replacing a file never widens or narrows who may read it. Windows keeps no modes a new
// file could take over (its read-only bit is refused before), so nothing is looked up there.
EntryInfo Replaced(const Folder &folder, const QByteArray &name) {
    return files::HasModes ? folder.Lookup(name) : EntryInfo();
}

// The last resort for a file in a folder that takes no new names: its own bytes are
// overwritten. The new size is reserved first, so a full disk fails before anything changes.
Status RewriteInPlace(const Folder &folder, const QByteArray &name, const QByteArray &content) {
    int error = 0;
    const NativeHandle fd = files::OpenToRewrite(folder, name, &error);
    if (fd == NoHandle) {
        return Failure{SystemMessage(error)};
    }
    const auto fail = [fd](int code) {
        files::Close(fd);
        return Status(Failure{SystemMessage(code)});
    };
    // Bytes written into a file with another name would change that other file too, and a
    // special file is no file to write at all.
    const EntryInfo opened = files::Describe(fd);
    if (!opened.Exists()) {
        return fail(opened.Error);
    }
    if (!opened.IsFile() || opened.Links != 1) {
        return fail(opened.IsLink() ? SystemCode::TooManyLinks : SystemCode::Invalid);
    }
    if (const int code = files::Reserve(fd, content.size())) {
        return fail(code);
    }
    if (const int code = WriteAll(fd, content, 0)) {
        return fail(code);
    }
    if (const int code = files::SetSize(fd, content.size())) {
        return fail(code);
    }
    if (const int code = files::SyncData(fd)) {
        return fail(code);
    }
    if (const int code = files::Close(fd)) {
        return Failure{SystemMessage(code)};
    }
    return {};
}

} // namespace

AtomicFile::AtomicFile(const Folder &folder, const QByteArray &name)
    : Parent(folder.Duplicate()), Name(name) {}

AtomicFile::~AtomicFile() {
    Discard();
}

Status AtomicFile::Open(const EntryInfo *replaced) {
    Discard();
    const EntryInfo old = replaced && files::HasModes ? *replaced : Replaced(Parent, Name);
    const bool inherit = old.IsFile();
    const unsigned mode = inherit ? old.Mode : files::NewFileMode;
    int error = 0;
    bool unsupported = true;
    if (files::HasAnonymousFiles) {
        Fd = files::CreateAnonymous(Parent, mode, &error, &unsupported);
    }
    if (Fd == NoHandle && unsupported) {
        // No anonymous files here: a named one, which a later start can still recognise.
        for (int attempt = 0; attempt < TemporaryNameAttempts && Fd == NoHandle; ++attempt) {
            const QByteArray name = RandomTemporaryName();
            Fd = files::CreateNamed(Parent, name, mode, &error);
            if (Fd != NoHandle) {
                TemporaryName = name;
            } else if (!files::NameTaken(error)) {
                break;
            }
        }
    }
    if (Fd == NoHandle) {
        LastOpenError = error;
        return Failure{SystemMessage(LastOpenError)};
    }
    LastOpenError = 0;
    if (inherit) {
        if (const int code = files::SetMode(Fd, mode)) {
            return Fail(code);
        }
    }
    Written = 0;
    WriteBackFrom = 0;
    return {};
}

Status AtomicFile::OpenNamed(const QByteArray &temporaryName, qint64 largest,
                             const EntryInfo *replaced) {
    Discard();
    const EntryInfo old = replaced && files::HasModes ? *replaced : Replaced(Parent, Name);
    const unsigned mode = old.IsFile() ? old.Mode : files::NewFileMode;
    int error = 0;
    // Mostly there is no earlier attempt: a file made afresh is plain and empty, and nothing
    // needs looking at first.
    if (const NativeHandle fresh = files::CreateNamed(Parent, temporaryName, mode, &error);
        fresh != NoHandle) {
        if (const int held = files::HoldAlone(fresh); held != 0) {
            files::Close(fresh);
            LastOpenError = held;
            return Failure{SystemMessage(held)};
        }
        Fd = fresh;
        LastOpenError = 0;
        TemporaryName = temporaryName;
        Written = 0;
        WriteBackFrom = 0;
        return {};
    } else if (!files::NameTaken(error)) {
        LastOpenError = error;
        return Failure{SystemMessage(error)};
    }
    const EntryInfo planted = Parent.Lookup(temporaryName);
    if (planted.Exists() && !IsOwnPartial(planted, largest)) {
        // Not what an earlier attempt leaves: writing there could reach a file elsewhere, and
        // reading it could take minutes or never end.
        const int removed = planted.IsDirectory() ? RemoveTree(Parent, temporaryName, true, true)
                                                  : Parent.RemoveFile(temporaryName);
        if (removed != 0) {
            LastOpenError = removed;
            return Failure{SystemMessage(removed)};
        }
    }
    const NativeHandle fd = files::OpenToResume(Parent, temporaryName, mode, &error);
    if (fd == NoHandle) {
        LastOpenError = error;
        return Failure{SystemMessage(LastOpenError)};
    }
    // Only a plain file of its own: never written through a link or into a file that has
    // another name elsewhere.
    const EntryInfo opened = files::Describe(fd);
    const bool plain = IsOwnPartial(opened, largest);
    // Another launcher writing the same file holds it: its bytes are its own.
    const int held = plain ? files::HoldAlone(fd) : 0;
    if (!plain || held != 0) {
        LastOpenError = plain ? held : SystemCode::Invalid;
        files::Close(fd);
        return Failure{SystemMessage(LastOpenError)};
    }
    Fd = fd;
    LastOpenError = 0;
    TemporaryName = temporaryName;
    Written = 0;
    WriteBackFrom = 0;
    // Appended to where the file ends now, which is what it holds for ReadBack.
    if (opened.Size > 0) {
        if (const int code = files::SeekToEnd(Fd, &Written)) {
            return Fail(code);
        }
    }
    return {};
}

int AtomicFile::ReadBack(const std::function<void(QByteArrayView)> &feed) const {
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (qint64 offset = 0; offset < Written;) {
        qint64 count = 0;
        if (const int code = files::ReadAt(Fd, buffer.data(), buffer.size(), offset, &count)) {
            return code;
        }
        if (count == 0) {
            return SystemCode::EndOfFile;
        }
        feed(QByteArrayView(buffer.constData(), count));
        offset += count;
    }
    return 0;
}

Status AtomicFile::Truncate() {
    if (Fd == NoHandle) {
        return Failure{SystemMessage(SystemCode::BadHandle)};
    }
    ForgetSync();
    if (const int code = files::SetSize(Fd, 0)) {
        return Fail(code);
    }
    if (const int code = files::SeekToStart(Fd)) {
        return Fail(code);
    }
    Written = 0;
    WriteBackFrom = 0;
    return {};
}

void AtomicFile::Keep() {
    ForgetSync();
    if (Fd != NoHandle) {
        files::Close(std::exchange(Fd, NoHandle));
    }
    TemporaryName.clear();
}

Status AtomicFile::Write(QByteArrayView piece) {
    if (Fd == NoHandle) {
        return Failure{SystemMessage(SystemCode::BadHandle)};
    }
    if (const int code = WriteAll(Fd, piece)) {
        return Fail(code);
    }
    Written += piece.size();
    // A large file goes to the disk while the rest of it arrives, rather than all of it in the
    // sync at its end: the system would otherwise hold gigabytes back until then.
    if (Written - WriteBackFrom >= WriteBackEvery) {
        files::StartWriteBack(Fd, WriteBackFrom, Written - WriteBackFrom);
        WriteBackFrom = Written;
    }
    return {};
}

Status AtomicFile::Sync() {
    if (Fd == NoHandle) {
        return Failure{SystemMessage(SystemCode::BadHandle)};
    }
    if (DurableSize == Written) {
        return {};
    }
    // A sync on its way uses this handle: it is over before anything else happens to it.
    const std::shared_ptr<FileSyncs::Job> started = std::exchange(Syncing, nullptr);
    const int waited = started ? started->Wait() : 0;
    if (started && SyncingSize == Written) {
        if (waited != 0) {
            return Fail(waited);
        }
    } else if (const int code = files::SyncData(Fd)) {
        return Fail(code);
    }
    DurableSize = Written;
    return {};
}

void AtomicFile::StartSync(FileSyncs &syncs) {
    if (Fd != NoHandle && DurableSize != Written && !(Syncing && SyncingSize == Written)) {
        ForgetSync(); // one job on the handle at a time
        Syncing = syncs.Start(Fd);
        SyncingSize = Written;
    }
}

Status AtomicFile::GiveName() {
    if (!TemporaryName.isEmpty()) {
        return {}; // named from the start
    }
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        const QByteArray name = RandomTemporaryName();
        const int code = files::GiveName(Fd, Parent, name);
        if (code == 0) {
            TemporaryName = name;
            return {};
        }
        if (!files::NameTaken(code)) {
            return Fail(code);
        }
    }
    return Fail(SystemCode::AlreadyExists);
}

// The order of a replace: the bytes on the disk, the folder still the one the caller found,
// the file named, then renamed over the target in one step, and the rename made durable.
Status AtomicFile::Commit(const Folder &into, bool durable) {
    if (Fd == NoHandle) {
        return Failure{SystemMessage(SystemCode::BadHandle)};
    }
    // Only what is on the disk may take the target's name: otherwise a power cut after the
    // rename reached the disk could leave the target empty or half written.
    if (Status failure = Sync(); !failure) {
        return failure;
    }
    if (&into != &Parent && !Parent.IsSameFolder(into)) {
        Discard();
        return Failure{QStringLiteral("The folder was replaced while the file was written")};
    }
    if (Status failure = GiveName(); !failure) {
        return failure;
    }
    if (!files::RenamesOpenFiles) {
        if (const int code = files::Close(std::exchange(Fd, NoHandle))) {
            return Fail(code);
        }
    }
    // A read-only target or a folder refuses the rename.
    if (const int code = files::PutInPlace(Fd, Parent, TemporaryName, into, Name)) {
        return Fail(code);
    }
    TemporaryName.clear();
    const int synced = durable ? files::SyncPlacement(Fd, Parent) : 0;
    if (Fd != NoHandle) {
        files::Close(std::exchange(Fd, NoHandle));
    }
    if (synced != 0) {
        return Failure{SystemMessage(synced)};
    }
    return {};
}

Status AtomicFile::Fail(int error) {
    Discard();
    return Failure{SystemMessage(error)};
}

void AtomicFile::ForgetSync() {
    // The sync works on this file's handle: it is over before the handle is closed or the
    // file changes under it.
    if (const std::shared_ptr<FileSyncs::Job> started = std::exchange(Syncing, nullptr)) {
        started->Wait();
    }
    DurableSize = -1;
}

void AtomicFile::Discard() {
    ForgetSync();
    bool named = !TemporaryName.isEmpty();
    if (Fd != NoHandle) {
        // Removed through its own handle where the system can: only this file, whatever its
        // name holds now.
        if (named && files::RemovesOpenFiles) {
            files::RemoveOpen(Fd);
            named = false;
        }
        files::Close(std::exchange(Fd, NoHandle));
    }
    if (named) {
        Parent.RemoveFile(TemporaryName);
    }
    TemporaryName.clear();
}

int ReplacementRefused(const Folder &folder, const QByteArray &name) {
    return ReplacementRefused(folder, name, folder.Lookup(name));
}

int ReplacementRefused(const Folder &folder, const QByteArray &name, const EntryInfo &existing) {
    if (!existing.Exists()) {
        return 0;
    }
    if (existing.IsDirectory()) {
        return SystemCode::IsFolder;
    }
    // Nobody may write it: no write permission for anyone (on Windows: the read-only
    // attribute). A link's own permissions say nothing.
    if (!existing.IsLink() && (existing.Mode & 0222) == 0) {
        return SystemCode::AccessDenied;
    }
    return files::WriteRefusal(folder, name);
}

Status WriteFileSafely(const QString &path, const QByteArray &content, bool followLink) {
    QString target = path;
    // A settings file kept elsewhere and linked in is written where it really lies.
    if (const QString linked = followLink ? LinkedPath(path) : QString(); !linked.isEmpty()) {
        target = linked;
    }
    const qsizetype cut = LastDelimAt(target);
    const QString folderPath = cut < 0 ? QStringLiteral(".") : target.left(cut + 1);
    const QByteArray name = NativeName(cut < 0 ? target : target.mid(cut + 1));

    int error = 0;
    const Folder folder = Folder::Open(folderPath, &error);
    if (!folder.IsOpen()) {
        return Failure{SystemMessage(error)};
    }
    if (const int refused = ReplacementRefused(folder, name)) {
        return Failure{SystemMessage(refused)};
    }
    const EntryInfo existing = folder.Lookup(name);

    AtomicFile file(folder, name);
    if (Status failure = file.Open(); !failure) {
        if (existing.IsFile() && files::IsPermissionError(file.OpenError())) {
            return RewriteInPlace(folder, name, content);
        }
        return failure;
    }
    if (Status failure = file.Write(content); !failure) {
        return failure;
    }
    return file.Commit(true);
}

} // namespace vrx
