/*
 * Resolves the target once, in the constructor, and keeps the directory entry found there. Matches
 * compares size first and hashes the bytes only when that agrees, so a missing or differently
 * sized file costs no read.
 */
#include "download/InstalledCopy.h"

#include "download/InBackground.h"
#include "platform/ReadOnlyFile.h"
#include "trust/Sha256.h"

namespace vrx {

InstalledCopy::InstalledCopy(const DownloadTarget &target, qint64 size, QByteArray sha256)
    : Place(target.Walks ? target.Walks->Resolve(*target.Base, target.Relative, true)
                         : ResolveInside(*target.Base, target.Relative, true)),
      Size(size), Sha256(std::move(sha256)) {
    if (Place.IsInside() && !Place.Leaf.isEmpty()) {
        Entry = Place.LeafEntry ? *Place.LeafEntry : Place.Parent().Lookup(Place.Leaf);
    }
}

bool InstalledCopy::Matches() const {
    if (!HasSize() || Sha256.isEmpty()) {
        return false;
    }
    const ReadOnlyFile file(Place.Parent(), Place.Leaf);
    // What is read must be the regular file that was looked at, not one swapped in since.
    const EntryInfo opened = file.Identity();
    if (!opened.IsFile() || !opened.IsSameEntry(Entry)) {
        return false;
    }
    // The lambda may borrow file and this because the call returns only after its worker has
    // joined.
    return WaitKeepingEventsFlowing<bool>([this, &file] {
        vrx::Sha256 digest;
        qint64 read = 0;
        const int error = file.ReadAll([&digest, &read](QByteArrayView piece) {
            digest.Update(piece);
            read += piece.size();
        });
        // Bytes are counted as read, so a file resized since the lookup does not match.
        return error == 0 && read == Size && digest.Final() == Sha256;
    });
}

} // namespace vrx
