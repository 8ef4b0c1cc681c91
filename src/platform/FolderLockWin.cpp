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

// How often a waiting start looks again. The system offers no wait for a file that someone
// else has open, and a start that waits for a whole update pass loses nothing by this.
constexpr DWORD RetryMs = 200;

} // namespace

FolderLock::~FolderLock() {
    Unlock();
}

void FolderLock::Unlock() {
    if (Fd != NoHandle) {
        CloseHandle(reinterpret_cast<HANDLE>(Fd));
        Fd = NoHandle;
    }
}

FolderLock::Attempt FolderLock::TryTake(const QString &folder) {
    return Take(folder, false);
}

bool FolderLock::Lock(const QString &folder) {
    return Take(folder, true) == Attempt::Taken;
}

FolderLock::Attempt FolderLock::Take(const QString &folder, bool wait) {
    if (Fd != NoHandle) {
        return Attempt::Taken;
    }
    int error = 0;
    const Folder opened = Folder::Open(folder, &error);
    if (!opened.IsOpen()) {
        return Attempt::Failed;
    }
    for (;;) {
        // Held by another run: a sharing violation; being removed by one that just ended:
        // denied. Either way another run has it, or had it a moment ago.
        const Opened lock = OpenRelative(
            reinterpret_cast<HANDLE>(opened.Handle()), LockName, GENERIC_READ | DELETE, 0,
            FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE | FILE_OPEN_REPARSE_POINT,
            FILE_ATTRIBUTE_HIDDEN);
        if (lock.IsOpen()) {
            Fd = reinterpret_cast<NativeHandle>(lock.Handle);
            return Attempt::Taken;
        }
        const bool taken = lock.Error == ERROR_SHARING_VIOLATION ||
                           lock.Error == ERROR_ACCESS_DENIED || lock.Error == ERROR_DELETE_PENDING;
        if (!taken) {
            return Attempt::Failed;
        }
        if (!wait) {
            return Attempt::Busy;
        }
        Sleep(RetryMs);
    }
}

} // namespace vrx
