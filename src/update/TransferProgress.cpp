#include "update/TransferProgress.h"

#include "core/Report.h"

namespace vrx {

qint64 RoundedKilobytes(qint64 bytes) {
    qint64 kilobytes = bytes / 1024;
    const qint64 rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && kilobytes % 2 != 0)) {
        ++kilobytes;
    }
    return kilobytes;
}

void TransferProgress::Started(qint64 size) {
    Reports.TransferStarted(size);
    if (!Quiet) {
        Reports.LogLine(QStringLiteral("Downloading: ") + ShownName + QStringLiteral(" (") +
                        QString::number(RoundedKilobytes(size)) + QStringLiteral(" Kb)"));
    }
}

void TransferProgress::Advanced(qint64 received) {
    Reports.TransferAdvanced(received);
}

void TransferProgress::Ended() {
    Reports.TransferEnded();
}

} // namespace vrx
