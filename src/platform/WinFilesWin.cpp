#include "platform/WinFiles.h"

#include <QDir>

#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace vrx::win {

namespace {

// The layout NtSetInformationFile takes for FileRenameInformation and FileLinkInformation.
struct NameInformation {
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;
    WCHAR FileName[1];
};

constexpr int FileRenameClass = 10;
constexpr int FileLinkClass = 11;
constexpr int FileDispositionClass = 13;
constexpr int FileDispositionExClass = 64;
constexpr ULONG DispositionDelete = 0x1;
constexpr ULONG DispositionPosixSemantics = 0x2;

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendUtf8(QByteArray &out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

bool IsDeviceName(std::wstring base) {
    // The part before the first dot decides, whatever follows ("NUL.txt" is NUL as well).
    const size_t dot = base.find(L'.');
    if (dot != std::wstring::npos) {
        base.resize(dot);
    }
    while (!base.empty() && base.back() == L' ') {
        base.pop_back();
    }
    for (wchar_t &c : base) {
        c = (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
    }
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
        base == L"CONOUT$") {
        return true;
    }
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        const wchar_t digit = base[3];
        return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
               digit == L'\u00B3';
    }
    return false;
}

// What a folder listing says of one entry.
struct DirectoryInformation {
    ULONG NextEntryOffset;
    ULONG FileIndex;
    LARGE_INTEGER CreationTime;
    LARGE_INTEGER LastAccessTime;
    LARGE_INTEGER LastWriteTime;
    LARGE_INTEGER ChangeTime;
    LARGE_INTEGER EndOfFile;
    LARGE_INTEGER AllocationSize;
    ULONG FileAttributes;
    ULONG FileNameLength;
    WCHAR FileName[1];
};

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK,
                                               PVOID, ULONG, FILE_INFORMATION_CLASS, BOOLEAN,
                                               PUNICODE_STRING, BOOLEAN);

