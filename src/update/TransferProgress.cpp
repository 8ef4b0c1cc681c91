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
    View.SetProgress(0);
    View.SetProgressMax(workCountMax);
    if (!Quiet) {
        View.AddMsg(QStringLiteral("Downloading: ") + ShownName + QStringLiteral(" (") +
                    QString::number(RoundedKilobytes(workCountMax)) + QStringLiteral(" Kb)"));
    }
}

void TransferProgress::IdHTTP1Work(qint64 workCount) {
    View.SetProgress(workCount);
}

void TransferProgress::IdHTTP1WorkEnd() {
    View.SetProgress(0);
}

} // namespace vrx
