#pragma once

#include "platform/Folder.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace vrx {

// Where a relative path leads inside a root folder, resolved one part at a time relative to
// open folders, so that nothing on the way can lead outside: not "..", not a symbolic link,
// not a folder swapped for a link between the check and the use.
struct PathInside {
    enum class Outcome { Inside, Missing, Outside };

    Outcome Result = Outcome::Missing;
    int Error = 0;   // Missing: why a folder on the way could not be opened
    QByteArray Leaf; // Inside: the last part; empty when the path names Parent() itself
    // Inside, when the walk looked at the last part (a link in it followed): what it is, not
    // following a link. Callers that need it again take it from here rather than asking twice.
    std::optional<EntryInfo> LeafEntry;

    bool IsInside() const { return Result == Outcome::Inside; }
    // Whether the place is a folder, a link at its end followed.
    bool IsFolder() const {
        return IsInside() && (Leaf.isEmpty() || Parent().Lookup(Leaf, true).IsDirectory());
    }
    // Inside: the folder that holds the last part. It may be the root itself, which must then
    // outlive this result; TakeParent gives one that lives on its own.
    const Folder &Parent() const { return Below.IsOpen() ? Below : *Root; }
    Folder TakeParent() { return Below.IsOpen() ? std::move(Below) : Root->Duplicate(); }

    Folder Below;                 // the parent, when it lies below the root
    const Folder *Root = nullptr; // the parent otherwise
    // Keeps Root open when it is a folder kept from an earlier walk rather than the root.
    std::shared_ptr<const Folder> Kept;
};

// The path is split at "/" (callers turn other separators into it); empty parts and "." are
// skipped and ".." goes up, never above the root. A symbolic link on the way is followed only
// while it stays inside: a relative one from where it lies, an absolute one only when it names
// a place below the root's real path. A link in the last part is followed only when
// followLast is true; otherwise it is the link itself that is meant.
PathInside ResolveInside(const Folder &root, const QString &relative, bool followLast);

// What an absolute link target names below rootPath, as the rest of the path after it (empty
// for the root itself), or nothing when it names a place elsewhere. Every separator the system
// takes counts as one, and with ignoreCase (the system's rule for paths, which ResolveInside
// uses) names match whatever their letters' case; without it, byte for byte.
std::optional<QByteArray> PathBelow(const QByteArray &rootPath, const QByteArray &target,
                                    bool ignoreCase);

} // namespace vrx
