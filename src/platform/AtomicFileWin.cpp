#include "platform/AtomicFileCalls.h"

#include "platform/WinFiles.h"

#include <algorithm>

namespace vrx::files {

using namespace win;

namespace {

HANDLE AsHandle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

NativeHandle Take(const Opened &file, int *error) {
    *error = int(file.Error);
    return file.IsOpen() ? reinterpret_cast<NativeHandle>(file.Handle) : NoHandle;
}

int LastError(BOOL succeeded) {
    return succeeded ? 0 : int(GetLastError());
}

OVERLAPPED At(qint64 offset) {
    OVERLAPPED at{};
    at.Offset = DWORD(quint64(offset));
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    return at;
}

} // namespace

const bool HasModes = false;
const bool HasAnonymousFiles = false;
const bool RenamesOpenFiles = true;
const bool RemovesOpenFiles = true;

NativeHandle CreateAnonymous(const Folder &, unsigned, int *error, bool *unsupported) {
    *error = ERROR_NOT_SUPPORTED;
    *unsupported = true;
    return NoHandle;
}

NativeHandle CreateNamed(const Folder &folder, const QByteArray &name, unsigned, int *error) {
    // Nobody else may open it while it is written, so no second writer can share it.
    return Take(OpenRelative(AsHandle(folder.Handle()), Wide(name),
                             GENERIC_READ | GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                             FILE_NON_DIRECTORY_FILE),
                error);
}

bool NameTaken(int error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

NativeHandle OpenToResume(const Folder &folder, const QByteArray &name, unsigned, int *error) {
    // Shared with nobody: another launcher writing the same file holds it.
    return Take(OpenRelative(AsHandle(folder.Handle()), Wide(name),
                             GENERIC_READ | GENERIC_WRITE | DELETE, 0, FILE_OPEN_IF,
                             FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT),
                error);
}

int HoldAlone(NativeHandle) {
    return 0; // opened shared with nobody
}

NativeHandle OpenToRewrite(const Folder &folder, const QByteArray &name, int *error) {
    return Take(OpenRelative(AsHandle(folder.Handle()), Wide(name), GENERIC_WRITE, FILE_SHARE_READ,
                             FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT),
                error);
}

bool IsPermissionError(int error) {
    return error == ERROR_ACCESS_DENIED;
}

int WriteRefusal(const Folder &, const QByteArray &) {
    // The read-only attribute is the one permission told apart here; the rename meets the rest.
    return 0;
}

EntryInfo Describe(NativeHandle file) {
    return win::Describe(AsHandle(file));
}

int SetMode(NativeHandle, unsigned) {
    return 0; // never asked (HasModes)
}

int WriteSome(NativeHandle file, QByteArrayView piece, qint64 offset, qint64 *written) {
    const DWORD chunk = DWORD(std::min<qsizetype>(piece.size(), 64 * 1024 * 1024));
    DWORD count = 0;
    OVERLAPPED at = At(offset);
    const BOOL done =
        WriteFile(AsHandle(file), piece.data(), chunk, &count, offset >= 0 ? &at : nullptr);
    *written = done ? qint64(count) : 0;
    if (done && count == 0) {
        return ERROR_WRITE_FAULT;
    }
    return LastError(done);
}

int ReadAt(NativeHandle file, char *buffer, qint64 size, qint64 offset, qint64 *count) {
    OVERLAPPED at = At(offset);
    DWORD read = 0;
    const BOOL done = ReadFile(AsHandle(file), buffer, DWORD(size), &read, &at);
    *count = done ? qint64(read) : 0;
    const int error = LastError(done);
    return error == ERROR_HANDLE_EOF ? 0 : error; // told as nothing read, as on other systems
}

int SetSize(NativeHandle file, qint64 size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return LastError(
        SetFileInformationByHandle(AsHandle(file), FileEndOfFileInfo, &end, sizeof end));
}

int SeekToEnd(NativeHandle file, qint64 *size) {
    LARGE_INTEGER zero{}, position{};
    if (!SetFilePointerEx(AsHandle(file), zero, &position, FILE_END)) {
        return int(GetLastError());
    }
    *size = position.QuadPart;
    return 0;
}

int Reserve(NativeHandle file, qint64 size) {
    qint64 now = 0;
    if (const int error = SeekToEnd(file, &now)) {
        return error;
    }
    return size > now ? SetSize(file, size) : 0;
}

int SeekToStart(NativeHandle file) {
    LARGE_INTEGER zero{};
    return LastError(SetFilePointerEx(AsHandle(file), zero, nullptr, FILE_BEGIN));
}

int SyncData(NativeHandle file) {
    return LastError(FlushFileBuffers(AsHandle(file)));
}

// Windows writes a range only by waiting for all of the file (FlushFileBuffers); its lazy
// writer starts on the cached bytes by itself.
void StartWriteBack(NativeHandle, qint64, qint64) {}

int Close(NativeHandle file) {
    return LastError(CloseHandle(AsHandle(file)));
}

int GiveName(NativeHandle, const Folder &, const QByteArray &) {
    return ERROR_NOT_SUPPORTED; // never asked: every file has its name from the start
}

int PutInPlace(NativeHandle file, const Folder &, const QByteArray &, const Folder &into,
               const QByteArray &name) {
    // Through the handle that wrote the bytes, as MoveFileExW would refuse a read-only target.
    return int(RenameOpened(AsHandle(file), AsHandle(into.Handle()), Wide(name), true));
}

int SyncPlacement(NativeHandle file, const Folder &) {
    // NTFS commits its journal up to this point when a file on the volume is flushed, the
    // rename included: the write-through that MoveFileExW's flag asks for.
    return SyncData(file);
}

void RemoveOpen(NativeHandle file) {
    DeleteOpened(AsHandle(file));
}

} // namespace vrx::files
