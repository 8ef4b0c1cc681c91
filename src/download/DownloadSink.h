#pragma once

#include "download/DiskSpaceGuard.h"
#include "platform/AtomicFile.h"
#include "platform/FileSyncs.h"
#include "platform/Folder.h"
#include "platform/FolderWalks.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vrx {

// Where a downloaded file goes: a path below a folder that the section applies to. A download
// on its way, fetched ahead of its turn, holds its folder and its walks itself.
struct DownloadTarget {
    std::shared_ptr<const Folder> Base;
    QString Relative; // "/"-separated, below Base
    QString Path;     // how the log names it
    // Folders kept open on the way to Relative, used until the file is put in place, where
    // the target is walked to afresh; null: walked to from Base each time.
    std::shared_ptr<const FolderWalks> Walks;
};

// What the sinks of the downloads on their way at once share: what they were promised of the
// disk, and the threads that make their files durable.
struct SinkShared {
    DiskSpaceGuard::Ledger Space;
    FileSyncs Syncs;
    bool KeptPartial = false; // a partial file was kept for a later attempt
};

// Receives a body piece by piece in a temporary file beside its target and puts it in place
// in one rename only when told to. The target is found inside its folder when the file is
// opened and found again when it is committed, so a folder swapped for a link while the body
// was on its way never receives the file. Until the commit the old file stays as it was;
// after a failure nothing is left behind, unless the caller keeps a partial file to resume.
class DownloadSink {
public:
    // resumeName: the name of a partial file that may hold the body's first bytes from an
    // earlier attempt and that a cut-off attempt may keep; empty for an anonymous one.
    // shared: what the downloads on their way at the same time share; without it, each file is
    // made durable at its commit. largestPartial: the declared size of the file; a partial file
    // above it is no start of this one and goes unread. Once that many bytes are written, the
    // file starts on its way to the disk while it waits for its turn.
    explicit DownloadSink(DownloadTarget target, QByteArray resumeName = {},
                          SinkShared *shared = nullptr, qint64 largestPartial = -1)
        : Target(std::move(target)), ResumeName(std::move(resumeName)), Shared(shared),
          LargestPartial(largestPartial) {}

    bool IsResumable() const { return !ResumeName.isEmpty(); }
    // Finds the target and makes (or takes up) the temporary file, before the request.
    Status Prepare();
    // The bytes a partial file already holds; the request asks only for the rest.
    qint64 Existing() const { return Prefix; }
    int ReadExisting(const std::function<void(QByteArrayView)> &feed) const;
    // The answer starts from the first byte after all: what was kept goes.
    void Restart();

    // Fails with the reason when the file cannot be created there, or when the size the
    // answer declares (-1: none) would not leave the disk its free margin.
    Status Open(qint64 expectedSize = -1);
    bool IsOpen() const { return File && File->IsOpen(); }
    // The temporary file, for a writer that maps it rather than writing piece by piece; such a
    // writer says when the file holds all of its bytes (WrittenInPlace).
    NativeHandle Handle() const { return File ? File->Handle() : NoHandle; }
    void WrittenInPlace(qint64 size);
    // False once writing has failed; Writing() says why and the temporary file is gone.
    bool Write(QByteArrayView piece);
    // The bytes are on the disk before the file takes its target's name. Without durable, the
    // caller makes the folder (TakeDestination) durable before it counts on the name.
    Status Commit(bool durable);
    // Leaves a partial file for the next attempt, when there is one with bytes in it (and, given
    // the body's whole size, fewer than that: a whole body is checked when it arrives, not kept).
    void KeepPartial(qint64 wholeSize = -1);
    // After the commit: whether the target is really there, and the folder it is in (handed
    // over: the sink is done with it).
    bool IsInPlace() const;
    Folder TakeDestination() { return std::move(Parent); }

    // Failed once anything on the file's way failed, with the first reason.
    const Status &Writing() const { return State; }

private:
    Status Fail(const QString &reason);

    DownloadTarget Target;
    QByteArray ResumeName;
    SinkShared *Shared;
    qint64 LargestPartial = -1;
    std::optional<AtomicFile> File;
    std::optional<DiskSpaceGuard> Space;
    Folder Parent; // the target's folder, once the file is in it
    QByteArray Leaf;
    quint64 Device = 0; // the target folder's file system
    Status State;
    qint64 Prefix = 0;
};

} // namespace vrx
