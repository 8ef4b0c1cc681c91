#include "download/DiskSpaceGuard.h"

#include "platform/DiskState.h"

#include <QLocale>

#include <algorithm>

namespace vrx {

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 SmallestMargin = 64 * MiB;
constexpr qint64 MarginPercent = 1;
// The most that is written between two looks at the free space.
constexpr qint64 LookEvery = 4 * MiB;

QString SizeText(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}

} // namespace

void DiskSpaceGuard::Promise(qint64 bytes) {
    if (Shared) {
        Shared->Promised += bytes - Promised;
    }
    Promised = bytes;
}

Status DiskSpaceGuard::Reserve(qint64 size) {
    Declared = size;
    if (Status room = Look(size); !room) {
        return room;
    }
    Promise(size);
    return {};
}

Status DiskSpaceGuard::Allow(qint64 more) {
    // What arrives was promised already: it leaves the ledger as it reaches the disk.
    Promise(Promised - std::min(Promised, more));
    const qint64 before = Written;
    Written += more;
    if (more <= Granted) {
        Granted -= more;
        return {};
    }
    return Look(more, before);
}

Status DiskSpaceGuard::Look(qint64 more, qint64 written) {
    const std::optional<DiskSpace> space = SpaceOf(File);
    if (!space) {
        return {}; // the system does not say; the writes themselves still report
    }
    const qint64 margin = std::max(SmallestMargin, space->Total / 100 * MarginPercent);
    // What the other downloads were promised is as good as written.
    const qint64 others = Shared ? Shared->Promised - Promised : 0;
    const qint64 spare = space->Available - margin - others;
    if (more > spare) {
        // What the player must make room for: the rest of a file of known size, or, for a body
        // of unknown length, more than has arrived so far.
        const QString needed =
            Declared > 0 ? SizeText(std::max(Declared - written, more)) + QStringLiteral(" needed")
                         : QStringLiteral("more than ") + SizeText(written + more) +
                               QStringLiteral(" needed");
        QString text = QStringLiteral("Not enough free disk space: %1, %2 free, %3 must stay free")
                           .arg(needed, SizeText(space->Available), SizeText(margin));
        if (others > 0) {
            text += QStringLiteral(", %1 held for the other downloads").arg(SizeText(others));
        }
        return Failure{text};
    }
    Granted = std::min(spare - more, LookEvery);
    return {};
}

} // namespace vrx
