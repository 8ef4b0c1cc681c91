// A stand-in for the game on Windows: records how it was started and ends at once.
//
// By default it writes "<its own path>.started": the line "cwd=<working folder>", then each
// argument on a line of its own. When "<its own path>.record" exists, it names the record to
// write instead, in the other form the tests read: "exe=", "cwd=", one "arg=" per argument, and
// "cmdline=" with the command line exactly as the system handed it over. Either record is
// written beside its place and renamed into it, so a reader never sees half of one. Text is
// UTF-8; folders are spelled with forward slashes, as Qt spells them.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::wstring Slashed(std::wstring path) {
    for (wchar_t &c : path) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    if (path.size() > 3 && path.back() == L'/') {
        path.pop_back();
    }
    return path;
}

std::string Utf8(const std::wstring &text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string &text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::wstring OwnPath() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::wstring WorkingFolder() {
    std::wstring path(32768, L'\0');
    path.resize(GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data()));
    return path;
}

bool ReadAll(const std::wstring &path, std::string &text) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    CloseHandle(file);
    return true;
}

bool Publish(const std::wstring &path, const std::string &text) {
    const std::wstring part = path + L".part";
    const HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    CloseHandle(file);
    return ok && MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

} // namespace

int main() {
    int count = 0;
    const LPCWSTR commandLine = GetCommandLineW();
    LPWSTR *words = CommandLineToArgvW(commandLine, &count);
    const std::wstring self = OwnPath();

    std::string recordPath;
    if (ReadAll(self + L".record", recordPath)) {
        while (!recordPath.empty() && (recordPath.back() == '\n' || recordPath.back() == '\r')) {
            recordPath.pop_back();
        }
        std::string text = "exe=" + Utf8(Slashed(self)) + "\n";
        text += "cwd=" + Utf8(Slashed(WorkingFolder())) + "\n";
        for (int i = 1; i < count; ++i) {
            text += "arg=" + Utf8(words[i]) + "\n";
        }
        text += "cmdline=" + Utf8(commandLine) + "\n";
        return Publish(FromUtf8(recordPath), text) ? 0 : 1;
    }

    std::string text = "cwd=" + Utf8(Slashed(WorkingFolder())) + "\n";
    for (int i = 1; i < count; ++i) {
        text += Utf8(words[i]) + "\n";
    }
    return Publish(self + L".started", text) ? 0 : 1;
}
