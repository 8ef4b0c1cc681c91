#include "platform/FolderLock.h"

#include "platform/Folder.h"
#include "platform/WinFiles.h"

namespace vrx {

using namespace win;

namespace {

// Windows locks files, not folders: the lock is a file of its own inside the folder, open
// with no sharing at all while a run holds it, and gone with the last handle to it, so a
// run that ends however it ends leaves nothing behind.
const wchar_t LockName[] = L"Launcher.lock";

} // namespace

FolderLock::~FolderLock() {
    if (Fd != NoHandle) {
        CloseHandle(reinterpret_cast<HANDLE>(Fd));
    }
}

bool FolderLock::TryLock(const QString &folder) {
    if (Fd != NoHandle) {
        return true;
    }
    int error = 0;
    const Folder opened = Folder::Open(folder, &error);
    if (!opened.IsOpen()) {
        return false;
    }
    // Held by another run: a sharing violation; being removed by one that just ended: denied.
    const Opened lock = OpenRelative(
        reinterpret_cast<HANDLE>(opened.Handle()), LockName, GENERIC_READ | DELETE, 0, FILE_OPEN_IF,
        FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE | FILE_OPEN_REPARSE_POINT,
        FILE_ATTRIBUTE_HIDDEN);
    if (!lock.IsOpen()) {
        return false;
    }
    Fd = reinterpret_cast<NativeHandle>(lock.Handle);
    return true;
}

} // namespace vrx
