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

std::optional<QString> DiskSpaceGuard::Allow(qint64 more) {
    if (more <= Granted) {
        Granted -= more;
        return std::nullopt;
    }
    const std::optional<DiskSpace> space = SpaceOf(File);
    if (!space) {
        return std::nullopt; // the system does not say; the writes themselves still report
    }
    const qint64 margin = std::max(SmallestMargin, space->Total / 100 * MarginPercent);
    const qint64 spare = space->Available - margin;
    if (more > spare) {
        return QStringLiteral("Not enough free disk space: %1 MiB free, %2 MiB must stay free")
            .arg(space->Available / MiB)
            .arg(margin / MiB);
    }
    Granted = std::min(spare - more, LookEvery);
    return std::nullopt;
}

} // namespace vrx
