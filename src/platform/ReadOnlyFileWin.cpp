#include "platform/ReadOnlyFile.h"

#include "platform/WinFiles.h"

namespace vrx {

using namespace win;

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

EntryInfo ReadOnlyFile::Identity() const {
    if (Fd == NoHandle) {
        EntryInfo missing;
        missing.Error = ERROR_INVALID_HANDLE;
        return missing;
    }
    return Describe(reinterpret_cast<HANDLE>(Fd));
}

} // namespace vrx
