#include "platform/ReadOnlyFile.h"

#include "platform/WinFiles.h"

#include <utility>
#include <vector>

namespace vrx {

using namespace win;

namespace {

constexpr DWORD PieceSize = 256 * 1024;

} // namespace

ReadOnlyFile::ReadOnlyFile(const Folder &folder, const QByteArray &name, int *error) {
    // Others may read it, and rename or remove the name, but nobody may change the bytes
    // while they are read here: what was checked is what stays.
    const Opened file = OpenRelative(reinterpret_cast<HANDLE>(folder.Handle()), Wide(name),
                                     GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_OPEN,
                                     FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    DWORD code = file.Error;
    if (file.IsOpen()) {
        if (Describe(file.Handle).IsLink()) {
            CloseHandle(file.Handle);
            code = ERROR_CANT_RESOLVE_FILENAME;
        } else {
            Fd = reinterpret_cast<NativeHandle>(file.Handle);
        }
    }
    if (error) {
        *error = Fd != NoHandle ? 0 : int(code);
    }
}

ReadOnlyFile::~ReadOnlyFile() {
    if (Fd != NoHandle) {
        CloseHandle(reinterpret_cast<HANDLE>(Fd));
    }
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile &&other) noexcept : Fd(std::exchange(other.Fd, NoHandle)) {}

ReadOnlyFile &ReadOnlyFile::operator=(ReadOnlyFile &&other) noexcept {
    if (this != &other) {
        if (Fd != NoHandle) {
            CloseHandle(reinterpret_cast<HANDLE>(Fd));
        }
        Fd = std::exchange(other.Fd, NoHandle);
    }
    return *this;
}

EntryInfo ReadOnlyFile::Identity() const {
    if (Fd == NoHandle) {
        EntryInfo missing;
        missing.Error = ERROR_INVALID_HANDLE;
        return missing;
    }
    return Describe(reinterpret_cast<HANDLE>(Fd));
}

int ReadOnlyFile::ReadAll(const std::function<void(QByteArrayView)> &feed) const {
    if (Fd == NoHandle) {
        return ERROR_INVALID_HANDLE;
    }
    std::vector<char> buffer(PieceSize);
    quint64 offset = 0;
    for (;;) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD count = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(Fd), buffer.data(), PieceSize, &count, &at)) {
            const DWORD error = GetLastError();
            return error == ERROR_HANDLE_EOF ? 0 : int(error);
        }
        if (count == 0) {
            return 0;
        }
        feed(QByteArrayView(buffer.data(), count));
        offset += count;
    }
}

} // namespace vrx
