#pragma once

#include "platform/Folder.h"
#include "platform/Result.h"

#include <QtGlobal>

#include <atomic>
#include <thread>

namespace vrx {

// Starts the disk on a section's files while the rest of the section is still downloading, on
// a thread of its own: the sync that makes the section durable at its end then has the last
// files left to write, not the whole section, and the disk works while the network does. It
// only starts work early; the section is durable only after its own sync at the end.
class EarlySync {
public:
    EarlySync() = default;
    ~EarlySync();
    EarlySync(const EarlySync &) = delete;
    EarlySync &operator=(const EarlySync &) = delete;

    // A file of `bytes` went to `folder`'s file system. Once enough has gathered since the last
    // sync, and none is on its way, one starts.
    void Written(const Folder &folder, qint64 bytes);
    // Waits for the sync on its way. Fails with the first error of any that ran: the system
    // reports a write error once, so an error met early must not be lost for the last sync.
    Status Finish();

private:
    void Join();

    // Enough to keep the disk busy, few enough syncs to cost nothing next to the files.
    static constexpr qint64 Threshold = 32 * 1024 * 1024;

    qint64 Gathered = 0;
    std::thread Worker;
    std::atomic<bool> Running{false};
    Folder Where;   // the worker's own handle
    Status Outcome; // the worker's result, read after the join
    Status First;   // the first failure since the last Finish
};

} // namespace vrx
