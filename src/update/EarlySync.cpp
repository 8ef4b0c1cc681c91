#include "update/EarlySync.h"

#include "platform/DiskState.h"

#include <utility>

namespace vrx {

EarlySync::~EarlySync() {
    Join();
}

void EarlySync::Join() {
    if (!Worker.joinable()) {
        return;
    }
    Worker.join();
    if (!Outcome && First) {
        First = Outcome;
    }
    Outcome = {};
    Where = Folder();
}

void EarlySync::Written(const Folder &folder, qint64 bytes) {
    Gathered += qMax<qint64>(0, bytes);
    if (Gathered < Threshold || Running.load()) {
        return;
    }
    Join();
    Where = folder.Duplicate();
    if (!Where.IsOpen()) {
        return;
    }
    Gathered = 0;
    Running.store(true);
    Worker = std::thread([this] {
        Outcome = SyncFileSystem(Where);
        Running.store(false);
    });
}

Status EarlySync::Finish() {
    Join();
    Gathered = 0;
    return std::exchange(First, Status());
}

} // namespace vrx
