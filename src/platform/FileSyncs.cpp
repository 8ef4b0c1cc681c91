#include "platform/FileSyncs.h"

#include "platform/AtomicFileCalls.h"

namespace vrx {

bool FileSyncs::Job::IsDone() const {
    const std::lock_guard<std::mutex> held(Lock);
    return Done;
}

bool FileSyncs::Job::IsDoneWithin(int milliseconds) {
    std::unique_lock<std::mutex> held(Lock);
    return Finished.wait_for(held, std::chrono::milliseconds(milliseconds),
                             [this] { return Done; });
}

int FileSyncs::Job::Wait() {
    std::unique_lock<std::mutex> held(Lock);
    Finished.wait(held, [this] { return Done; });
    return Error;
}

FileSyncs::~FileSyncs() {
    {
        const std::lock_guard<std::mutex> held(Lock);
        Ending = true;
    }
    Queued.notify_all();
    for (std::thread &thread : Threads) {
        thread.join();
    }
}

std::shared_ptr<FileSyncs::Job> FileSyncs::Start(NativeHandle file) {
    auto job = std::make_shared<Job>();
    job->File = file;
    {
        const std::lock_guard<std::mutex> held(Lock);
        Waiting.push_back(job);
        // A thread more only while every one is busy, up to the most.
        if (Idle == 0 && Threads.size() < MostThreads) {
            Threads.emplace_back([this] { Work(); });
        }
    }
    Queued.notify_one();
    return job;
}

void FileSyncs::Work() {
    std::unique_lock<std::mutex> held(Lock);
    for (;;) {
        ++Idle;
        Queued.wait(held, [this] { return Ending || !Waiting.empty(); });
        --Idle;
        if (Waiting.empty()) {
            return; // ending, and every sync handed in is done
        }
        const std::shared_ptr<Job> job = std::move(Waiting.front());
        Waiting.pop_front();
        held.unlock();
        const int error = files::SyncData(job->File);
        {
            const std::lock_guard<std::mutex> done(job->Lock);
            job->Done = true;
            job->Error = error;
        }
        job->Finished.notify_all();
        held.lock();
    }
}

} // namespace vrx
