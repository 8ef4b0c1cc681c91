#pragma once

#include "publish/ManifestDocument.h"
#include "publish/ReleasePlan.h"
#include "publish/ServerLayout.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vrx::publish {

// What the inventory of a release will list, worked out before anything is written.
struct InventoryPlan {
    QStringList Paths;    // every file of the new game, "/"-separated, but those it never lists
    int Excluded = 0;     // left out by an --inventory-exclude pattern
    QStringList Problems; // "<path> <why>" for each file it cannot list
};

// `excludes`: globs on the game path; "*" and "?" stay within one name, "**" crosses folders,
// and a pattern without "/" is matched against the file's name alone.
InventoryPlan PlanInventory(const QString &newRoot, qint32 ver, const QStringList &excludes);

// Why a glob is no pattern --inventory-exclude takes, or nothing.
std::optional<QString> ExcludeProblem(const QString &pattern);

struct PublishedInventory {
    InventoryFacts Element;
    int Listed = 0;
    int Copied = 0; // files copied for it, beyond the section's own
};

// Writes the inventory into the release's folder: the section's files where the section put
// them, every other file at a copy of the same bytes that the server already holds (a file
// element's or an earlier inventory's, its bytes read again to be sure), or else copied to
// files/update/<ver>/<path>. Throws Failure; what was written is the caller's to remove.
PublishedInventory PublishInventory(const InventoryPlan &inventory, const ReleasePlan &plan,
                                    const ManifestDocument &manifest, const QString &newRoot,
                                    const QString &updateFolder, qint32 ver);

} // namespace vrx::publish
