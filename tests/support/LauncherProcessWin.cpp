#include "support/LauncherProcess.h"

#include <QDir>

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

namespace vrx::test {

namespace {

QString ImageOf(HANDLE process) {
    wchar_t path[32768];
    DWORD size = sizeof path / sizeof path[0];
    if (!QueryFullProcessImageNameW(process, 0, path, &size)) {
        return {};
    }
    return QDir::fromNativeSeparators(QString::fromWCharArray(path, static_cast<int>(size)));
}

// Another process's command line, read from its parameter block as the system keeps it.
QString RawCommandLine(HANDLE process) {
    PROCESS_BASIC_INFORMATION basic{};
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic,
                                  nullptr) != 0 ||
        !ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters,
                           nullptr)) {
        return {};
    }
    std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!ReadProcessMemory(process, parameters.CommandLine.Buffer, text.data(),
                           parameters.CommandLine.Length, nullptr)) {
        return {};
    }
    return QString::fromStdWString(text);
}

} // namespace

// A stopped process is a POSIX notion; no test waits for one on Windows.
bool LauncherProcess::WaitUntilStopped(int) {
    return false;
}

QList<qint64> LaunchersIn(const QString &launcherPath) {
    const QString wanted = QDir::fromNativeSeparators(launcherPath);
    QList<qint64> pids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return pids;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        const HANDLE process =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) {
            continue;
        }
        if (ImageOf(process).compare(wanted, Qt::CaseInsensitive) == 0) {
            pids << entry.th32ProcessID;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return pids;
}

QStringList CommandLineOf(qint64 pid) {
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        return {};
    }
    const QString commandLine = RawCommandLine(process);
    CloseHandle(process);
    QStringList words;
    int count = 0;
    LPWSTR *split = CommandLineToArgvW(reinterpret_cast<LPCWSTR>(commandLine.utf16()), &count);
    for (int i = 0; split != nullptr && i < count; ++i) {
        words << QString::fromWCharArray(split[i]);
    }
    LocalFree(split);
    return words;
}

void KillLaunchersIn(const QString &launcherPath) {
    for (const qint64 pid : LaunchersIn(launcherPath)) {
        const HANDLE process =
            OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
        if (process != nullptr) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 30000);
            CloseHandle(process);
        }
    }
}

} // namespace vrx::test
