#pragma once

#include <QString>

namespace vrx {

class LauncherView;

// Shows one transfer on the progress bar and, unless it is quiet, announces it in the log
// under the name the file action gave it.
class TransferProgress {
public:
    TransferProgress(LauncherView &view, QString shownName, bool quiet)
        : View(view), ShownName(std::move(shownName)), Quiet(quiet) {}

    // The progress events of the transfer; workCountMax is the declared size, 0 when none.
    void IdHTTP1WorkBegin(qint64 workCountMax);
    void IdHTTP1Work(qint64 workCount);
    void IdHTTP1WorkEnd();

private:
    LauncherView &View;
    QString ShownName;
    bool Quiet;
};

// Kilobytes of the progress line: the nearest whole number, a tie going to the even one.
qint64 RoundedKilobytes(qint64 bytes);

} // namespace vrx
