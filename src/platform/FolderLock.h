#pragma once

#include "platform/NativeHandle.h"

#include <QString>

namespace vrx {

// An advisory lock on a folder, held until this object goes (or the process ends, however it
// ends). Tells a run whether another one is at work in the same folder right now.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // True when the lock is now held by this object; false when another holds it.
    bool TryLock(const QString &folder);

private:
    NativeHandle Fd = NoHandle;
};

} // namespace vrx
