#pragma once

#include "platform/Folder.h"
#include "platform/Result.h"

#include <atomic>
#include <thread>
#include <vector>

namespace vrx {

// The folders a section changed, made durable before its number may be recorded: each file's
// bytes are on the disk before it takes its name (AtomicFile), and what is left is the names,
// folder by folder. Only those folders are synced, never a whole file system that other
// programs may be filling. While the section goes on, the folders changed so far are synced on
// a thread of their own, so the last sync at its end has little left to write.
class EarlySync {
public:
    EarlySync() = default;
    ~EarlySync();
    EarlySync(const EarlySync &) = delete;
    EarlySync &operator=(const EarlySync &) = delete;

    // An entry of the folder was made, renamed or taken away.
    void Changed(const Folder &folder);
    // Syncs every folder changed since its last sync and waits for the one on its way. Fails
    // with the first error of any: the system reports a write error once, so an error met early
    // must not be lost. Afterwards the next section starts with no folder.
    Status Finish();

private:
    void Join();
    // Folders changed this often since the last early sync start another one.
    static constexpr int Threshold = 256;

    std::vector<Folder> Dirty;  // changed since their last sync started, each once
    std::vector<Folder> Synced; // handed to the worker
    int Changes = 0;
    std::thread Worker;
    std::atomic<bool> Running{false};
    Status Outcome; // the worker's result, read after the join
    Status First;   // the first failure since the last Finish
};

} // namespace vrx
