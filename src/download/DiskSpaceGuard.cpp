#include "download/DiskSpaceGuard.h"

#include "platform/DiskState.h"

#include <QDeadlineTimer>
#include <QLocale>

#include <algorithm>

namespace vrx {

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 SmallestMargin = 64 * MiB;
constexpr qint64 MarginPercent = 1;
// The most that is written between two looks at the free space.
constexpr qint64 LookEvery = 4 * MiB;
// How long the system's figure stands for the next files. Other programs write meanwhile too;
// the margin is there for them.
constexpr qint64 FreshForMs = 1000;

qint64 NowMs() {
    return QDeadlineTimer::current().deadline();
}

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
    if (Shared) {
        Shared->WrittenSince += more;
    }
    const qint64 before = Written;
    Written += more;
    if (more <= Granted) {
        Granted -= more;
        return {};
    }
    return Look(more, before);
}

std::optional<DiskSpaceGuard::Space> DiskSpaceGuard::SpaceNow(bool fresh) {
    Ledger *const known = Shared && Device != 0 ? Shared : nullptr;
    if (!fresh && known && known->Known && known->Device == Device &&
        NowMs() - known->AskedAtMs < FreshForMs) {
        return Space{known->Available - known->WrittenSince, known->Total, false};
    }
    const std::optional<DiskSpace> asked = SpaceOf(File);
    if (!asked) {
        return std::nullopt;
    }
    if (known) {
        known->Known = true;
        known->Device = Device;
        known->AskedAtMs = NowMs();
        known->Available = asked->Available;
        known->Total = asked->Total;
        known->WrittenSince = 0;
    }
    return Space{asked->Available, asked->Total, true};
}

Status DiskSpaceGuard::Look(qint64 more, qint64 written) {
    std::optional<Space> space = SpaceNow(false);
    if (!space) {
        return {}; // the system does not say; the writes themselves still report
    }
    const auto spareOf = [this](const Space &now) {
        const qint64 margin = std::max(SmallestMargin, now.Total / 100 * MarginPercent);
        // What the other downloads were promised is as good as written.
        const qint64 others = Shared ? Shared->Promised - Promised : 0;
        return now.Available - margin - others;
    };
    if (more > spareOf(*space) && !space->Fresh) {
        space = SpaceNow(true);
        if (!space) {
            return {};
        }
    }
    const qint64 margin = std::max(SmallestMargin, space->Total / 100 * MarginPercent);
    const qint64 others = Shared ? Shared->Promised - Promised : 0;
    const qint64 spare = spareOf(*space);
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
