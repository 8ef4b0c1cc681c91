#pragma once

#include "platform/NativeHandle.h"

#include <QString>

namespace vrx {

// An advisory lock on a folder, held until Unlock, until this object goes, or until the
// process ends, however it ends. One launcher at a time works in a game folder with it.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    enum class Attempt {
        Taken,  // held by this object now
        Busy,   // another holds it
        Failed, // the folder cannot be opened or locked at all
    };
    Attempt TryTake(const QString &folder);
    // True when the lock is now held by this object; false when another holds it.
    bool TryLock(const QString &folder) { return TryTake(folder) == Attempt::Taken; }
    // Waits until the lock is free and takes it. False when the folder cannot be opened.
    // Blocks the calling thread: run it where waiting does not freeze the window.
    bool Lock(const QString &folder);
    void Unlock();
    bool IsHeld() const { return Fd != NoHandle; }

private:
    Attempt Take(const QString &folder, bool wait);

    NativeHandle Fd = NoHandle;
};

} // namespace vrx
