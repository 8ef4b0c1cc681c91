#include "trust/ParallelSha256.h"

namespace vrx {

namespace {

// Enough to keep the second core busy, little enough to go unnoticed.
constexpr qint64 MaxQueued = 16 * 1024 * 1024;

} // namespace

ParallelSha256::ParallelSha256() : Worker([this] { Work(); }) {}

ParallelSha256::~ParallelSha256() {
    Stop();
}

void ParallelSha256::Update(QByteArrayView piece) {
    std::unique_lock<std::mutex> guard(Lock);
    Changed.wait(guard, [this] { return Queued < MaxQueued; });
    Pieces.emplace_back(piece.data(), piece.size());
    Queued += piece.size();
    Changed.notify_all();
}

QByteArray ParallelSha256::Final() {
    Stop();
    return Hash.Final();
}

void ParallelSha256::Stop() {
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Finishing = true;
    }
    Changed.notify_all();
    if (Worker.joinable()) {
        Worker.join();
    }
}

void ParallelSha256::Work() {
    for (;;) {
        QByteArray piece;
        {
            std::unique_lock<std::mutex> guard(Lock);
            Changed.wait(guard, [this] { return !Pieces.empty() || Finishing; });
            if (Pieces.empty()) {
                return;
            }
            piece = std::move(Pieces.front());
            Pieces.pop_front();
            Queued -= piece.size();
        }
        Changed.notify_all();
        Hash.Update(piece);
    }
}

} // namespace vrx
