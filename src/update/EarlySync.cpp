#include "update/EarlySync.h"

#include "platform/DiskState.h"

#include <algorithm>
#include <utility>

namespace vrx {

namespace {

Status SyncAll(const std::vector<Folder> &folders) {
    Status first;
    for (const Folder &folder : folders) {
        if (Status synced = SyncFolder(folder); !synced && first) {
            first = std::move(synced);
        }
    }
    return first;
}

} // namespace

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
    Synced.clear();
}

void EarlySync::Changed(const Folder &folder) {
    if (!folder.IsOpen()) {
        return;
    }
    const FolderKey key = folder.Key();
    const bool known =
        key.Known && std::any_of(Dirty.begin(), Dirty.end(), [&key](const Folder &f) {
            const FolderKey other = f.Key();
            return other.Device == key.Device && other.Inode == key.Inode;
        });
    if (!known) {
        Folder own = folder.Duplicate();
        if (own.IsOpen()) {
            Dirty.push_back(std::move(own));
        }
    }
    if (++Changes < Threshold || Running.load()) {
        return;
    }
    Join();
    Changes = 0;
    Synced = std::exchange(Dirty, {});
    Running.store(true);
    Worker = std::thread([this] {
        Outcome = SyncAll(Synced);
        Running.store(false);
    });
}

Status EarlySync::Finish() {
    Join();
    if (Status last = SyncAll(Dirty); !last && First) {
        First = std::move(last);
    }
    Dirty.clear();
    Changes = 0;
    return std::exchange(First, Status());
}

} // namespace vrx
