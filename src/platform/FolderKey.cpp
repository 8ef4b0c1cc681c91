#include "platform/Folder.h"

namespace vrx {

FolderKey Folder::Key() const {
    if (!Known.Known && IsOpen()) {
        if (const EntryInfo self = Identity(); self.Exists()) {
            Known = {self.Device, self.Inode, true};
        }
    }
    return Known;
}

bool Folder::IsSameFolder(const Folder &other) const {
    const FolderKey mine = Key();
    const FolderKey theirs = other.Key();
    return mine.Known && theirs.Known && mine.Device == theirs.Device && mine.Inode == theirs.Inode;
}

Folder Folder::WithKeyOf(const Folder &original) && {
    if (IsOpen()) {
        Known = original.Known;
    }
    return std::move(*this);
}

} // namespace vrx
