#include "platform/DiskState.h"

#include "platform/SystemError.h"
#include "platform/WinFiles.h"

namespace vrx {

using namespace win;

Status SyncFolder(const Folder &folder) {
    // Every file this launcher writes was flushed before its commit (see AtomicFile), and NTFS
    // keeps its folders in a journal that a flush through the folder commits.
    const std::wstring path = FinalPath(reinterpret_cast<HANDLE>(folder.Handle()));
    if (path.empty()) {
        return Failure{SystemMessage(int(GetLastError()))};
    }
    const std::wstring extended = ExtendedPath(QString::fromStdWString(path));
    const HANDLE handle = CreateFileW(extended.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {}; // a folder this user may only read: nothing of ours to flush there
    }
    const bool flushed = FlushFileBuffers(handle);
    const DWORD error = flushed ? 0 : GetLastError();
    CloseHandle(handle);
    // File systems that cannot flush a folder say so; a real write error is reported.
    if (error != 0 && error != ERROR_INVALID_FUNCTION && error != ERROR_ACCESS_DENIED &&
        error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_PARAMETER) {
        return Failure{SystemMessage(int(error))};
    }
    return {};
}

std::optional<DiskSpace> SpaceOf(NativeHandle file) {
    std::wstring path = FinalPath(reinterpret_cast<HANDLE>(file));
    if (path.empty()) {
        return std::nullopt;
    }
    // The root of the volume (or of the mounted folder) the file lies on.
    std::wstring root(path.size() + 2, L'\0');
    if (!GetVolumePathNameW(path.c_str(), root.data(), DWORD(root.size()))) {
        return std::nullopt;
    }
    root.resize(wcslen(root.c_str()));
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free)) {
        return std::nullopt;
    }
    DiskSpace space;
    space.Available = qint64(available.QuadPart);
    space.Total = qint64(total.QuadPart);
    return space;
}

} // namespace vrx
