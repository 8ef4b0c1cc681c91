// Lists the running processes for the end-to-end runs, one per line: the process id, the full
// path of its image, then the words of its command line as the program itself splits them, all
// separated by tabs, in UTF-8.
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring &text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// The command line as the system keeps it in the process's parameter block.
std::wstring CommandLineOf(HANDLE process) {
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
    return text;
}

} // namespace

int main() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 1;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        const HANDLE process =
            OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID);
        if (process == nullptr) {
            continue;
        }
        wchar_t image[32768];
        DWORD size = sizeof image / sizeof image[0];
        std::string line = std::to_string(entry.th32ProcessID) + "\t";
        if (QueryFullProcessImageNameW(process, 0, image, &size)) {
            line += Utf8(std::wstring(image, size));
        }
        const std::wstring commandLine = CommandLineOf(process);
        int count = 0;
        LPWSTR *words =
            commandLine.empty() ? nullptr : CommandLineToArgvW(commandLine.c_str(), &count);
        for (int i = 0; i < count; ++i) {
            line += "\t" + Utf8(words[i]);
        }
        LocalFree(words);
        CloseHandle(process);
        std::printf("%s\n", line.c_str());
    }
    CloseHandle(snapshot);
    return 0;
}
