#include "update/Leftovers.h"

#include "platform/AtomicFile.h"
#include "platform/Folder.h"
#include "platform/TreeRemoval.h"
#include "update/OwnFiles.h"

namespace vrx {

void RemoveLeftovers(const QString &appDir) {
    const Folder app = Folder::Open(appDir);
    if (!app.IsOpen()) {
        return;
    }
    RemoveFilesNamed(app, &IsLeftoverTemporaryName);
    // The hand-off takes the staged file into the launcher's name in one rename, keeping a
    // hard link to the old one as backup: the launcher's name is never missing unless the
    // player removed it. Only then is the backup worth keeping, as the launcher.
    const QByteArray backup = OwnFiles::LauncherName + '~';
    if (!app.Lookup(OwnFiles::LauncherName).Exists() && app.Lookup(backup).IsFile()) {
        app.MoveReplacing(backup, app, OwnFiles::LauncherName);
    }
    app.RemoveFile(backup);
    app.RemoveFile(OwnFiles::StagedName);
}

} // namespace vrx
