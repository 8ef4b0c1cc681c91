#pragma once

#include "platform/Folder.h"

#include <QString>
#include <QStringList>

#include "platform/Result.h"

namespace vrx {

// Puts a new launcher executable, already verified and lying beside the running one under
// its side name, in place of the running one, and starts it.
//
// Here the running executable's name can be taken over at once: the process keeps its old
// file, the swap is one atomic rename, so the launcher's name is never missing, and a
// hard-linked backup lets a failed start put the old launcher back. On Windows a running
// executable cannot be replaced; there the swap is left to "update.bat", which waits until
// this process has ended (that branch is kept for the Windows build and not compiled here).
class LauncherReplacement {
public:
    // appDir ends with the path delimiter; names are single names inside it.
    LauncherReplacement(const QString &appDir, QString launcherName, QString stagedName);

    // Takes the staged file into the launcher's place. On failure nothing has changed.
    Status Swap();
    // Starts the launcher now in place with the arguments, in appDir, without waiting. The
    // last argument is the launcher's restart switch.
    Status Start(const QStringList &arguments);
    // After a failed start: the old launcher back in its place.
    void Undo();
    // After a successful start: the backup is not needed any more.
    void Finish();

private:
    QString AppDir;
    QString LauncherName;
    QString StagedName;
    int OpenError = 0;
    Folder App;
    bool HaveBackup = false;
};

} // namespace vrx
