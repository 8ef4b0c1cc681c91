#include "platform/LauncherReplacement.h"

#include "platform/Process.h"
#include "platform/SystemError.h"

#ifdef Q_OS_WIN
// Windows build only; not compiled here.
#include "platform/UpdateBatch.h"

#include <QSaveFile>
#include <qt_windows.h>
#include <shellapi.h>
#else
#include <QFile>

#include <cerrno>
#endif

namespace vrx {

namespace {

QString Reason(const QString &what, const QString &path, int error) {
    return QStringLiteral("%1 %2 (%3)").arg(what, path, SystemMessage(error));
}

} // namespace

LauncherReplacement::LauncherReplacement(const QString &appDir, QString launcherName,
                                         QString stagedName)
    : AppDir(appDir), LauncherName(std::move(launcherName)), StagedName(std::move(stagedName)),
      App(Folder::Open(appDir, &OpenError)) {}

#ifdef Q_OS_WIN

// Windows build only; not compiled here. The script swaps the files once this process has
// ended, so all that happens now is writing and starting it.
Status LauncherReplacement::Swap() {
    return {};
}

Status LauncherReplacement::Start(const QStringList &arguments) {
    const QString batchPath = AppDir + QStringLiteral("update.bat");
    QSaveFile batch(batchPath);
    // The script writes the restart switch itself, after the words it quotes.
    const QByteArray text = UpdateBatchText(AppDir, arguments.mid(0, arguments.size() - 1));
    if (!batch.open(QIODevice::WriteOnly) || batch.write(text) != text.size() || !batch.commit()) {
        return Failure{QStringLiteral("cannot write %1 (%2)").arg(batchPath, batch.errorString())};
    }
    const std::wstring file = batchPath.toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_HIDE));
    if (result <= 32) {
        return Failure{QStringLiteral("cannot start %1 (code %2)").arg(batchPath).arg(result)};
    }
    return {};
}

void LauncherReplacement::Undo() {}

void LauncherReplacement::Finish() {}

#else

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
        HaveBackup = QFile::copy(AppDir + LauncherName, AppDir + LauncherName + u'~');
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

Status LauncherReplacement::Start(const QStringList &arguments) {
    const QString program = AppDir + LauncherName;
    if (const Status started = StartDetached(program, arguments, AppDir); !started) {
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

#endif

} // namespace vrx
