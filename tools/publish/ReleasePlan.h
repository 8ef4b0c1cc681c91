#pragma once

#include "publish/ManifestDocument.h"
#include "publish/SectionText.h"
#include "publish/TreeDiff.h"

#include <QList>
#include <QStringList>

namespace vrx::publish {

// The actions of a new section, before the files are copied.
struct ReleasePlan {
    // Removals first, so that a name that turns from file to folder (or back) is free again
    // before it is made; then new folders, parents first, since a file action makes one
    // missing folder level at most; then the files.
    QList<PlannedAction> Actions;
    // For each "file" action, in the same order: its path below the game folder.
    QStringList Files;
    // "<path> <why>" for each change launchers could not carry out as meant.
    QStringList Problems;
};

// Served files go to files/update/<ver>/ under their folder in the game, and the patches of
// changed files (when `makesPatches`) to files/update/<ver>/patches/ under theirs.
ReleasePlan PlanRelease(const TreeChanges &changes, qint32 ver, const ManifestDocument &document,
                        bool makesPatches);

// "<path> <why>" for each game file, of the plan's or of the `listed` ones an inventory copies
// into the release's folder, that would take the place of the inventory, a patch or the new
// launcher's signature there.
QStringList ServedNameClashes(const ReleasePlan &plan, const QStringList &listed);

} // namespace vrx::publish
