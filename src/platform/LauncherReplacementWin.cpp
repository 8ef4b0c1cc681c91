#include "platform/LauncherReplacement.h"

#include "platform/AtomicFile.h"
#include "platform/SystemError.h"
#include "platform/UpdateBatch.h"
#include "platform/WinFiles.h"

namespace vrx {

using namespace win;

namespace {

const QByteArray ScriptName = QByteArrayLiteral("update.bat");

QString Reason(const QString &what, const QString &path, int error) {
    return QStringLiteral("%1 %2 (%3)").arg(what, path, SystemMessage(error));
}

// Runs the script hidden, through the system's own command interpreter: neither a changed
// association for .bat files nor the interpreter's AutoRun commands take part. The script is
// named by its bare name and found in the game folder, the interpreter's current folder: cmd
// expands "%" in the command after /c, so a folder spelled out there could turn into another.
Status StartScript(const QString &appDir) {
    const QString script = appDir + DecodedName(ScriptName);
    wchar_t system[MAX_PATH] = {};
    const UINT size = GetSystemDirectoryW(system, MAX_PATH);
    if (size == 0 || size >= MAX_PATH) {
        return Failure{Reason(QStringLiteral("cannot start"), script, int(GetLastError()))};
    }
    const QString interpreter =
        QString::fromWCharArray(system, int(size)) + QStringLiteral("\\cmd.exe");
    std::wstring line =
        (u'"' + interpreter + QStringLiteral("\" /d /c ") + DecodedName(ScriptName)).toStdWString();
    const std::wstring application = interpreter.toStdWString();
    const std::wstring folder = appDir.toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, folder.c_str(),
                        &startup, &process)) {
        return Failure{Reason(QStringLiteral("cannot start"), script, int(GetLastError()))};
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

} // namespace

LauncherReplacement::LauncherReplacement(const QString &appDir, QString launcherName,
                                         QString stagedName, QStringList arguments)
    : AppDir(appDir), LauncherName(std::move(launcherName)), StagedName(std::move(stagedName)),
      Arguments(std::move(arguments)), App(Folder::Open(appDir, &OpenError)) {}

// A running executable cannot be replaced here. The script does it once this process has
// ended; should the script be cut short or the launcher's file stay in use, the staged file is
// still there for the next start to find.
Status LauncherReplacement::Swap() {
    if (!App.IsOpen()) {
        return Failure{Reason(QStringLiteral("cannot open"), AppDir, OpenError)};
    }
    const QByteArray staged = NativeName(StagedName);
    if (!App.Lookup(staged).IsFile()) {
        return Failure{
            Reason(QStringLiteral("cannot prepare"), AppDir + StagedName, ERROR_FILE_NOT_FOUND)};
    }
    // A read-only staged file could not be moved over the launcher.
    if (const int error = App.SetPermissions(staged, 0755)) {
        return Failure{Reason(QStringLiteral("cannot prepare"), AppDir + StagedName, error)};
    }
    const QByteArray text = UpdateBatchText();
    AtomicFile script(App, ScriptName);
    Status written = script.Open();
    if (written) {
        written = script.Write(text);
    }
    if (written) {
        written = script.Commit(true);
    }
    if (!written) {
        return Failure{QStringLiteral("cannot write %1 (%2)")
                           .arg(AppDir + DecodedName(ScriptName), written.Error())};
    }
    return {};
}

Status LauncherReplacement::Start() {
    return StartScript(AppDir);
}

void LauncherReplacement::Undo() {
    // Without its script the hand-off never happened; the staged file goes with the other
    // leftovers at the next start.
    App.RemoveFile(ScriptName);
}

void LauncherReplacement::Finish() {}

} // namespace vrx
