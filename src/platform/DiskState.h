#pragma once

#include "platform/Folder.h"
#include "platform/Result.h"

#include <QString>

#include <optional>

namespace vrx {

// Makes the folder's own entries durable: the names given, changed and taken away in it since
// its last sync. Nothing else on its file system is waited for.
Status SyncFolder(const Folder &folder);

struct DiskSpace {
    qint64 Available = 0; // for a writer without administrator rights
    qint64 Total = 0;
};

// The space of the file system an open file or folder lies on.
std::optional<DiskSpace> SpaceOf(NativeHandle file);

} // namespace vrx
