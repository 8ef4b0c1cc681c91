#pragma once

#include "platform/FileSyncs.h"
#include "platform/Folder.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

namespace vrx {

// Names of the temporary files this launcher makes beside the files it replaces. Only a
// temporary file that could not be anonymous carries such a name, and only a process that
// ended before its commit leaves one behind.
bool IsLeftoverTemporaryName(const QByteArray &name);

// The new content of one file, written beside it and put in place by one rename, so that the
// file holds either its old bytes or all of the new ones, never a mix and never a truncated
// file. Every write is checked as it happens; nothing is buffered in between, so what Write
// accepted is with the system. Until Commit the target is untouched, and a file that is
// discarded (or destroyed uncommitted) leaves nothing behind.
class AtomicFile {
public:
    AtomicFile(const Folder &folder, const QByteArray &name);
    // The same, keeping the caller's handle of the folder rather than opening another.
    AtomicFile(Folder &&folder, const QByteArray &name) : Parent(std::move(folder)), Name(name) {}
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the temporary file; an existing target's permissions carry over. replaced: the
    // target as the caller has just looked it up (not following a link), so it is not asked
    // for twice.
    Status Open(const EntryInfo *replaced = nullptr);
    // The same with a temporary file of the given name, whose content is taken up where an
    // earlier attempt left it (Size() tells how much there is). Such a file survives Keep().
    // Only a plain file with no other name, and no larger than largest (when not negative),
    // counts as such: anything else at the name (a link, a folder, a special file, a hard
    // link to a file elsewhere) is removed unread and the file starts afresh. The file is
    // held exclusively while open; another process holding it makes the open fail.
    Status OpenNamed(const QByteArray &temporaryName, qint64 largest = -1,
                     const EntryInfo *replaced = nullptr);
    // Hands what the temporary file holds so far to feed; 0 or the error code.
    int ReadBack(const std::function<void(QByteArrayView)> &feed) const;
    // Empties the temporary file, to start over.
    Status Truncate();
    // Closes the temporary file and leaves it where it is, for a later attempt.
    void Keep();
    bool IsOpen() const { return Fd != NoHandle; }
    // The system error of the failed Open, for callers that have another way to write.
    int OpenError() const { return LastOpenError; }

    Status Write(QByteArrayView piece);
    // The file was written by other means than Write (through a mapping of its handle) and now
    // holds size bytes: what a sync must make durable.
    void WrittenElsewhere(qint64 size) { Written = size; }
    qint64 Size() const { return Written; }
    NativeHandle Handle() const { return Fd; }

    // Waits until the bytes are on the disk; a deferred write error shows up here.
    Status Sync();
    // Starts making the bytes written so far durable on syncs' threads, while the caller goes
    // on; Sync (and so Commit) then only waits for that, unless more was written since. Nothing
    // happens when that is already done or on its way.
    void StartSync(FileSyncs &syncs);
    // A sync started by StartSync is still on its way after waiting that long for it.
    bool IsSyncing(int waitMs = 0) const {
        return Syncing && !(waitMs > 0 ? Syncing->IsDoneWithin(waitMs) : Syncing->IsDone());
    }

    // Puts the new content in place of the target. `into` must be the folder the file was
    // opened in, as the caller found it again just now: when the folder at the target's path
    // has been swapped for another meanwhile, nothing is replaced. The bytes are on the disk
    // before the file takes the target's name, so a power cut leaves the old file or the new
    // one, never a mix. With durable the new name is on the disk too when the call returns;
    // without it, the caller makes the folder durable (SyncFolder) before it counts on the file.
    Status Commit(const Folder &into, bool durable);
    Status Commit(bool durable) { return Commit(Parent, durable); }

    void Discard();
    // The folder the file was written in, handed over once it is committed or given up.
    Folder TakeFolder() { return std::move(Parent); }

private:
    Status Fail(int error);
    Status GiveName();
    void ForgetSync();

    Folder Parent;
    QByteArray Name;
    QByteArray TemporaryName; // empty while the file is anonymous
    NativeHandle Fd = NoHandle;
    int LastOpenError = 0;
    qint64 Written = 0;
    // Written bytes before this are on their way to the disk already (Write).
    qint64 WriteBackFrom = 0;
    static constexpr qint64 WriteBackEvery = 8 * 1024 * 1024;
    std::shared_ptr<FileSyncs::Job> Syncing; // the sync StartSync began
    qint64 SyncingSize = 0;                  // what had been written when it began
    qint64 DurableSize = -1;                 // what the last sync made durable; -1: none
};

// Why the entry called name may not be replaced by a new file: it is a folder (EISDIR), or a
// file that this process may not write or that nobody may write (EACCES; EROFS on a read-only
// disk). A read-only file is read-only as its owner meant it, and the rename that puts a new
// file in place would pass over that, for administrator rights pass every access test. 0 when
// it may be replaced.
int ReplacementRefused(const Folder &folder, const QByteArray &name);
// The same, with the entry as the caller has just looked it up (not following a link).
int ReplacementRefused(const Folder &folder, const QByteArray &name, const EntryInfo &existing);

// Replaces a file's whole content through a temporary file in the same folder and a rename;
// the data is on disk when the call returns. An existing read-only file is refused rather than
// replaced by the rename. When no temporary file can be made in the folder but the file itself
// may be written, it is rewritten in place, with its new size reserved first so that a full
// disk cannot leave it half written. Gives the reason when the file could not be written.
// A link at the path is followed (a file kept elsewhere and linked in is written where it
// lies) unless followLink is false: then the link itself is replaced and its target left alone.
Status WriteFileSafely(const QString &path, const QByteArray &content, bool followLink = true);

} // namespace vrx
