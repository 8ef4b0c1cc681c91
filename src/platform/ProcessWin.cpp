#include "platform/Process.h"

#include "platform/SystemError.h"
#include "platform/WinFiles.h"
#include "platform/WindowsCommandLine.h"

#include <QDir>

namespace vrx {

using namespace win;

Status StartDetached(const QString &program, const QStringList &arguments,
                     const QString &workingFolder) {
    const QString native = QDir::toNativeSeparators(program);
    // The launcher always means a file path: no search along PATH, no "program.exe" guessed.
    const DWORD attributes = GetFileAttributesW(ExtendedPath(native).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return Failure{QStringLiteral("%1: %2").arg(native, SystemMessage(int(GetLastError())))};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return Failure{QStringLiteral("%1: Not a file").arg(native)};
    }
    std::wstring line = WindowsCommandLine(native, arguments).toStdWString();
    const std::wstring application = native.toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(workingFolder).toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Nothing of the launcher's is inherited, and the game lives on once the launcher ends.
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_DEFAULT_ERROR_MODE, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        return Failure{SystemMessage(int(GetLastError()))};
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

} // namespace vrx