// Wine opens what a POSIX symbolic link leads to even when asked for the entry itself, and
// shows the link only in folder listings, as a reparse point.
bool OpensThroughLinks() {
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// Whether the listing of folder shows name as a reparse point. A handle of its own, because a
// folder handle keeps the first pattern it was asked for.
bool ListedAsReparsePoint(HANDLE folder, const std::wstring &name) {
    const std::wstring path = FinalPath(folder);
    const HANDLE listing = CreateFileW(ExtendedPath(QString::fromStdWString(path)).c_str(),
                                       FILE_LIST_DIRECTORY | SYNCHRONIZE, ShareAll, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (listing == INVALID_HANDLE_VALUE) {
        return true; // cannot tell: taken for a link, which nothing walks through
    }
    std::vector<std::byte> buffer(sizeof(DirectoryInformation) + 1024 * sizeof(wchar_t));
    UNICODE_STRING pattern;
    pattern.Buffer = const_cast<wchar_t *>(name.c_str());
    pattern.Length = USHORT(name.size() * sizeof(wchar_t));
    pattern.MaximumLength = pattern.Length;
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        NtQueryDirectoryFile(listing, nullptr, nullptr, nullptr, &io, buffer.data(),
                             ULONG(buffer.size()), FILE_INFORMATION_CLASS(1), TRUE, &pattern, TRUE);
    CloseHandle(listing);
    if (!NT_SUCCESS(status)) {
        return false; // not there: whatever the open found, no link led to it
    }
    const auto *entry = reinterpret_cast<const DirectoryInformation *>(buffer.data());
    return (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

bool IsUnseenLink(HANDLE folder, const std::wstring &name) {
    return OpensThroughLinks() && ListedAsReparsePoint(folder, name);
}

std::wstring Wide(const QByteArray &native) {
    std::wstring out;
    out.reserve(size_t(native.size()));
    const auto *bytes = reinterpret_cast<const unsigned char *>(native.constData());
    const qsizetype size = native.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        const int extra = lead < 0x80    ? 0
                          : lead >= 0xF8 ? -1
                          : lead >= 0xF0 ? 3
                          : lead >= 0xE0 ? 2
                          : lead >= 0xC0 ? 1
                                         : -1;
        char32_t code = extra == 0   ? lead
                        : extra == 3 ? lead & 0x07
                        : extra == 2 ? lead & 0x0F
                                     : lead & 0x1F;
        bool valid = extra >= 0 && i + extra < size;
        for (int k = 1; valid && k <= extra; ++k) {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // The shortest form only: "\xC0\xAF" must never come out as "/".
        static constexpr char32_t Smallest[] = {0, 0x80, 0x800, 0x10000};
        valid = valid && code <= 0x10FFFF && code >= Smallest[extra];
        if (!valid) {
            // Bytes that Narrow never gives: one replacement character each, as Qt decodes them.
            out += wchar_t(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            out += wchar_t(0xD800 + (code >> 10));
            out += wchar_t(0xDC00 + (code & 0x3FF));
        } else {
            out += wchar_t(code);
        }
    }
    return out;
}

std::wstring Wide(const QString &text) {
    return text.toStdWString();
}

QByteArray Narrow(const wchar_t *text, size_t length) {
    QByteArray out;
    out.reserve(qsizetype(length));
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = char16_t(text[i]);
        if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(char16_t(text[i + 1]))) {
            const char16_t low = char16_t(text[++i]);
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

DWORD CheckSingleName(const std::wstring &name) {
    if (name.empty() || name == L"." || name == L"..") {
        return ERROR_INVALID_NAME;
    }
    for (const wchar_t c : name) {
        if (c < 0x20 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' ||
            c == L'"' || c == L'<' || c == L'>' || c == L'|') {
            return ERROR_INVALID_NAME;
        }
    }
    if (name.back() == L'.' || name.back() == L' ' || IsDeviceName(name)) {
        return ERROR_INVALID_NAME;
    }
    return 0;
}

qint64 MillisecondsSince1970(const FILETIME &time) {
    // FILETIME counts 100 ns steps since 1601; 11644473600 s lie between the two origins.
    const quint64 ticks = (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return qint64(ticks / 10000) - Q_INT64_C(11644473600000);
}

DWORD NtError(NTSTATUS status) {
    return RtlNtStatusToDosError(status);
}

Opened OpenRelative(HANDLE folder, const std::wstring &name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, ULONG attributes) {
    Opened result;
    if (const DWORD invalid = CheckSingleName(name)) {
        result.Error = invalid;
        return result;
    }
    if (name.size() * sizeof(wchar_t) > 0xFFFE) {
        result.Error = ERROR_FILENAME_EXCED_RANGE;
        return result;
    }
    // Asked for the entry itself, where the system would open a link's target instead.
    if ((options & FILE_OPEN_REPARSE_POINT) && IsUnseenLink(folder, name)) {
        result.Error = ERROR_CANT_RESOLVE_FILENAME;
        return result;
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t *>(name.c_str());
    text.Length = USHORT(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status =
        NtCreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share,
                     disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status)) {
        result.Error = NtError(status);
        return result;
    }
    result.Handle = handle;
    return result;
}

EntryInfo Describe(HANDLE handle) {
    EntryInfo entry;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        entry.Error = int(GetLastError());
        return entry;
    }
    const DWORD attributes = info.dwFileAttributes;
    bool link = false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        link = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
               IsReparseTagNameSurrogate(tag.ReparseTag);
    }
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.Type = link        ? EntryInfo::Kind::Link
                 : directory ? EntryInfo::Kind::Directory
                             : EntryInfo::Kind::File;
    entry.OwnerWritable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    entry.Mode = (entry.OwnerWritable ? 0666u : 0444u) | (directory ? 0111u : 0u);
    entry.Device = info.dwVolumeSerialNumber;
    entry.Inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    entry.Size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    entry.Links = unsigned(info.nNumberOfLinks);
    entry.Hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    entry.ModifiedMs = MillisecondsSince1970(info.ftLastWriteTime);
    return entry;
}

namespace {

DWORD SetName(HANDLE handle, HANDLE folder, const std::wstring &name, bool replace,
              int informationClass) {
    if (const DWORD invalid = CheckSingleName(name)) {
        return invalid;
    }
    const size_t bytes = offsetof(NameInformation, FileName) + name.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(bytes + sizeof(wchar_t));
    auto *info = reinterpret_cast<NameInformation *>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = folder;
    info->FileNameLength = ULONG(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtSetInformationFile(handle, &io, info, ULONG(bytes),
                                                 FILE_INFORMATION_CLASS(informationClass));
    return NT_SUCCESS(status) ? 0 : NtError(status);
}

} // namespace

DWORD RenameOpened(HANDLE handle, HANDLE folder, const std::wstring &name, bool replace) {
    return SetName(handle, folder, name, replace, FileRenameClass);
}

DWORD LinkOpened(HANDLE handle, HANDLE folder, const std::wstring &name) {
    return SetName(handle, folder, name, false, FileLinkClass);
}

DWORD DeleteOpened(HANDLE handle) {
    IO_STATUS_BLOCK io{};
    ULONG flags = DispositionDelete | DispositionPosixSemantics;
    NTSTATUS status = NtSetInformationFile(handle, &io, &flags, sizeof flags,
                                           FILE_INFORMATION_CLASS(FileDispositionExClass));
    if (NT_SUCCESS(status)) {
        return 0;
    }
    // Older systems and file systems without POSIX semantics: the name goes once the last
    // handle is closed, which for a file nobody else holds is at once.
    BOOLEAN remove = TRUE;
    status = NtSetInformationFile(handle, &io, &remove, sizeof remove,
                                  FILE_INFORMATION_CLASS(FileDispositionClass));
    return NT_SUCCESS(status) ? 0 : NtError(status);
}

std::wstring FinalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (size == 0) {
            return {};
        }
        if (size < path.size()) {
            path.resize(size);
            break;
        }
        path.resize(size + 1);
    }
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        return L"\\\\" + path.substr(8);
    }
    if (path.compare(0, 4, L"\\\\?\\") == 0) {
        return path.substr(4);
    }
    return path;
}

std::wstring ExtendedPath(const QString &path) {
    std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    if (native.size() < MAX_PATH - 12 || native.compare(0, 4, L"\\\\?\\") == 0) {
        return native;
    }
    if (native.compare(0, 2, L"\\\\") == 0) {
        return L"\\\\?\\UNC\\" + native.substr(2);
    }
    if (native.size() >= 3 && native[1] == L':' && native[2] == L'\\') {
        return L"\\\\?\\" + native;
    }
    return native;
}

std::vector<ListedEntry> ListFolder(HANDLE folder, DWORD &error) {
    std::vector<ListedEntry> entries;
    std::vector<BYTE> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS type = FileIdBothDirectoryRestartInfo;
    error = 0;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, type, buffer.data(), DWORD(buffer.size()))) {
            const DWORD code = GetLastError();
            if (code != ERROR_NO_MORE_FILES) {
                error = code;
            }
            return entries;
        }
        type = FileIdBothDirectoryInfo;
        for (const BYTE *at = buffer.data();;) {
            const auto *info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(at);
            ListedEntry entry;
            entry.Name.assign(info->FileName, info->FileNameLength / sizeof(wchar_t));
            entry.Attributes = info->FileAttributes;
            // For a reparse point the listing gives its tag where the extended attributes'
            // size would be.
            entry.ReparseTag =
                (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info->EaSize : 0;
            FILETIME written;
            written.dwLowDateTime = DWORD(quint64(info->LastWriteTime.QuadPart));
            written.dwHighDateTime = DWORD(quint64(info->LastWriteTime.QuadPart) >> 32);
            entry.ModifiedMs = MillisecondsSince1970(written);
            if (entry.Name != L"." && entry.Name != L"..") {
                entries.push_back(std::move(entry));
            }
            if (info->NextEntryOffset == 0) {
                break;
            }
            at += info->NextEntryOffset;
        }
    }
}

bool IsVolumeMountPoint(HANDLE folder, const std::wstring &name) {
    const Opened entry = OpenRelative(folder, name, FILE_READ_ATTRIBUTES, ShareAll, FILE_OPEN,
                                      FILE_OPEN_REPARSE_POINT);
    if (!entry.IsOpen()) {
        return false;
    }
    std::vector<BYTE> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    const bool read = DeviceIoControl(entry.Handle, FSCTL_GET_REPARSE_POINT, nullptr, 0,
                                      buffer.data(), DWORD(buffer.size()), &size, nullptr);
    CloseHandle(entry.Handle);
    // A mount point's data: tag, length, reserved, then the offsets and lengths of its two
    // names and the names themselves; the substitute name of a volume is "\??\Volume{...}\".
    constexpr size_t Header = 16;
    DWORD tag = 0;
    if (!read || size < Header) {
        return false;
    }
    std::memcpy(&tag, buffer.data(), sizeof tag);
    WORD offset = 0;
    WORD length = 0;
    std::memcpy(&offset, buffer.data() + 8, sizeof offset);
    std::memcpy(&length, buffer.data() + 10, sizeof length);
    if (tag != IO_REPARSE_TAG_MOUNT_POINT || Header + size_t(offset) + length > size) {
        return false;
    }
    std::wstring target(length / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), buffer.data() + Header + offset, length);
    return target.compare(0, 11, L"\\??\\Volume{") == 0;
}

} // namespace vrx::win
