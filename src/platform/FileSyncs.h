#pragma once

#include "platform/NativeHandle.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vrx {

// Makes files' bytes durable on threads of their own, so that the disk writes one file while
// the caller receives the next. Only the files handed in are waited for, never the rest of the
// file system, which other programs may be filling at the same time: several syncs on their
// way at once also let the file system write them with one commit of its journal.
class FileSyncs {
public:
    // The sync of one file, from when it was handed in.
    class Job {
    public:
        bool IsDone() const;
        // Whether it is done within that many milliseconds.
        bool IsDoneWithin(int milliseconds);
        // Waits until it is done: 0, or the system's error code (a deferred write error too).
        int Wait();

    private:
        friend class FileSyncs;
        mutable std::mutex Lock;
        std::condition_variable Finished;
        NativeHandle File = NoHandle; // the caller's handle, open until the job is done
        bool Done = false;
        int Error = 0;
    };

    FileSyncs() = default;
    // Waits for every sync handed in: none outlives the files' owner.
    ~FileSyncs();
    FileSyncs(const FileSyncs &) = delete;
    FileSyncs &operator=(const FileSyncs &) = delete;

    // Starts making what was written to the file so far durable. The workers use the caller's
    // handle: it stays open until the job is done (Wait), or a worker could sync whatever
    // file the system gave the same handle next. A handle of their own would cost two calls
    // more for every file.
    std::shared_ptr<Job> Start(NativeHandle file);

private:
    void Work();

    // One for each file that can wait for its turn at once (a section fetches twelve ahead), so
    // every sync asked for is on its way: a journalling file system then commits them together
    // rather than one after the other. They wait on the disk, not on a core.
    static constexpr size_t MostThreads = 16;

    std::mutex Lock;
    std::condition_variable Queued;
    std::deque<std::shared_ptr<Job>> Waiting;
    std::vector<std::thread> Threads;
    size_t Idle = 0;
    bool Ending = false;
};

} // namespace vrx
