#pragma once

#include <QString>

namespace vrx {

class Report;

// Shows one transfer on the progress bar and, unless it is quiet, announces it in the log
// under the name the file action gave it.
class TransferProgress {
public:
    TransferProgress(Report &reports, QString shownName, bool quiet)
        : Reports(reports), ShownName(std::move(shownName)), Quiet(quiet) {}

    // The progress events of the transfer; size is the declared size, 0 when none.
    void Started(qint64 size);
    void Advanced(qint64 received);
    void Ended();

private:
    Report &Reports;
    QString ShownName;
    bool Quiet;
};

// Kilobytes of the progress line: the nearest whole number, a tie going to the even one.
qint64 RoundedKilobytes(qint64 bytes);

} // namespace vrx
