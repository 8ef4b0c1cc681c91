#include "update/DiskSpaceGuard.h"

#include "platform/DiskState.h"

#include <algorithm>

namespace vrx {

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 SmallestMargin = 64 * MiB;
constexpr qint64 MarginPercent = 1;
// The most that is written between two looks at the free space.
constexpr qint64 LookEvery = 4 * MiB;

} // namespace

void DiskSpaceGuard::Promise(qint64 bytes) {
    if (Shared) {
        Shared->Promised += bytes - Promised;
    }
    Promised = bytes;
}

Status DiskSpaceGuard::Reserve(qint64 size) {
    if (Status room = Look(size); !room) {
        return room;
    }
    Promise(size);
    return {};
}

Status DiskSpaceGuard::Allow(qint64 more) {
    // What arrives was promised already: it leaves the ledger as it reaches the disk.
    Promise(Promised - std::min(Promised, more));
    if (more <= Granted) {
        Granted -= more;
        return {};
    }
    return Look(more);
}

Status DiskSpaceGuard::Look(qint64 more) {
    const std::optional<DiskSpace> space = SpaceOf(File);
    if (!space) {
        return {}; // the system does not say; the writes themselves still report
    }
    const qint64 margin = std::max(SmallestMargin, space->Total / 100 * MarginPercent);
    // What the other downloads were promised is as good as written.
    const qint64 others = Shared ? Shared->Promised - Promised : 0;
    const qint64 spare = space->Available - margin - others;
    if (more > spare) {
        return Failure{
            QStringLiteral("Not enough free disk space: %1 MiB free, %2 MiB must stay free")
                .arg(space->Available / MiB)
                .arg(margin / MiB)};
    }
    Granted = std::min(spare - more, LookEvery);
    return {};
}

} // namespace vrx
