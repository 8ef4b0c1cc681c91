/*
 * Carries out the copying a plan asks for and writes the results back into it. Each file action
 * ends with the size and digest of its served copy and, where one could be made, its patch. The
 * plan's problems must have been refused before.
 */
#include "publish/ReleaseFiles.h"

#include "publish/FileDigest.h"
#include "publish/PatchMaker.h"
#include "publish/PathRules.h"
#include "publish/Signing.h"

#include <QDir>

namespace vrx::publish {

void PublishFiles(ReleasePlan &plan, const QString &oldRoot, const QString &newRoot,
                  const QString &updateFolder, const QByteArray &secretKey) {
    const QString baseRoot = QDir(oldRoot).absolutePath() + u'/';
    const QString sourceRoot = QDir(newRoot).absolutePath() + u'/';
    qsizetype fileIndex = 0;
    for (PlannedAction &action : plan.Actions) {
        if (action.Type != ManifestAction::Kind::File) {
            continue;
        }
        // Files has entries for file actions only, so the index moves only past the skip above:
        // for the actions crdir, file, file these are entries 0 and 1.
        const QString &path = plan.Files.at(fileIndex++);
        const QString served = updateFolder + action.Url + action.Name;
        const FileDigest digest = CopyWithDigest(sourceRoot + path, served);
        action.Size = digest.Size;
        action.Sha256Hex = digest.Sha256Hex;
        if (IsLauncherPath(path)) {
            WriteSignatureFor(served, secretKey);
        }
        if (!action.PatchUrl.isEmpty()) {
            // From the served copy: the patch rebuilds exactly the bytes the manifest declares.
            PatchElement patch;
            patch.Dir = action.Dir;
            patch.Url = action.PatchUrl;
            patch.Text = PatchText(action.Name);
            // When no patch comes back, action.Patch stays unset and the file is published whole.
            if (const std::optional<MadePatch> made =
                    MakePatch(baseRoot + path, served, updateFolder + patch.DownloadPath())) {
                patch.Size = made->Size;
                patch.Sha256 = made->Sha256;
                patch.Base = made->Base;
                action.Patch = patch;
            }
        }
    }
}

} // namespace vrx::publish
