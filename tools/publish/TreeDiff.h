#pragma once

#include <QString>
#include <QStringList>

namespace vrx::publish {

// What turns the old game folder into the new one. Paths are relative to the folders' roots,
// "/"-separated, in the order the walk met them: a folder always before what lies in it.
struct TreeChanges {
    QStringList RemovedFolders; // only the topmost: removing it takes its content along
    QStringList RemovedFiles;
    QStringList NewFolders;
    QStringList NewFiles;
    QStringList ChangedFiles;
    // Symbolic links and special files, "<tree>/<path>": neither the server nor the
    // launcher's actions can carry them, so their presence refuses the release.
    QStringList Unpublishable;
    // Entries whose names are not valid UTF-8, "<tree>/<path>" with each byte that is not
    // shown as \xNN: a manifest holds text, so no launcher could be told their names.
    QStringList Unnamable;

    bool IsEmpty() const {
        return RemovedFolders.isEmpty() && RemovedFiles.isEmpty() && NewFolders.isEmpty() &&
               NewFiles.isEmpty() && ChangedFiles.isEmpty();
    }
};

// Compares two folder trees entry by entry and file bytes with file bytes. Throws Failure
// when a folder cannot be listed or a file cannot be read.
TreeChanges DiffTrees(const QString &oldRoot, const QString &newRoot);

} // namespace vrx::publish
