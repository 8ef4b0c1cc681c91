#pragma once

#include "trust/Sha256.h"

#include <QByteArray>
#include <QByteArrayView>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vrx {

// SHA-256 of a large body on a second core, while this thread goes on receiving and writing it:
// hashing half a gigabyte takes about as long as fetching it, so done in turn the digest alone
// would make a download half as fast again. The pieces wait in a bounded queue, so memory stays
// small however large the body.
class ParallelSha256 {
public:
    ParallelSha256();
    ~ParallelSha256();
    ParallelSha256(const ParallelSha256 &) = delete;
    ParallelSha256 &operator=(const ParallelSha256 &) = delete;

    void Update(QByteArrayView piece);
    // Waits until everything fed is hashed; ends the hash.
    QByteArray Final();

private:
    void Work();
    void Stop();

    Sha256 Hash;
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<QByteArray> Pieces;
    qint64 Queued = 0;
    bool Finishing = false;
    std::thread Worker;
};

} // namespace vrx
