#include "update/TransferProgress.h"

#include "core/LauncherView.h"

namespace vrx {

qint64 RoundedKilobytes(qint64 bytes) {
    qint64 kilobytes = bytes / 1024;
    const qint64 rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && kilobytes % 2 != 0)) {
        ++kilobytes;
    }
    return kilobytes;
}

void TransferProgress::IdHTTP1WorkBegin(qint64 workCountMax) {
    Begun = true;
    Maximum = workCountMax;
    Position = 0;
    if (Shown) {
        Announce();
    }
}

void TransferProgress::Announce() {
    View.SetProgress(0);
    View.SetProgressMax(Maximum);
    if (!Quiet) {
        View.AddMsg(QStringLiteral("Downloading: ") + ShownName + QStringLiteral(" (") +
                    QString::number(RoundedKilobytes(Maximum)) + QStringLiteral(" Kb)"));
    }
}

void TransferProgress::IdHTTP1Work(qint64 workCount) {
    Position = workCount;
    if (Shown) {
        View.SetProgress(workCount);
    }
}

void TransferProgress::IdHTTP1WorkEnd() {
    Ended = true;
    if (Shown) {
        View.SetProgress(0);
    }
}

void TransferProgress::Show() {
    if (Shown) {
        return;
    }
    Shown = true;
    if (!Begun) {
        return;
    }
    Announce();
    if (Position > 0) {
        View.SetProgress(Position);
    }
    if (Ended) {
        View.SetProgress(0);
    }
}

} // namespace vrx
