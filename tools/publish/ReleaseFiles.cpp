#include "publish/ReleaseFiles.h"

#include "publish/FileDigest.h"
#include "publish/PathRules.h"
#include "publish/Signing.h"

#include <QDir>

namespace vrx::publish {

void PublishFiles(ReleasePlan &plan, const QString &newRoot, const QString &updateFolder,
                  const QByteArray &secretKey) {
    const QString sourceRoot = QDir(newRoot).absolutePath() + u'/';
    qsizetype fileIndex = 0;
    for (PlannedAction &action : plan.Actions) {
        if (action.Type != ManifestAction::Kind::File) {
            continue;
        }
        const QString &path = plan.Files.at(fileIndex++);
        const QString served = updateFolder + action.Url + action.Name;
        const FileDigest digest = CopyWithDigest(sourceRoot + path, served);
        action.Size = digest.Size;
        action.Sha256Hex = digest.Sha256Hex;
        if (IsLauncherPath(path)) {
            WriteSignatureFor(served, secretKey);
        }
    }
}

} // namespace vrx::publish
