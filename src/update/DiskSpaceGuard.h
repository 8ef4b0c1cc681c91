#pragma once

#include "platform/NativeHandle.h"

#include <QString>

#include <optional>

namespace vrx {

// Keeps a download from filling the disk: the game, the system and other programs need the
// last of the space more than an update does, and a full disk is what an endless or lying
// answer would otherwise leave behind. The file system must keep 64 MiB or 1 % of its size
// free, whichever is larger.
class DiskSpaceGuard {
public:
    // file: an open file on the file system the download goes to.
    explicit DiskSpaceGuard(NativeHandle file) : File(file) {}

    // Whether `more` further bytes may still be written; the reason when not. Asks the system
    // only every so often, so a stream of small pieces costs next to nothing.
    std::optional<QString> Allow(qint64 more);

private:
    NativeHandle File;
    qint64 Granted = 0; // bytes that may still come before the next look
};

} // namespace vrx
