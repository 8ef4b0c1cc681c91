#pragma once

#include "platform/NativeHandle.h"
#include "platform/Result.h"

#include <QString>

#include <optional>

namespace vrx {

// Keeps a download from filling the disk: the game, the system and other programs need the
// last of the space more than an update does, and a full disk is what an endless or lying
// answer would otherwise leave behind. The file system must keep 64 MiB or 1 % of its size
// free, whichever is larger.
//
// Several downloads may be on their way at once. What each of them was allowed but has not yet
// written is counted in a ledger they share, so together they keep the margin too. The ledger
// also keeps what the system last said of a file system's free space, less what was written
// there since: a section of many small files asks once, not once a file. A body that does not
// fit that figure is judged again on a fresh one, so a refusal always rests on what the system
// says now.
class DiskSpaceGuard {
public:
    struct Ledger {
        // Bytes promised to downloads and not yet written, across every guard that shares it.
        qint64 Promised = 0;
        // The last answer of the system, for one file system.
        bool Known = false;
        quint64 Device = 0;
        qint64 AskedAtMs = 0; // on a steady clock
        qint64 Available = 0;
        qint64 Total = 0;
        qint64 WrittenSince = 0; // by every guard that shares the ledger
    };

    // file: an open file on the file system the download goes to; device: that file system's
    // number (FolderKey), 0 when unknown, which makes every look ask the system.
    explicit DiskSpaceGuard(NativeHandle file, Ledger *ledger = nullptr, quint64 device = 0)
        : File(file), Shared(ledger), Device(device) {}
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
    // What the file system has free, as the ledger knows it when fresh is false and that is
    // recent enough, else as the system says now; fresh tells which it is.
    struct Space {
        qint64 Available = 0;
        qint64 Total = 0;
        bool Fresh = false;
    };
    std::optional<Space> SpaceNow(bool fresh);

    NativeHandle File;
    Ledger *Shared;
    quint64 Device = 0;
    qint64 Granted = 0;  // bytes that may still come before the next look
    qint64 Promised = 0; // this download's share of the ledger
    qint64 Declared = 0; // the size asked for by Reserve, 0 when the body's length is unknown
    qint64 Written = 0;  // bytes allowed so far
};

} // namespace vrx
