#include "platform/Folder.h"

#include "platform/FolderCalls.h"

#include "platform/WinFiles.h"

#include <cstring>
#include <utility>
#include <vector>
#include <winioctl.h>

namespace vrx {

using namespace win;

namespace {

HANDLE AsHandle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

NativeHandle AsNative(HANDLE handle) {
    return reinterpret_cast<NativeHandle>(handle);
}

constexpr ACCESS_MASK FolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

// Opens a name inside the folder as itself: a link is the link, never what it points to.
Opened OpenEntry(NativeHandle folder, const QByteArray &name, ACCESS_MASK access,
                 ULONG options = 0) {
    return OpenRelative(AsHandle(folder), Wide(name), access, ShareAll, FILE_OPEN,
                        options | FILE_OPEN_REPARSE_POINT);
}

struct Closer {
    HANDLE Handle;
    ~Closer() { CloseHandle(Handle); }
};

// The parts of a symbolic link's or junction's reparse data that tell where it leads.
struct LinkData {
    DWORD ReparseTag;
    WORD ReparseDataLength;
    WORD Reserved;
    WORD SubstituteNameOffset;
    WORD SubstituteNameLength;
    WORD PrintNameOffset;
    WORD PrintNameLength;
};
constexpr ULONG SymbolicLinkRelative = 1;

} // namespace

QByteArray NativeName(const QString &name) {
    const std::wstring wide = name.toStdWString();
    return Narrow(wide.data(), wide.size());
}

QString DecodedName(const QByteArray &name) {
    return QString::fromStdWString(Wide(name));
}

void folders::CloseHandle(NativeHandle handle) {
    ::CloseHandle(AsHandle(handle));
}

Folder Folder::Open(const QString &path, int *error) {
    const std::wstring native = ExtendedPath(path);
    // Others may go on changing, renaming and removing what lies inside, as on any system.
    const HANDLE handle = CreateFileW(native.c_str(), FolderAccess | SYNCHRONIZE, ShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error) {
            *error = int(GetLastError());
        }
        return {};
    }
    if (!Describe(handle).IsDirectory()) {
        CloseHandle(handle);
        if (error) {
            *error = ERROR_DIRECTORY;
        }
        return {};
    }
    if (error) {
        *error = 0;
    }
    return Folder(AsNative(handle));
}

Folder Folder::Duplicate() const {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (Fd == NoHandle || !DuplicateHandle(GetCurrentProcess(), AsHandle(Fd), GetCurrentProcess(),
                                           &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return {};
    }
    return Folder(AsNative(copy)).WithKeyOf(*this);
}

QByteArray Folder::RealPath() const {
    if (Fd == NoHandle) {
        return {};
    }
    const std::wstring path = FinalPath(AsHandle(Fd));
    return Narrow(path.data(), path.size());
}

EntryInfo Folder::Identity() const {
    if (Fd == NoHandle) {
        EntryInfo missing;
        missing.Error = ERROR_INVALID_HANDLE;
        return missing;
    }
    return Describe(AsHandle(Fd));
}

EntryInfo Folder::Lookup(const QByteArray &name, bool followLink) const {
    if (name.isEmpty() || name == ".") {
        return Identity();
    }
    if (!followLink && IsUnseenLink(AsHandle(Fd), Wide(name))) {
        EntryInfo link;
        link.Type = EntryInfo::Kind::Link;
        return link;
    }
    const Opened entry = OpenRelative(AsHandle(Fd), Wide(name), FILE_READ_ATTRIBUTES, ShareAll,
                                      FILE_OPEN, followLink ? 0 : FILE_OPEN_REPARSE_POINT);
    if (!entry.IsOpen()) {
        EntryInfo missing;
        missing.Error = int(entry.Error);
        return missing;
    }
    const Closer closer{entry.Handle};
    return Describe(entry.Handle);
}

bool Folder::IgnoresCase() const {
    // Windows itself looks names up without regard to case, whatever the file system.
    return true;
}

QList<QByteArray> Folder::EntryNames() const {
    QList<QByteArray> names;
    if (Fd == NoHandle) {
        return names;
    }
    // The listing starts over each time, whatever was read through this handle before.
    DWORD error = 0;
    for (const ListedEntry &entry : ListFolder(AsHandle(Fd), error)) {
        names.append(Narrow(entry.Name.data(), entry.Name.size()));
    }
    return names;
}

Folder Folder::OpenChild(const QByteArray &name, int *error) const {
    const Opened child = OpenEntry(Fd, name, FolderAccess, FILE_DIRECTORY_FILE);
    DWORD code = child.Error;
    if (child.IsOpen() && !Describe(child.Handle).IsDirectory()) {
        // A link to a folder is a folder to the system; here it is not one to walk into.
        CloseHandle(child.Handle);
        code = ERROR_CANT_RESOLVE_FILENAME;
    } else if (child.IsOpen()) {
        if (error) {
            *error = 0;
        }
        return Folder(AsNative(child.Handle));
    }
    if (error) {
        *error = int(code);
    }
    return {};
}

QByteArray Folder::ReadLink(const QByteArray &name, int *error) const {
    const Opened link = OpenEntry(Fd, name, FILE_READ_ATTRIBUTES);
    if (!link.IsOpen()) {
        *error = int(link.Error);
        return {};
    }
    const Closer closer{link.Handle};
    std::vector<BYTE> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    if (!DeviceIoControl(link.Handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         DWORD(buffer.size()), &size, nullptr)) {
        *error = int(GetLastError());
        return {};
    }
    const auto *data = reinterpret_cast<const LinkData *>(buffer.data());
    const bool symbolic = data->ReparseTag == IO_REPARSE_TAG_SYMLINK;
    if (!symbolic && data->ReparseTag != IO_REPARSE_TAG_MOUNT_POINT) {
        *error = ERROR_CANT_RESOLVE_FILENAME;
        return {};
    }
    // A symbolic link's path buffer starts after its flags; a junction has none.
    const size_t pathStart = sizeof(LinkData) + (symbolic ? sizeof(ULONG) : 0);
    const size_t end = pathStart + data->SubstituteNameOffset + data->SubstituteNameLength;
    if (size < sizeof(LinkData) || end > size) {
        *error = ERROR_INVALID_REPARSE_DATA;
        return {};
    }
    ULONG flags = 0;
    if (symbolic) {
        std::memcpy(&flags, buffer.data() + sizeof(LinkData), sizeof flags);
    }
    std::wstring target(data->SubstituteNameLength / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), buffer.data() + pathStart + data->SubstituteNameOffset,
                data->SubstituteNameLength);
    if (!(flags & SymbolicLinkRelative)) {
        // "\??\C:\Games" or "\??\UNC\server\share": the path a program would use.
        if (target.compare(0, 8, L"\\??\\UNC\\") == 0) {
            target = L"\\\\" + target.substr(8);
        } else if (target.compare(0, 4, L"\\??\\") == 0) {
            target = target.substr(4);
        }
    }
    *error = 0;
    return Narrow(target.data(), target.size());
}

