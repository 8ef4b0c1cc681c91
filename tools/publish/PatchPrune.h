#pragma once

#include "publish/ManifestDocument.h"
#include "publish/ManifestEdit.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vrx::publish {

// Players a few releases behind still get patches, but a server need not keep every patch it
// ever made: the patches of the releases before the last few go, their full files stay.
constexpr qint64 DefaultKeptPatchReleases = 3;
constexpr qint64 MostKeptPatchReleases = 1000;

// The patch elements a release takes out of the manifest, and their files on the server.
struct PatchPrune {
    QList<TextRange> Removals; // in the manifest's decoded text, each with its line
    QStringList ServedFiles;   // below files/update/: no element left names them
};

// The patches of "files" sections that are not among the `keep` highest numbers once
// `newVer` is published. A patch's file stays on the server when a file or patch element that
// stays names it, its url or name could lead outside the update folder, or its name does not
// end with ".zst" (then it is no patch the tool made).
PatchPrune PlanPatchPrune(const ManifestDocument &document, qint32 newVer, qint64 keep);

// Removes the files (and the folders they leave empty, up to the update folder). A file that
// cannot be removed is named in a warning: the manifest no longer names it, so it does no
// harm but to the disk.
void RemoveServedPatches(const QString &updateFolder, const QStringList &files);

} // namespace vrx::publish
