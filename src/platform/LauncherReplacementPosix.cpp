#include "platform/LauncherReplacement.h"

#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "platform/ReadOnlyFile.h"
#include "platform/SystemError.h"

#include <cerrno>

namespace vrx {

namespace {

QString Reason(const QString &what, const QString &path, int error) {
    return QStringLiteral("%1 %2 (%3)").arg(what, path, SystemMessage(error));
}

// A copy of a file beside it, by its name inside the folder, with its permissions.
bool CopyInFolder(const Folder &folder, const QByteArray &from, const QByteArray &to) {
    const ReadOnlyFile source(folder, from);
    AtomicFile copy(folder, to);
    if (!source.IsOpen() || !copy.Open()) {
        return false;
    }
    Status written;
    const int error = source.ReadAll([&](QByteArrayView piece) {
        if (written) {
            written = copy.Write(piece);
        }
    });
    return error == 0 && written && copy.Commit(true) &&
           folder.SetPermissions(to, source.Identity().Mode) == 0;
}

} // namespace

LauncherReplacement::LauncherReplacement(const QString &appDir, QString launcherName,
                                         QString stagedName, QStringList arguments)
    : AppDir(appDir), LauncherName(std::move(launcherName)), StagedName(std::move(stagedName)),
      Arguments(std::move(arguments)), App(Folder::Open(appDir, &OpenError)) {}

Status LauncherReplacement::Swap() {
    const QByteArray current = NativeName(LauncherName);
    const QByteArray staged = NativeName(StagedName);
    const QByteArray backup = current + '~';
    if (!App.IsOpen()) {
        return Failure{Reason(QStringLiteral("cannot open"), AppDir, OpenError)};
    }
    if (const int error = App.SetPermissions(staged, 0755)) {
        return Failure{Reason(QStringLiteral("cannot prepare"), AppDir + StagedName, error)};
    }
    App.RemoveFile(backup); // a leftover of an earlier failed hand-off
    const int linked = App.HardLink(current, backup);
    HaveBackup = linked == 0;
    if (!HaveBackup && linked != ENOENT) {
        // No hard links on this file system: a copy serves as well.
        HaveBackup = CopyInFolder(App, current, backup);
        if (!HaveBackup) {
            return Failure{QStringLiteral("cannot keep a backup of %1").arg(AppDir + LauncherName)};
        }
    }
    if (const int error = App.MoveReplacing(staged, App, current)) {
        App.RemoveFile(backup);
        HaveBackup = false;
        return Failure{Reason(QStringLiteral("cannot replace"), AppDir + LauncherName, error)};
    }
    return {};
}

Status LauncherReplacement::Start() {
    const QString program = AppDir + LauncherName;
    if (const Status started = StartDetached(program, Arguments, AppDir); !started) {
        return Failure{QStringLiteral("cannot start %1 (%2)").arg(program, started.Error())};
    }
    return {};
}

void LauncherReplacement::Undo() {
    const QByteArray current = NativeName(LauncherName);
    // Without a backup there was no old launcher to begin with.
    if (HaveBackup) {
        App.MoveReplacing(current + '~', App, current);
    } else {
        App.MoveReplacing(current, App, NativeName(StagedName));
    }
    HaveBackup = false;
}

void LauncherReplacement::Finish() {
    App.RemoveFile(NativeName(LauncherName) + '~');
    HaveBackup = false;
}

} // namespace vrx
