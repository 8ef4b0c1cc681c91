#include "platform/FolderWalks.h"

namespace vrx {

namespace {

// A single name that a walk ends on without going anywhere: not ".", "..", or a path in
// either system's way of writing one.
bool IsPlainName(const QString &name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'\\');
}

bool SameKey(const FolderKey &a, const FolderKey &b) {
    return a.Known && b.Known && a.Device == b.Device && a.Inode == b.Inode;
}

} // namespace

std::shared_ptr<const Folder> FolderWalks::Walked(const Folder &root, const QString &folder) const {
    const FolderKey rootKey = root.Key();
    if (!rootKey.Known) {
        return nullptr;
    }
    if (!SameKey(rootKey, Root)) {
        Kept.clear();
        Root = rootKey;
    }
    if (const auto known = Kept.constFind(folder); known != Kept.constEnd()) {
        return *known;
    }
    // Each part entered as a folder, as the walk to a name inside it enters them.
    PathInside place = ResolveInside(root, folder, true);
    if (!place.IsInside()) {
        return nullptr;
    }
    Folder opened =
        place.Leaf.isEmpty() ? place.TakeParent() : place.Parent().OpenChild(place.Leaf);
    if (!opened.IsOpen()) {
        return nullptr;
    }
    if (Kept.size() >= KeptAtMost) {
        Kept.clear();
    }
    auto kept = std::make_shared<const Folder>(std::move(opened));
    Kept.insert(folder, kept);
    return kept;
}

PathInside FolderWalks::Resolve(const Folder &root, const QString &relative,
                                bool followLast) const {
    const qsizetype cut = relative.lastIndexOf(u'/');
    const QString name = relative.mid(cut + 1);
    // A name right in the root costs one look either way.
    std::shared_ptr<const Folder> folder =
        cut < 0 || !IsPlainName(name) ? nullptr : Walked(root, relative.left(cut + 1));
    if (!folder) {
        return ResolveInside(root, relative, followLast);
    }
    PathInside place;
    place.Result = PathInside::Outcome::Inside;
    place.Leaf = NativeName(name);
    if (followLast) {
        const EntryInfo entry = folder->Lookup(place.Leaf);
        if (entry.IsLink()) {
            return ResolveInside(root, relative, followLast); // where it leads, walked in full
        }
        place.LeafEntry = entry;
    }
    place.Root = folder.get();
    place.Kept = std::move(folder);
    return place;
}

bool FolderWalks::IsFolder(const Folder &root, const QString &folder) const {
    if (Walked(root, folder)) {
        return true;
    }
    return ResolveInside(root, folder, true).IsFolder();
}

bool FolderWalks::IsOutside(const Folder &root, const QString &folder) const {
    // Up to its last part the walk is the same whether a link there is followed or not, and
    // a walk that went into every part stayed inside.
    return !Walked(root, folder) &&
           ResolveInside(root, folder, false).Result == PathInside::Outcome::Outside;
}

void FolderWalks::Forget() {
    Kept.clear();
    Root = {};
}

} // namespace vrx
