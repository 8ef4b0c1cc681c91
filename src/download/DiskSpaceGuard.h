#pragma once

#include "platform/NativeHandle.h"
#include "platform/Result.h"

#include <QString>

namespace vrx {

// Keeps a download from filling the disk: the game, the system and other programs need the
// last of the space more than an update does, and a full disk is what an endless or lying
// answer would otherwise leave behind. The file system must keep 64 MiB or 1 % of its size
// free, whichever is larger.
//
// Several downloads may be on their way at once. What each of them was allowed but has not yet
// written is counted in a ledger they share, so together they keep the margin too.
class DiskSpaceGuard {
public:
    // Bytes promised to downloads and not yet written, across every guard that shares it.
    struct Ledger {
        qint64 Promised = 0;
    };

    // file: an open file on the file system the download goes to.
    explicit DiskSpaceGuard(NativeHandle file, Ledger *ledger = nullptr)
        : File(file), Shared(ledger) {}
    ~DiskSpaceGuard() { Promise(0); }
    DiskSpaceGuard(const DiskSpaceGuard &) = delete;
    DiskSpaceGuard &operator=(const DiskSpaceGuard &) = delete;

    // Whether the whole body of this size may come; it is then promised to this download until
    // it has been written.
    Status Reserve(qint64 size);
    // Whether `more` further bytes may still be written; fails with the reason when not. Asks
    // the system only every so often, so a stream of small pieces costs next to nothing.
    Status Allow(qint64 more);

private:
    // written: what this download had written before these `more` bytes.
    Status Look(qint64 more, qint64 written = 0);
    void Promise(qint64 bytes);

    NativeHandle File;
    Ledger *Shared;
    qint64 Granted = 0;  // bytes that may still come before the next look
    qint64 Promised = 0; // this download's share of the ledger
    qint64 Declared = 0; // the size asked for by Reserve, 0 when the body's length is unknown
    qint64 Written = 0;  // bytes allowed so far
};

} // namespace vrx