int Folder::CreateFolder(const QByteArray &name) const {
    const Opened created = OpenRelative(AsHandle(Fd), Wide(name), FILE_LIST_DIRECTORY, ShareAll,
                                        FILE_CREATE, FILE_DIRECTORY_FILE);
    if (!created.IsOpen()) {
        return int(created.Error);
    }
    CloseHandle(created.Handle);
    return 0;
}

int Folder::CreateEmptyFile(const QByteArray &name) const {
    const Opened created = OpenRelative(AsHandle(Fd), Wide(name), GENERIC_WRITE, ShareAll,
                                        FILE_CREATE, FILE_NON_DIRECTORY_FILE);
    if (!created.IsOpen()) {
        return int(created.Error);
    }
    CloseHandle(created.Handle);
    return 0;
}

int Folder::RemoveFile(const QByteArray &name) const {
    const Opened entry = OpenEntry(Fd, name, DELETE | FILE_READ_ATTRIBUTES);
    if (!entry.IsOpen()) {
        return int(entry.Error);
    }
    const Closer closer{entry.Handle};
    if (Describe(entry.Handle).IsDirectory()) {
        return ERROR_ACCESS_DENIED; // as deleting a folder as a file is on Windows
    }
    return int(DeleteOpened(entry.Handle));
}

int Folder::RemoveEmptyFolder(const QByteArray &name) const {
    const Opened entry = OpenEntry(Fd, name, DELETE | FILE_READ_ATTRIBUTES, FILE_DIRECTORY_FILE);
    if (!entry.IsOpen()) {
        return int(entry.Error);
    }
    const Closer closer{entry.Handle};
    if (!Describe(entry.Handle).IsDirectory()) {
        return ERROR_DIRECTORY;
    }
    return int(DeleteOpened(entry.Handle));
}

int Folder::MoveWithoutReplacing(const QByteArray &from, const Folder &target,
                                 const QByteArray &to) const {
    const Opened entry = OpenEntry(Fd, from, DELETE | FILE_READ_ATTRIBUTES);
    if (!entry.IsOpen()) {
        return int(entry.Error);
    }
    const Closer closer{entry.Handle};
    return int(RenameOpened(entry.Handle, AsHandle(target.Fd), Wide(to), false));
}

int Folder::MoveReplacing(const QByteArray &from, const Folder &target,
                          const QByteArray &to) const {
    const Opened entry = OpenEntry(Fd, from, DELETE | FILE_READ_ATTRIBUTES);
    if (!entry.IsOpen()) {
        return int(entry.Error);
    }
    const Closer closer{entry.Handle};
    return int(RenameOpened(entry.Handle, AsHandle(target.Fd), Wide(to), true));
}

int Folder::HardLink(const QByteArray &from, const QByteArray &to) const {
    const Opened entry = OpenEntry(Fd, from, FILE_READ_ATTRIBUTES, FILE_NON_DIRECTORY_FILE);
    if (!entry.IsOpen()) {
        return int(entry.Error);
    }
    const Closer closer{entry.Handle};
    return int(LinkOpened(entry.Handle, AsHandle(Fd), Wide(to)));
}

int Folder::SetPermissions(const QByteArray &name, unsigned mode) const {
    // Windows keeps one bit of it: whether the file is read-only.
    const Opened entry = OpenEntry(Fd, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (!entry.IsOpen()) {
        return int(entry.Error);
    }
    const Closer closer{entry.Handle};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(entry.Handle, FileBasicInfo, &basic, sizeof basic)) {
        return int(GetLastError());
    }
    const DWORD before = basic.FileAttributes;
    DWORD after =
        (mode & 0200) ? before & ~DWORD(FILE_ATTRIBUTE_READONLY) : before | FILE_ATTRIBUTE_READONLY;
    if (after == before) {
        return 0;
    }
    basic.FileAttributes = after == 0 ? FILE_ATTRIBUTE_NORMAL : after;
    // Zero times leave the file's times as they are.
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
    basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    if (!SetFileInformationByHandle(entry.Handle, FileBasicInfo, &basic, sizeof basic)) {
        return int(GetLastError());
    }
    return 0;
}

} // namespace vrx
