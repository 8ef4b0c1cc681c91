#pragma once

#include "platform/Folder.h"
#include "platform/Result.h"

#include <QString>

#include <optional>

namespace vrx {

// Makes everything written so far to the file system that holds the folder durable, in one
// call rather than one per file. A write error the system had deferred shows up here.
Status SyncFileSystem(const Folder &folder);

struct DiskSpace {
    qint64 Available = 0; // for a writer without administrator rights
    qint64 Total = 0;
};

// The space of the file system an open file or folder lies on.
std::optional<DiskSpace> SpaceOf(NativeHandle file);

} // namespace vrx
