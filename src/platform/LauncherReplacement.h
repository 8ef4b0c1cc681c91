#pragma once

#include "platform/Folder.h"

#include <QString>
#include <QStringList>

#include "platform/Result.h"

namespace vrx {

// Puts a new launcher executable, already verified and lying beside the running one under
// its side name, in place of the running one, and starts it.
//
// On POSIX systems the running executable's name can be taken over at once: the process
// keeps its old file, the swap is one atomic rename, so the launcher's name is never missing,
// and a hard-linked backup lets a failed start put the old launcher back. On Windows a running
// executable cannot be replaced; there Swap writes "update.bat", which waits until this
// process has ended, moves the staged file over the launcher and starts it, and Start starts
// that script. Whether the swap happened is for the launcher that comes after to find out.
class LauncherReplacement {
public:
    // appDir ends with the path delimiter; names are single names inside it. arguments are
    // those the new launcher is started with (on Windows the script's own: "+selfupd").
    LauncherReplacement(const QString &appDir, QString launcherName, QString stagedName,
                        QStringList arguments);

    // Takes the staged file into the launcher's place, or on Windows commits to doing so once
    // this process has ended. On failure nothing has changed.
    Status Swap();
    // Starts the launcher now in place (on Windows: the script that puts it in place) with
    // the arguments, in appDir, without waiting.
    Status Start();
    // After a failed start: the old launcher back in its place.
    void Undo();
    // After a successful start: the backup is not needed any more.
    void Finish();

private:
    QString AppDir;
    QString LauncherName;
    QString StagedName;
    QStringList Arguments;
    int OpenError = 0;
    Folder App;
    bool HaveBackup = false;
};

} // namespace vrx
