/*
 * Passes a transfer's events on to the report, or only records them while it is not shown. Show
 * replays the record in the order start, latest count, end. Later events then go straight through.
 */
#include "download/TransferProgress.h"

#include "core/Report.h"

#include <utility>

namespace vrx {

qint64 RoundedKilobytes(qint64 bytes) {
    qint64 kilobytes = bytes / 1024;
    const qint64 rest = bytes % 1024;
    // A tie goes to the even number: 1536 bytes is 1 rest 512 and gives 2, while 2560 is 2 rest
    // 512 and stays 2.
    if (rest > 512 || (rest == 512 && kilobytes % 2 != 0)) {
        ++kilobytes;
    }
    return kilobytes;
}

void TransferProgress::Started(qint64 size) {
    Begun = true;
    Finished = false;
    Size = size;
    Received = 0;
    if (Shown) {
        Announce();
    }
}

void TransferProgress::Announce() {
    Reports.TransferStarted(Size);
    // A body asked for again (whole, after a partial file that did not fit) is the same file.
    if (!Quiet && !std::exchange(Announced, true)) {
        Reports.LogLine(QStringLiteral("Downloading: ") + ShownName + QStringLiteral(" (") +
                        QString::number(RoundedKilobytes(Size)) + QStringLiteral(" Kb)"));
    }
}

void TransferProgress::Advanced(qint64 received) {
    Received = received;
    if (Shown) {
        Reports.TransferAdvanced(received);
    }
}

void TransferProgress::Ended() {
    Finished = true;
    if (Shown) {
        Reports.TransferEnded();
    }
}

void TransferProgress::Show() {
    if (Shown) {
        return;
    }
    Shown = true;
    // Not begun yet: Started will announce it, now that Shown is set.
    if (!Begun) {
        return;
    }
    Announce();
    if (Received > 0) {
        Reports.TransferAdvanced(Received);
    }
    if (Finished) {
        Reports.TransferEnded();
    }
}

} // namespace vrx
