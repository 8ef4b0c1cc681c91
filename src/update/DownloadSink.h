#pragma once

#include "platform/AtomicFile.h"
#include "platform/Folder.h"
#include "update/DiskSpaceGuard.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vrx {

// Where a downloaded file goes: a path below a folder that the section applies to.
struct DownloadTarget {
    const Folder *Base = nullptr;
    QString Relative; // "/"-separated, below Base
    QString Path;     // how the log names it
};

// Receives a body piece by piece in a temporary file beside its target and puts it in place
// in one rename only when told to. The target is found inside its folder when the file is
// opened and found again when it is committed, so a folder swapped for a link while the body
// was on its way never receives the file. Until the commit the old file stays as it was;
// after a failure nothing is left behind.
class DownloadSink {
public:
    explicit DownloadSink(DownloadTarget target) : Target(std::move(target)) {}

    // Gives the reason when the file cannot be created there, or when the size the answer
    // declares (-1: none) would not leave the disk its free margin.
    std::optional<QString> Open(qint64 expectedSize = -1);
    bool IsOpen() const { return File && File->IsOpen(); }
    // False once writing has failed; Failure() says why and the temporary file is gone.
    bool Write(QByteArrayView piece);
    // Without durable, the caller makes the file system durable as a whole later.
    std::optional<QString> Commit(bool durable);
    // After the commit: whether the target is really there, and the folder it is in.
    bool IsInPlace() const;
    const Folder &Destination() const { return Parent; }
    // The open temporary file, for checks that look at the file system it lies on.
    int Handle() const { return File ? File->Handle() : -1; }

    const std::optional<QString> &Failure() const { return Failed; }

private:
    std::optional<QString> Fail(const QString &reason);

    DownloadTarget Target;
    std::optional<AtomicFile> File;
    std::optional<DiskSpaceGuard> Space;
    Folder Parent;
    QByteArray Leaf;
    std::optional<QString> Failed;
    qint64 WrittenBack = 0; // bytes already handed to the disk
};

} // namespace vrx
