#pragma once

#include "platform/Folder.h"
#include "platform/PathInside.h"

#include <QHash>
#include <QString>

#include <memory>

namespace vrx {

// The folders a run of actions works in, kept open by the path that led to them, so that a
// thousand files in one folder walk there once instead of a thousand times. Every answer is
// the one ResolveInside would give from the root: a kept folder only stands in for the walk
// to it, and a name that a walk from there could not settle alone (a link, "..", a path) is
// walked in full. Whoever makes, moves or removes a folder or a link calls Forget. What
// others change meanwhile is not seen, so a place that must be certain (where a file is put
// in place) is resolved afresh.
class FolderWalks {
public:
    PathInside Resolve(const Folder &root, const QString &relative, bool followLast) const;
    // Whether folder, every link in it followed, leads to a folder inside the root.
    bool IsFolder(const Folder &root, const QString &folder) const;
    // Whether folder, a link at its end not followed, leads outside the root.
    bool IsOutside(const Folder &root, const QString &folder) const;
    void Forget();

private:
    // The folder the path leads to, kept; null when it leads to none.
    std::shared_ptr<const Folder> Walked(const Folder &root, const QString &folder) const;

    // Open handles cost the process's descriptors; a section that spreads its files over more
    // folders than this starts over.
    static constexpr qsizetype KeptAtMost = 64;

    mutable FolderKey Root;
    mutable QHash<QString, std::shared_ptr<const Folder>> Kept;
};

} // namespace vrx
