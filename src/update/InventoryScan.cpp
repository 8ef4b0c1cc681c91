#include "update/InventoryScan.h"

#include "core/Convert.h"
#include "download/InBackground.h"
#include "platform/FolderWalks.h"
#include "platform/ReadOnlyFile.h"
#include "trust/Sha256.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace vrx {

namespace {

bool IsIntact(const Folder &root, const FolderWalks &walks, const InventoryFile &file) {
    // Folders on the way are followed as every action follows them, as long as they stay
    // inside; the file's own name is taken as it is.
    const PathInside place = walks.Resolve(root, Utf8Text(file.Path), false);
    if (!place.IsInside() || place.Leaf.isEmpty()) {
        return false;
    }
    const EntryInfo entry = place.LeafEntry ? *place.LeafEntry : place.Parent().Lookup(place.Leaf);
    if (!entry.IsFile() || entry.Size != file.Size) {
        return false;
    }
    const ReadOnlyFile opened(place.Parent(), place.Leaf);
    // What is read must be the regular file that was looked at, not one swapped in since.
    const EntryInfo identity = opened.Identity();
    if (!identity.IsFile() || !identity.IsSameEntry(entry)) {
        return false;
    }
    Sha256 digest;
    qint64 read = 0;
    const int error = opened.ReadAll([&digest, &read](QByteArrayView piece) {
        digest.Update(piece);
        read += piece.size();
    });
    return error == 0 && read == file.Size && digest.Final() == file.Sha256;
}

} // namespace

std::vector<bool> IntactFiles(const Folder &root, const QList<InventoryFile> &files) {
    std::vector<char> intact(size_t(files.size()), 0);
    if (files.isEmpty()) {
        return {};
    }
    // Each worker walks with folders of its own: an open folder is not for two threads at once.
    std::vector<Folder> roots;
    const unsigned workers =
        std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, unsigned(files.size()));
    for (unsigned i = 0; i < workers; ++i) {
        roots.push_back(root.Duplicate());
    }
    std::atomic<qsizetype> next{0};
    (void)WaitKeepingEventsFlowing<bool>([&] {
        std::vector<std::thread> pool;
        for (unsigned i = 0; i < workers; ++i) {
            pool.emplace_back([&, i] {
                FolderWalks walks;
                // Files are taken in the inventory's order, so neighbours share their folders.
                for (qsizetype at = next++; at < files.size(); at = next++) {
                    intact[size_t(at)] = IsIntact(roots[i], walks, files.at(at)) ? 1 : 0;
                }
            });
        }
        for (std::thread &worker : pool) {
            worker.join();
        }
        return true;
    });
    return std::vector<bool>(intact.begin(), intact.end());
}

} // namespace vrx
