#pragma once

#include "download/DownloadSink.h"
#include "platform/Folder.h"

#include <QByteArray>

namespace vrx {

// The file already at a download's target, held to what a signed manifest declares of the new
// one: when it is a regular file of that size with that SHA-256, it is the file, and fetching
// it again would only cost the player the bytes. A link at the target is followed, as the
// download would write through it; anything but a regular file is never opened.
class InstalledCopy {
public:
    InstalledCopy(const DownloadTarget &target, qint64 size, QByteArray sha256);

    // A regular file of the declared size lies there: worth reading to compare.
    bool HasSize() const { return Place.IsInside() && Entry.IsFile() && Entry.Size == Size; }
    // Its bytes are the declared ones, read on a thread of their own while the window goes on.
    bool Matches() const;
    // The folder it lies in, for the section's sync: a killed run may have put it there.
    Folder TakeFolder() { return Place.TakeParent(); }

private:
    PathInside Place;
    EntryInfo Entry;
    qint64 Size;
    QByteArray Sha256;
};

} // namespace vrx
